#include <cstdint>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "services/io/format/format_tables.hpp"
#include "services/io/format/integer_field.hpp"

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

}  // namespace
