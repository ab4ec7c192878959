// Process-wide state of the print utilities set from two threads at once.

#include <services/io/printutil/printutil.hpp>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>

#include <gtest/gtest.h>

namespace {

// Each set is one exchange: every change of the flag is seen by exactly one
// setter, so the changes each way differ by the final state alone.
TEST(PrintutilThreads, ReadingKeyboardInputSettersSeeEveryChange) {
    constexpr int kRounds = 200000;
    std::atomic<bool> go{false};
    long raised = 0, lowered = 0;
    std::thread up([&] {
        while (!go) {
        }
        for (int i = 0; i < kRounds; ++i) {
            raised += svSetReadingKeyboardInput(true) ? 0 : 1;
        }
    });
    std::thread down([&] {
        while (!go) {
        }
        for (int i = 0; i < kRounds; ++i) {
            lowered += svSetReadingKeyboardInput(false) ? 1 : 0;
        }
    });
    go = true;
    up.join();
    down.join();
    EXPECT_EQ(raised - lowered, svIsReadingKeyboardInput() ? 1 : 0);
}

std::string nameA(const oxArray*, std::size_t) {
    return "a";
}
std::string nameB(const oxArray*, std::size_t) {
    return "b";
}

TEST(PrintutilThreads, OneOfTwoRacingCallbacksIsInstalled) {
    std::atomic<int> refused{0};
    std::atomic<bool> go{false};
    const auto install = [&](ioArrayNameCallback f) {
        while (!go) {
        }
        try {
            ioSetArrayNameCallback(f);
        } catch (const std::invalid_argument&) {
            ++refused;
        }
    };
    std::thread a(install, &nameA);
    std::thread b(install, &nameB);
    go = true;
    a.join();
    b.join();
    EXPECT_EQ(refused, 1);
    const std::string name = ioGetArrayName(nullptr, 0);
    EXPECT_TRUE(name == "a" || name == "b");
}

}  // namespace
