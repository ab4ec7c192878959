/*
 * Pins the printf strings and field widths that eight tables give for the print formats 1 to 13,
 * and the conversion strings built for integer fields. The expected results sit in kTables, which
 * the table tests walk; each row is read through the table's own two functions and again through
 * the lookups keyed by table id, so the two routes have to agree. Most strings are judged by what
 * they print, with printed() choosing an argument to suit the conversion. The integer field tests
 * use no table and check that the length modifier in a string and the type of the argument belong
 * together.
 */
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "services/io/format/format_tables.hpp"
#include "services/io/format/integer_field.hpp"

namespace {

using namespace services::io;

// What an entry prints: pi through a floating conversion, -42 (a long)
// through an integer one, two 32-bit words through hex, "+" through "%c".
std::string printed(const std::string& format) {
    char text[128] = "";
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    // An empty entry has to leave first, because back() on an empty string is undefined.
    if (format.empty()) {
        return "";
    } else if (format.back() == 'c') {
        std::snprintf(text, sizeof text, format.c_str(), '+');
    } else if (format.find("lx") != std::string::npos) {
        std::snprintf(text, sizeof text, format.c_str(), 0x12345678UL, 0x9abcdef0UL);
    } else if (format.back() == 'd') {
        // The argument is a long, so an entry ending in d must carry the l modifier; a plain %6d
        // would read the wrong type.
        std::snprintf(text, sizeof text, format.c_str(), -42L);
    } else {
        // The argument stops at fourteen decimals, so an entry with fifteen prints
        // 3.141592653589790 and not the next digit of pi.
        std::snprintf(text, sizeof text, format.c_str(), 3.14159265358979);
    }
#pragma GCC diagnostic pop
    return text;
}

// One table's functions and what they must return. Format v is found at index v - 1 of both
// vectors, so a new format needs an item in each.
struct Table {
    const char* name;
    FormatTable id;
    FormatStringFcn format;
    FieldWidthFcn width;
    // Formats 1 to 13 in order, debug (11) included.
    std::vector<std::string> texts;
    // A width need not be the length of the text: the empty entries 12 and 13 of Double still have
    // widths of 16 and 25.
    std::vector<int> widths;
};

// Three blanks and the two words of printed() at eight digits each, 19 characters in all. The
// ComplexDoubleImag row prints this text too, but with a width of 17.
const std::string H = "   123456789abcdef0";
// Two decimals in 14 places. The two imaginary rows have an empty text and width 0 here instead.
const std::string B = "          3.14";

// H and B must stay above this array: objects at namespace scope are initialized in the order they
// are defined, and the rows copy both strings.
const Table kTables[] = {
    {"Integer",
     FormatTable::Integer,
     &getIntegerFormatString,
     &getIntegerFieldWidth,
     {"   -42", "   -42", "   -42", "   -42", "   -42", "   -42", H, B, "+", "   -42", "   -42", "",
      ""},
     {6, 6, 6, 6, 6, 6, 19, 14, 1, 6, 6, 16, 25}},
    {"WideInteger",
     FormatTable::WideInteger,
     &getWideIntegerFormatString,
     &getWideIntegerFieldWidth,
     {"         -42", "         -42", "         -42", "         -42", "         -42", "         -42",
      H, B, "+", "         -42", "         -42", "", ""},
     {12, 12, 12, 12, 12, 12, 19, 14, 1, 12, 12, 16, 25}},
    {"Single",
     FormatTable::Single,
     &getSingleFormatString,
     &getSingleFieldWidth,
     {"    3.1416", "   3.1415927", "  3.1416e+00", "   3.1415927e+00", "       3.1416",
      "        3.141593", "", B, "+", "   3.1416e+00", "    3.1416", "", ""},
     {10, 12, 12, 16, 13, 16, 11, 14, 1, 15, 10, 16, 15}},
    {"Double",
     FormatTable::Double,
     &getDoubleFormatString,
     &getDoubleFieldWidth,
     {"    3.1416", "   3.141592653589790", "   3.1416e+00", "     3.141592653589790e+00",
      "       3.1416", "          3.14159265358979", H, B, "+", "   3.1416e+00", "    3.1416",
      "", ""},
     {10, 20, 13, 26, 13, 26, 19, 14, 1, 14, 10, 16, 25}},
    {"ComplexSingleReal",
     FormatTable::ComplexSingleReal,
     &getComplexSingleRealFormatString,
     &getComplexSingleRealFieldWidth,
     {"   3.1416", "  3.1415927", "  3.1416e+00", "  3.1415927e+00", "      3.1416",
      "      3.141593", "", B, "+", "   3.1416e+00", "   3.1416", "", ""},
     {9, 11, 12, 15, 12, 14, 11, 14, 1, 15, 9, 16, 15}},
    {"ComplexSingleImag",
     FormatTable::ComplexSingleImag,
     &getComplexSingleImagFormatString,
     &getComplexSingleImagFieldWidth,
     {" 3.1416", " 3.1415927", "3.1416e+00", " 3.1415927e+00", "     3.1416", "     3.141593",
      "", "", "+", "3.1416e+00", " 3.1416", "", ""},
     {7, 10, 10, 14, 11, 13, 9, 0, 1, 10, 7, 13, 15}},
    {"ComplexDoubleReal",
     FormatTable::ComplexDoubleReal,
     &getComplexDoubleRealFormatString,
     &getComplexDoubleRealFieldWidth,
     {"   3.1416", "  3.141592653589790", "   3.1416e+00", "      3.141592653589790e+00",
      "       3.1416", "           3.14159265358979", H, B, "+", "   3.1416e+00", "   3.1416",
      "", ""},
     {9, 19, 13, 27, 13, 27, 19, 14, 1, 14, 9, 16, 25}},
    {"ComplexDoubleImag",
     FormatTable::ComplexDoubleImag,
     &getComplexDoubleImagFormatString,
     &getComplexDoubleImagFieldWidth,
     {" 3.1416", " 3.141592653589790", " 3.1416e+00", " 3.141592653589790e+00", "     3.1416",
      "      3.14159265358979", H, "", "+", " 3.1416e+00", " 3.1416", "", ""},
     {7, 18, 11, 22, 11, 22, 17, 0, 1, 11, 7, 13, 22}},
};

TEST(FormatTables, WhatEveryEntryPrints) {
    for (const Table& t : kTables) {
        for (int v = 1; v <= 13; ++v) {
            // The loops pass the same checks 8 * 13 = 104 times, so a failure needs the row and
            // format beside it.
            SCOPED_TRACE(std::string(t.name) + " format " + std::to_string(v));
            const PrintFormat f = static_cast<PrintFormat>(v);
            EXPECT_EQ(printed(t.format(f)), t.texts[v - 1]);
            EXPECT_EQ(t.format(f), getFormatEntry(t.id, f));
            EXPECT_EQ(t.width(f), t.widths[v - 1]);
            EXPECT_EQ(getFieldWidth(t.id, f), t.widths[v - 1]);
            // Holds each format string to 13 characters, so a longer one fails even if it prints
            // the right text.
            EXPECT_LE(t.format(f).size(), 13u);
        }
    }
}

// Passes only if call throws a std::logic_error with exactly this text. An exception of an
// unrelated type is not caught here and ends the calling test.
template <class F>
void expectInvalidFormat(F&& call) {
    try {
        call();
        // Reached when call returns normally. The failure is not fatal, so the remaining cases
        // still run.
        ADD_FAILURE() << "no error";
    } catch (const std::logic_error& e) {
        EXPECT_STREQ(e.what(), "invalid services::io::PrintFormat value");
    }
}

TEST(FormatTables, OutsideOneToThirteenIsRefused) {
    for (const Table& t : kTables) {
        // Both neighbours of the range and a negative value; a check of the upper bound alone
        // would let 0 and -1 through.
        for (int v : {0, 14, -1}) {
            SCOPED_TRACE(std::string(t.name) + " format " + std::to_string(v));
            const PrintFormat f = static_cast<PrintFormat>(v);
            expectInvalidFormat([&] { t.format(f); });
            expectInvalidFormat([&] { t.width(f); });
            expectInvalidFormat([&] { getFormatEntry(t.id, f); });
            expectInvalidFormat([&] { getFieldWidth(t.id, f); });
        }
    }
}

TEST(FormatTables, DebugSharesTheShortEntry) {
    for (const Table& t : kTables) {
        // Addresses are compared, not texts: debug and short must refer to one stored string.
        EXPECT_EQ(&getFormatEntry(t.id, PrintFormatDebug), &getFormatEntry(t.id, PrintFormatShort))
            << t.name;
        EXPECT_EQ(&getFormatEntry(t.id, PrintFormatLong), &getFormatEntry(t.id, PrintFormatLong))
            << t.name;
    }
    std::string copy = getDoubleFormatString(PrintFormatLong);
    // The copy is a separate string, so this write must not show in the next lookup.
    copy[0] = 'x';
    EXPECT_EQ(getDoubleFormatString(PrintFormatLong), "%20.15f");
}

TEST(IntegerFieldFormat, ModifiersAndWidths) {
    // The modifier is h for 16 bits, ll for 64 and l for the rest. Even uint8_t takes the signed
    // ld, as a long holds all its values.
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
    // printf reads this 0 as a flag with no width after it, so the number is not padded.
    EXPECT_EQ(getIntegerFieldFormat<std::int8_t>(0), "%0ld");
}

// Each kind's argument is exactly the type its modifier reads.
TEST(IntegerFieldFormat, ArgumentsMatchTheirConversions) {
    // A variadic call does not convert an argument to what the format expects. The 16-bit kinds
    // travel as int, which h narrows again; the others must already have the full type.
    static_assert(std::is_same_v<decltype(toPrintfArgument<std::int16_t>(0)), int>);
    static_assert(std::is_same_v<decltype(toPrintfArgument<std::uint16_t>(0)), int>);
    static_assert(std::is_same_v<decltype(toPrintfArgument<std::int32_t>(0)), long>);
    static_assert(std::is_same_v<decltype(toPrintfArgument<std::uint32_t>(0)), unsigned long>);
    static_assert(std::is_same_v<decltype(toPrintfArgument<std::int64_t>(0)), long long>);
    static_assert(std::is_same_v<decltype(toPrintfArgument<std::uint64_t>(0)), unsigned long long>);
    char text[64];
    // Each extreme gets a field one wider than its text, so a single leading blank proves the
    // width: -32768 has 6 characters in a field of 7.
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
