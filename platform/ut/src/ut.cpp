#include <ut/ut.hpp>

#include <atomic>
#include <thread>

namespace {
// The id of the interpreter thread; a default id means none is registered.
std::atomic<std::thread::id> gSignalThread{};
}  // namespace

bool utIsSignalThread() {
    const std::thread::id id = gSignalThread.load(std::memory_order_acquire);
    return id != std::thread::id{} && id == std::this_thread::get_id();
}

void utSetSignalThread() {
    gSignalThread.store(std::this_thread::get_id(), std::memory_order_release);
}

void utClearSignalThread() {
    gSignalThread.store(std::thread::id{}, std::memory_order_release);
}
