// The computational thread count set on one thread while another reads it.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <services/state/nthreads.hpp>

namespace {

namespace threading = services::threading;

// Sets the count to 5 and 3 in turn while a reader polls it, and tallies any other value as
// foreign. The 3 set before the reader starts keeps the default from being seen.
TEST(ThreadCount, ReadsSeeACountThatWasSet) {
    constexpr int kRounds = 5000;
    threading::setNumComputationalThreads(3);
    std::atomic<bool> stop{false};
    std::atomic<int> foreign{0};
    std::thread reader([&] {
        while (!stop.load()) {
            const std::size_t n = threading::getNumComputationalThreads();
            if (n != 3 && n != 5) {
                foreign.fetch_add(1);
            }
        }
    });
    for (int i = 0; i < kRounds; ++i) {
        threading::setNumComputationalThreads(i % 2 == 0 ? 5 : 3);
    }
    stop.store(true);
    reader.join();
    EXPECT_EQ(foreign.load(), 0);
    // The last round has i = 4999, which is odd, so 3 remains.
    EXPECT_EQ(threading::getNumComputationalThreads(), 3u);
}

}  // namespace
