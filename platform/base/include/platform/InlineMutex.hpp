#pragma once

#include <atomic>

namespace platform {

// A mutex for sections that run on every line of output: taking and
// releasing it are one atomic instruction each, inline, where std::mutex
// goes through the thread library twice. A thread that finds it taken
// sleeps until it is released (no spinning while a holder waits for a
// slow write). Not recursive. Meets Lockable, for std::lock_guard.
class InlineMutex {
  public:
    InlineMutex() = default;
    InlineMutex(const InlineMutex&) = delete;
    InlineMutex& operator=(const InlineMutex&) = delete;

    void lock() noexcept {
        int free = kFree;
        if (!fState.compare_exchange_strong(free, kTaken, std::memory_order_acquire,
                                            std::memory_order_relaxed)) {
            wait();
        }
    }

    bool try_lock() noexcept {
        int free = kFree;
        return fState.compare_exchange_strong(free, kTaken, std::memory_order_acquire,
                                              std::memory_order_relaxed);
    }

    void unlock() noexcept {
        if (fState.exchange(kFree, std::memory_order_release) == kAwaited) {
            fState.notify_one();
        }
    }

  private:
    static constexpr int kFree = 0;
    static constexpr int kTaken = 1;
    static constexpr int kAwaited = 2;  // taken, and a thread may sleep on it

    // Marks the mutex awaited and sleeps until it is free; whoever takes it
    // this way leaves it awaited, so its release wakes the next sleeper.
    void wait() noexcept {
        while (fState.exchange(kAwaited, std::memory_order_acquire) != kFree) {
            fState.wait(kAwaited, std::memory_order_relaxed);
        }
    }

    std::atomic<int> fState{kFree};
};

}  // namespace platform
