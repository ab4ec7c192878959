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

#include <foundation/core/io/uostream.hpp>
#include <ox/matrix.hpp>
#include <services/io/printutil/print_header.hpp>
#include <services/state/java.hpp>

#include "support/arrays.hpp"

namespace {

// Header lines keep no state: two threads write them at once, each its own.
TEST(PrintutilThreads, HeaderLinesOnTwoThreads) {
    svJavaSetSupport(JOI_None);
    ioGetTimesCharacter();
    const auto run = [](int rows, std::u16string expected) {
        matrix::array_ptr a = matrix::from_orvane(
            oxCreateNumericMatrix(static_cast<std::size_t>(rows), 3, oxINT16_CLASS, oxREAL));
        for (int i = 0; i < 2000; ++i) {
            std::basic_stringbuf<char16_t> buffer;
            foundation::core::io::uostream out(&buffer);
            services::io::impl::ioPrintHeaderIfApplicable(out, a.get(),
                                                          services::io::PrintFormatShort);
            ASSERT_EQ(buffer.str(), expected);
        }
    };
    std::thread a(run, 2, u"  2x3 int16 matrix\n");
    std::thread b(run, 1, u"  1x3 int16 row vector\n");
    a.join();
    b.join();
}

}  // namespace
