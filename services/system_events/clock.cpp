/*
 * Routes time reads and sleeps through two process-wide atomic function pointers, falling back to
 * the real steady clock and a real thread sleep while they are null.
 */
#include "services/system_events/clock.hpp"

#include <atomic>
#include <thread>

namespace services::system_events::detail {

namespace {
std::atomic<ClockFn> gClock{nullptr};
std::atomic<SleepFn> gSleep{nullptr};
}  // namespace

std::chrono::steady_clock::time_point now() {
    // One load into a local keeps the null test and the call on the same pointer, even if setClock
    // runs in between.
    const ClockFn clock = gClock.load(std::memory_order_acquire);
    return clock ? clock() : std::chrono::steady_clock::now();
}

ClockFn setClock(ClockFn clock) {
    return gClock.exchange(clock, std::memory_order_acq_rel);
}

void sleepFor(std::chrono::milliseconds duration) {
    const SleepFn sleep = gSleep.load(std::memory_order_acquire);
    if (sleep) {
        sleep(duration);
    } else {
        std::this_thread::sleep_for(duration);
    }
}

SleepFn setSleep(SleepFn sleep) {
    return gSleep.exchange(sleep, std::memory_order_acq_rel);
}

}  // namespace services::system_events::detail
