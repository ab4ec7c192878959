/*
 * Runs the format lookups and the value writers on two threads at once and checks that both get
 * the expected text. Each thread fills strings of its own, which the test reads only after both
 * joins, so a wrong result points to state shared below the calls.
 */
#include <cstdint>
#include <sstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include <services/io/settings/CmdWinSettings.hpp>
#include <settings/core/Settings.hpp>
#include <settings/in_orvane/Settings.hpp>

#include "services/io/format/format_tables.hpp"
#include "services/io/format/integer_field.hpp"
#include "services/io/format/number_text.hpp"
#include "support/vm.hpp"

namespace {

using namespace services::io;

// First use happens once in a process, so this test meets it when it runs before others that ask
// for the same strings.
TEST(FormatTablesThreads, FirstUseOnTwoThreadsAtOnce) {
    std::string a, b, c, d;
    std::thread t1([&] {
        a = getDoubleFormatString(PrintFormatLong);
        c = getIntegerFieldFormat<std::uint32_t>(6);
    });
    std::thread t2([&] {
        b = getDoubleFormatString(PrintFormatLong);
        d = getIntegerFieldFormat<std::uint32_t>(6);
    });
    t1.join();
    t2.join();
    EXPECT_EQ(a, "%20.15f");
    EXPECT_EQ(b, "%20.15f");
    EXPECT_EQ(c, "%6lu");
    EXPECT_EQ(d, "%6lu");
}

// Number texts on two threads at once: first use of the tables and field
// formats, and the writers' re-entrance.
TEST(ValueWritersThreads, NumberTextsOnTwoThreads) {
    std::u16string a, b;
    auto run = [](std::u16string* out, double x) {
        // Repeating makes the threads likely to overlap; only the last text is compared.
        for (int i = 0; i < 200; ++i) {
            *out = numberToString(x, PrintFormatLongEng) +
                   numberToString<std::int16_t>(-5, PrintFormatShort);
        }
    };
    std::thread t1(run, &a, 12345.678);
    std::thread t2(run, &b, -0.00042);
    t1.join();
    t2.join();
    // Both mantissas have 15 digits, and the -5 follows without padding.
    EXPECT_EQ(a, u"12.3456780000000e+003-5");
    EXPECT_EQ(b, u"-420.000000000000e-006-5");
}

// Logical words on two threads at once, each on its own machine: the
// true/false setting is asked anew for every element on both.
TEST(ValueWritersThreads, LogicalWordsOnTwoThreads) {
    auto root = settings::core::Settings::createRoot();
    settings::core::addFactoryTree(*root);
    // Installed before either thread starts, so neither can ask for a setting halfway through.
    settings::in_orvane::setSettingsRoot(ovutil::contextmgr::BlessedOvrID, root);
    auto run = [](std::string* out) {
        // Must outlive the loop, since each write asks for the setting again.
        testsupport::ActiveVm vm;
        getCmdWinSettings()->setUseTrueFalse(true);
        const bool values[] = {true, false};
        const FormatTypeAndScale decision = DetermineFormatTypeAndScale().computeForRange(
            values, values + 2, static_cast<const void*>(nullptr), PrintFormatShort);
        const WriteValue writer{PrintFormatShort, multiColumn, decision, 1.0, true};
        for (int i = 0; i < 200; ++i) {
            std::ostringstream line;
            writer(line, values[0]);
            writer(line, values[1]);
            *out = line.str();
        }
    };
    std::string a, b;
    std::thread t1(run, &a);
    std::thread t2(run, &b);
    t1.join();
    t2.join();
    // Each word is right-aligned in 8 places.
    EXPECT_EQ(a, "    true   false");
    EXPECT_EQ(b, "    true   false");
}

}  // namespace
