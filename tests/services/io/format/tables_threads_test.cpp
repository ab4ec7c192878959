#include <cstdint>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "services/io/format/format_tables.hpp"
#include "services/io/format/integer_field.hpp"
#include "services/io/format/number_text.hpp"

namespace {

using namespace services::io;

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
        for (int i = 0; i < 200; ++i) {
            *out = numberToString(x, PrintFormatLongEng) +
                   numberToString<std::int16_t>(-5, PrintFormatShort);
        }
    };
    std::thread t1(run, &a, 12345.678);
    std::thread t2(run, &b, -0.00042);
    t1.join();
    t2.join();
    EXPECT_EQ(a, u"12.3456780000000e+003-5");
    EXPECT_EQ(b, u"-420.000000000000e-006-5");
}

}  // namespace
