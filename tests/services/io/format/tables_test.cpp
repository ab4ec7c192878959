#include <cstdint>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "services/io/format/format_tables.hpp"
#include "services/io/format/integer_field.hpp"

namespace {

using namespace services::io;

struct Table {
    const char* name;
    FormatStringFcn format;
    FieldWidthFcn width;
    // Formats 1 to 13 in order.
    std::vector<std::string> formats;
    std::vector<int> widths;
};

const std::string H = "   %08lx%08lx";

const Table kTables[] = {
    {"Integer",
     &getIntegerFormatString,
     &getIntegerFieldWidth,
     {"%6ld", "%6ld", "%6ld", "%6ld", "%6ld", "%6ld", H, " %13.2f", "%c", "%6ld", "%6ld", "", ""},
     {6, 6, 6, 6, 6, 6, 19, 14, 1, 6, 6, 16, 25}},
    {"WideInteger",
     &getWideIntegerFormatString,
     &getWideIntegerFieldWidth,
     {"%12ld", "%12ld", "%12ld", "%12ld", "%12ld", "%12ld", H, " %13.2f", "%c", "%12ld", "%12ld",
      "", ""},
     {12, 12, 12, 12, 12, 12, 19, 14, 1, 12, 12, 16, 25}},
    {"Single",
     &getSingleFormatString,
     &getSingleFieldWidth,
     {"%10.4f", "%12.7f", "%12.4e", "%16.7e", "%13.5g", "%16.7g", "", " %13.2f", "%c", "%13.4e",
      "%10.4f", "", ""},
     {10, 12, 12, 16, 13, 16, 11, 14, 1, 15, 10, 16, 15}},
    {"Double",
     &getDoubleFormatString,
     &getDoubleFieldWidth,
     {"%10.4f", "%20.15f", "%13.4e", "%26.15e", "%13.5g", "%26.15g", H, " %13.2f", "%c", "%13.4e",
      "%10.4f", "", ""},
     {10, 20, 13, 26, 13, 26, 19, 14, 1, 14, 10, 16, 25}},
    {"ComplexSingleReal",
     &getComplexSingleRealFormatString,
     &getComplexSingleRealFieldWidth,
     {"%9.4f", "%11.7f", "%12.4e", "%15.7e", "%12.5g", "%14.7g", "", " %13.2f", "%c", "%13.4e",
      "%9.4f", "", ""},
     {9, 11, 12, 15, 12, 14, 11, 14, 1, 15, 9, 16, 15}},
    {"ComplexSingleImag",
     &getComplexSingleImagFormatString,
     &getComplexSingleImagFieldWidth,
     {"%7.4f", "%10.7f", "%10.4e", "%14.7e", "%11.5g", "%13.7g", "", "", "%c", "%10.4e", "%7.4f",
      "", ""},
     {7, 10, 10, 14, 11, 13, 9, 0, 1, 10, 7, 13, 15}},
    {"ComplexDoubleReal",
     &getComplexDoubleRealFormatString,
     &getComplexDoubleRealFieldWidth,
     {"%9.4f", "%19.15f", "%13.4e", "%27.15e", "%13.5g", "%27.15g", H, " %13.2f", "%c", "%13.4e",
      "%9.4f", "", ""},
     {9, 19, 13, 27, 13, 27, 19, 14, 1, 14, 9, 16, 25}},
    {"ComplexDoubleImag",
     &getComplexDoubleImagFormatString,
     &getComplexDoubleImagFieldWidth,
     {"%7.4f", "%18.15f", "%11.4e", "%22.15e", "%11.5g", "%22.15g", H, "", "%c", "%11.4e", "%7.4f",
      "", ""},
     {7, 18, 11, 22, 11, 22, 17, 0, 1, 11, 7, 13, 22}},
};

TEST(FormatTables, EveryFormatOfEveryTable) {
    for (const Table& t : kTables) {
        for (int v = 1; v <= 13; ++v) {
            SCOPED_TRACE(std::string(t.name) + " format " + std::to_string(v));
            const PrintFormat f = static_cast<PrintFormat>(v);
            EXPECT_EQ(t.format(f), t.formats[v - 1]);
            EXPECT_EQ(t.width(f), t.widths[v - 1]);
            EXPECT_LE(t.format(f).size(), 13u);
        }
    }
}

template <class F>
void expectInvalidFormat(F&& call) {
    try {
        call();
        ADD_FAILURE() << "no error";
    } catch (const std::logic_error& e) {
        EXPECT_STREQ(e.what(), "invalid services::io::PrintFormat value");
    }
}

TEST(FormatTables, OutsideOneToThirteenIsRefused) {
    for (const Table& t : kTables) {
        for (int v : {0, 14, -1}) {
            SCOPED_TRACE(std::string(t.name) + " format " + std::to_string(v));
            const PrintFormat f = static_cast<PrintFormat>(v);
            expectInvalidFormat([&] { t.format(f); });
            expectInvalidFormat([&] { t.width(f); });
        }
    }
}

TEST(FormatTables, DebugSharesTheShortEntry) {
    EXPECT_EQ(&getDoubleShortFormat(), &getDoubleShortFormat());
    std::string copy = getDoubleFormatString(PrintFormatLong);
    copy[0] = 'x';
    EXPECT_EQ(getDoubleFormatString(PrintFormatLong), "%20.15f");
}

TEST(IntegerFieldFormat, ModifiersAndWidths) {
    EXPECT_EQ(getIntegerFieldFormat<std::uint16_t>(5), "%5hu");
    EXPECT_EQ(getIntegerFieldFormat<std::int16_t>(6), "%6hd");
    EXPECT_EQ(getIntegerFieldFormat<std::int64_t>(22), "%22lld");
    EXPECT_EQ(getIntegerFieldFormat<std::uint64_t>(21), "%21llu");
    EXPECT_EQ(getIntegerFieldFormat<bool>(4), "%4ld");
    EXPECT_EQ(getIntegerFieldFormat<std::int8_t>(6), "%6ld");
    EXPECT_EQ(getIntegerFieldFormat<std::uint8_t>(6), "%6ld");
    EXPECT_EQ(getIntegerFieldFormat<std::uint32_t>(6), "%6lu");
    EXPECT_EQ(getIntegerFieldFormat<std::int32_t>(39), "%39ld");
    EXPECT_EQ(getIntegerFieldFormat<std::int32_t>(40), "%40ld");
    EXPECT_EQ(getIntegerFieldFormat<std::int32_t>(40), getIntegerFieldFormat<std::int32_t>(40));
    EXPECT_EQ(getIntegerFieldFormat<std::int8_t>(0), "%0ld");
}

// Each kind's argument is exactly the type its modifier reads.
TEST(IntegerFieldFormat, ArgumentsMatchTheirConversions) {
    static_assert(std::is_same_v<decltype(toPrintfArgument<std::int16_t>(0)), int>);
    static_assert(std::is_same_v<decltype(toPrintfArgument<std::uint16_t>(0)), int>);
    static_assert(std::is_same_v<decltype(toPrintfArgument<std::int32_t>(0)), long>);
    static_assert(std::is_same_v<decltype(toPrintfArgument<std::uint32_t>(0)), unsigned long>);
    static_assert(std::is_same_v<decltype(toPrintfArgument<std::int64_t>(0)), long long>);
    static_assert(std::is_same_v<decltype(toPrintfArgument<std::uint64_t>(0)), unsigned long long>);
    char text[64];
    std::snprintf(text, sizeof text, getIntegerFieldFormat<std::int16_t>(7).c_str(),
                  toPrintfArgument<std::int16_t>(-32768));
    EXPECT_STREQ(text, " -32768");
    std::snprintf(text, sizeof text, getIntegerFieldFormat<std::uint16_t>(6).c_str(),
                  toPrintfArgument<std::uint16_t>(65535));
    EXPECT_STREQ(text, " 65535");
    std::snprintf(text, sizeof text, getIntegerFieldFormat<std::uint32_t>(11).c_str(),
                  toPrintfArgument<std::uint32_t>(4294967295u));
    EXPECT_STREQ(text, " 4294967295");
    std::snprintf(text, sizeof text, getIntegerFieldFormat<std::int64_t>(21).c_str(),
                  toPrintfArgument<std::int64_t>(std::numeric_limits<std::int64_t>::min()));
    EXPECT_STREQ(text, " -9223372036854775808");
    std::snprintf(text, sizeof text, getIntegerFieldFormat<std::int8_t>(5).c_str(),
                  toPrintfArgument<std::int8_t>(-128));
    EXPECT_STREQ(text, " -128");
}

}  // namespace
