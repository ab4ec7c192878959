// The inline mutex on several threads at once: it excludes, and a thread
// that finds it held waits for it, also while the holder sleeps.

#include <platform/InlineMutex.hpp>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

TEST(InlineMutexThreads, FourThreadsCountUnderItWithoutLosingOne) {
    constexpr int kRounds = 50000;
    platform::InlineMutex mutex;
    long count = 0;  // plain: only the mutex keeps it whole
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < kRounds; ++i) {
                std::lock_guard lock(mutex);
                ++count;
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(count, 4L * kRounds);
}

// The waiter goes to sleep on the mutex while it is held, and the release
// wakes it; try_lock fails meanwhile and succeeds after.
TEST(InlineMutexThreads, AWaiterSleepsUntilTheRelease) {
    platform::InlineMutex mutex;
    std::atomic<bool> taken{false};
    bool afterRelease = false;
    bool released = false;
    mutex.lock();
    std::thread waiter([&] {
        taken = true;
        std::lock_guard lock(mutex);
        afterRelease = released;
    });
    while (!taken) {
        std::this_thread::yield();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(mutex.try_lock());
    released = true;
    mutex.unlock();
    waiter.join();
    EXPECT_TRUE(afterRelease);
    EXPECT_TRUE(mutex.try_lock());
    mutex.unlock();
}
