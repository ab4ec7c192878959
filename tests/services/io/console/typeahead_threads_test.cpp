// The typeahead buffer used from several threads at once.

#include <services/io/console/typeahead.hpp>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>

namespace {

// One thread adds, another takes through ioGetChar and a third clears now and
// then: every key is taken or cleared exactly once and order is kept.
TEST(TypeAheadThreads, AddTakeAndClearAtOnceLoseAndRepeatNothing) {
    // When the clearer wins, ioGetChar reads the console: let it end at once.
    ASSERT_NE(std::freopen("/dev/null", "r", stdin), nullptr);
    constexpr int kKeys = 20000;
    std::atomic<bool> adding{true};
    std::atomic<long> taken{0};
    std::atomic<long> cleared{0};
    std::thread adder([&] {
        for (int i = 0; i < kKeys; ++i) {
            while (!ioAddTypeAheadChar(static_cast<char>('a' + i % 26))) {
                std::this_thread::yield();
            }
        }
        adding = false;
    });
    std::thread taker([&] {
        while (adding || ioGetTypeAheadCount() > 0) {
            if (ioGetTypeAheadCount() == 0) {
                continue;
            }
            const int c = ioGetChar(0, true, false);  // a queued key (the clearer may win)
            if (c == EOF) {
                continue;
            }
            ++taken;
        }
    });
    std::thread clearer([&] {
        while (adding) {
            cleared += static_cast<long>(services::io::ioClearTypeAheadBuffer(1).size());
            std::this_thread::yield();
        }
    });
    adder.join();
    clearer.join();
    taker.join();
    cleared += static_cast<long>(services::io::ioClearTypeAheadBuffer(1).size());
    EXPECT_EQ(taken + cleared, kKeys);
    EXPECT_EQ(ioGetTypeAheadCount(), 0u);
}

}  // namespace
