#include "services/system_events/clock.hpp"

#include <atomic>

namespace services::system_events::detail {

namespace {
std::atomic<ClockFn> gClock{nullptr};
}  // namespace

std::chrono::steady_clock::time_point now() {
    const ClockFn clock = gClock.load(std::memory_order_acquire);
    return clock ? clock() : std::chrono::steady_clock::now();
}

ClockFn setClock(ClockFn clock) {
    return gClock.exchange(clock, std::memory_order_acq_rel);
}

}  // namespace services::system_events::detail
