#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <foundation/core/io/uostream.hpp>
#include <ut/format_type.hpp>

#include "services/io/format/number_display_internal.hpp"
#include "services/io/printmat/element_rows.hpp"

namespace {

using namespace services::io;

constexpr double kNaNd = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfd = std::numeric_limits<double>::infinity();

// The line of one element: the writer of the rows, and WriteValue itself.
template <class T>
void expectSameText(const WriteValue& writer, const T& x) {
    rows_detail::LineStream fast;
    const rows_detail::ElementWriter<T> rowWriter(writer);
    rowWriter(fast, x);
    std::basic_stringbuf<char16_t> fastText;
    foundation::core::io::uostream fastOut(&fastText);
    fast.buffer.writeTo(fastOut);
    std::ostringstream plain;
    writer(plain, x);
    const std::string p = plain.str();
    ASSERT_EQ(fastText.str(), std::u16string(p.begin(), p.end()))
        << x << " format " << writer.printFormat << " divisor " << writer.scaleDivisor;
}

template <class T>
std::vector<T> values() {
    std::vector<T> v = {T(0),
                        -T(0),
                        T(1),
                        T(-1),
                        T(0.5),
                        T(2.5),
                        T(1e-5),
                        T(-0.00005),
                        T(999.99995),
                        T(12345.678),
                        std::numeric_limits<T>::quiet_NaN(),
                        std::numeric_limits<T>::infinity(),
                        -std::numeric_limits<T>::infinity(),
                        std::numeric_limits<T>::max(),
                        std::numeric_limits<T>::denorm_min(),
                        T(1e30)};
    std::mt19937_64 random(3);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::uniform_int_distribution<int> exponent(-12, 20);
    for (int i = 0; i < 3000; ++i) {
        v.push_back(static_cast<T>(unit(random) * std::pow(10.0, exponent(random))));
    }
    return v;
}

template <class T>
void checkFloating() {
    const std::vector<T> xs = values<T>();
    for (int f = PrintFormatShort; f <= PrintFormatLongEng; ++f) {
        const PrintFormat format = static_cast<PrintFormat>(f);
        for (const std::vector<T>& data :
             {std::vector<T>{T(0.5), T(-3)}, std::vector<T>{T(1000.5), T(2)},
              std::vector<T>{T(1e-7), T(3e-6)}, std::vector<T>{T(4), T(5)}}) {
            FormatTypeAndScale d = DetermineFormatTypeAndScale().computeForRange(
                data.data(), data.data() + data.size(), static_cast<const void*>(nullptr), format);
            for (const DestinationType place : {singleColumn, multiColumn}) {
                const WriteValue writer{format, place, d, computeScaleFactor(d, format), false};
                // Whole data: only values the decision was made for (any other
                // value is outside what a display can ask of the writer).
                for (const T x : d.formatType == 0 ? data : xs) {
                    expectSameText(writer, x);
                }
            }
        }
    }
}

TEST(ElementRows, FloatingTextsAreTheWritersTexts) {
    checkFloating<double>();
    checkFloating<float>();
}

template <class T>
void checkInteger() {
    const T xs[] = {
        std::numeric_limits<T>::min(), std::numeric_limits<T>::max(), T(0), T(1), T(7), T(100)};
    for (int f = PrintFormatShort; f <= PrintFormatLongEng; ++f) {
        const PrintFormat format = static_cast<PrintFormat>(f);
        FormatTypeAndScale d = DetermineFormatTypeAndScale().computeForRange(
            std::begin(xs), std::end(xs), static_cast<const void*>(nullptr), format);
        for (int extra : {0, 1}) {
            d.digits += extra;
            const WriteValue writer{format, multiColumn, d, 1.0, false};
            for (const T x : xs) {
                expectSameText(writer, x);
            }
        }
    }
}

TEST(ElementRows, IntegerTextsAreTheWritersTexts) {
    checkInteger<std::int8_t>();
    checkInteger<std::uint8_t>();
    checkInteger<std::int16_t>();
    checkInteger<std::uint16_t>();
    checkInteger<std::int32_t>();
    checkInteger<std::uint32_t>();
    checkInteger<std::int64_t>();
    checkInteger<std::uint64_t>();
    checkInteger<bool>();
}

// The row writer's text of `xs` (one row, every element) and WriteValue's.
template <class T>
void expectSameRow(const WriteValue& writer, const std::vector<T>& xs) {
    rows_detail::LineStream line;
    rows_detail::ElementWriter<T>(writer).writeRow(line, xs.data(), 1, xs.size());
    std::basic_stringbuf<char16_t> text;
    foundation::core::io::uostream out(&text);
    line.buffer.writeTo(out);
    std::ostringstream plain;
    for (const T& x : xs) {
        writer(plain, x);
    }
    const std::string p = plain.str();
    const std::u16string made = text.str();
    std::size_t k = 0;
    while (k < made.size() && k < p.size() && made[k] == p[k]) {
        ++k;
    }
    ASSERT_EQ(k, p.size()) << "format " << writer.printFormat << " divisor " << writer.scaleDivisor
                           << ": " << p.substr(k > 40 ? k - 40 : 0, 120);
    ASSERT_EQ(made.size(), p.size());
}

// Whole rows in every format, for decisions with and without a common
// scale, with special values among the data and an integer-valued column:
// values near the half units of each fixed precision, -0, NaN and the
// infinities, values from 10^-12 to 10^20.
template <class T>
void checkFloatingRows() {
    std::vector<T> xs = values<T>();
    std::mt19937_64 random(31);
    std::uniform_int_distribution<std::int64_t> units(0, 99999999);
    for (const double unit : {1e2, 1e4, 1e7, 1e15}) {
        for (int i = 0; i < 300; ++i) {
            const double v = (static_cast<double>(units(random)) + 0.5) / unit;
            for (const double x : {v, std::nextafter(v, 0.0), std::nextafter(v, 1e300)}) {
                xs.push_back(static_cast<T>(x));
                xs.push_back(static_cast<T>(-x * 1000));
            }
        }
    }
    // The 15th decimal after one to three whole digits: its exact ties (odd
    // multiples of 2^-16), near its half units and where it carries.
    std::uniform_int_distribution<std::int64_t> ties(0, 32767999);
    std::uniform_int_distribution<std::int64_t> fifteen(0, 999999999999999);
    for (int i = 0; i < 300; ++i) {
        const double tie = static_cast<double>(2 * ties(random) + 1) / 65536.0;
        const double half = static_cast<double>(i % 1000) +
                            (static_cast<double>(fifteen(random)) + 0.5) / 1e15;
        for (const double x : {tie, std::nextafter(half, 0.0), half, std::nextafter(half, 1e300),
                               static_cast<double>(i) + 1 - 0.5e-15}) {
            xs.push_back(static_cast<T>(x));
            xs.push_back(static_cast<T>(-x));
        }
    }
    const T nan = std::numeric_limits<T>::quiet_NaN();
    const T inf = std::numeric_limits<T>::infinity();
    const std::vector<std::vector<T>> decided = {
        {T(0.5), T(-3)},         {T(1000.5), T(2)},  {T(-12345.678), T(0.25)},
        {T(1e-7), T(3e-6)},      {T(4), T(-5)},      {T(0.5), nan, inf, -inf},
        {T(99999.5), T(-0.125)}, {T(-0.0), T(2.75)}, {T(1e5), T(-7), T(0)}};
    for (int f = PrintFormatShort; f <= PrintFormatLongEng; ++f) {
        const PrintFormat format = static_cast<PrintFormat>(f);
        for (const std::vector<T>& data : decided) {
            const FormatTypeAndScale d = DetermineFormatTypeAndScale().computeForRange(
                data.data(), data.data() + data.size(), static_cast<const void*>(nullptr), format);
            for (const DestinationType place : {singleColumn, multiColumn}) {
                const WriteValue writer{format, place, d, computeScaleFactor(d, format), false};
                // Whole data: only values the decision was made for.
                expectSameRow(writer, d.formatType == 0 ? data : xs);
            }
        }
    }
}

TEST(ElementRows, FloatingRowsAreTheWritersTexts) {
    checkFloatingRows<double>();
    checkFloatingRows<float>();
}

// Rows of the exponent forms, made by their loops of known precision, with
// and without a common scale divisor: values around the halves of 4, 7 and
// 15 decimals at every exponent from 10^-12 to 10^20, powers of ten and
// their neighbours among the data.
template <class T>
void checkExponentRows() {
    std::vector<T> xs = values<T>();
    std::mt19937_64 random(43);
    std::uniform_int_distribution<std::uint64_t> digits(1000000000000000, 9999999999999999);
    for (int k = -12; k <= 20; ++k) {
        for (const int p : {4, 7, 15}) {
            const std::uint64_t d = digits(random) / static_cast<std::uint64_t>(std::pow(10, 15 - p));
            const double half = std::strtod(
                (std::to_string(d) + "5e" + std::to_string(k - p - 1)).c_str(), nullptr);
            double below = half;
            double above = half;
            for (int i = 0; i < 4; ++i) {
                xs.push_back(static_cast<T>(below));
                xs.push_back(static_cast<T>(-above));
                below = std::nextafter(below, 0.0);
                above = std::nextafter(above, 1e300);
            }
        }
        const double power = std::pow(10.0, k);
        for (const double x : {power, std::nextafter(power, 0.0), std::nextafter(power, 1e300)}) {
            xs.push_back(static_cast<T>(x));
        }
    }
    const std::vector<T> decided = {T(0.5), T(-3)};
    for (const PrintFormat format : {PrintFormatShortE, PrintFormatLongE}) {
        const FormatTypeAndScale d = DetermineFormatTypeAndScale().computeForRange(
            decided.data(), decided.data() + decided.size(), static_cast<const void*>(nullptr),
            format);
        for (const double divisor : {1.0, 100.0, 1e-5}) {
            expectSameRow(WriteValue{format, multiColumn, d, divisor, false}, xs);
        }
    }
}

TEST(ElementRows, ExponentRowsWithAndWithoutACommonScale) {
    checkExponentRows<double>();
    checkExponentRows<float>();
}

// Rows of the G forms, made by their loops compiled for the precision,
// with and without a common scale divisor: each finite non-zero value's
// text is snprintf's of the scaled value, the others the writer's. Among
// the values: random bit patterns, the half units of the 5th, 7th and 15th
// digit at every exponent of the fixed style and a few ulps around them,
// powers of ten and their neighbours, the special values.
template <class T>
void checkGeneralRows() {
    std::vector<T> xs = values<T>();
    std::mt19937_64 random(43);
    for (int i = 0; i < 3000; ++i) {
        std::uint64_t bits = random();
        double x;
        std::memcpy(&x, &bits, sizeof x);
        xs.push_back(static_cast<T>(x));
    }
    for (const int precision : {5, 7, 15}) {
        const double top = std::pow(10.0, precision);
        std::uniform_real_distribution<double> digits(top / 10, top);
        for (int exponent = -5; exponent <= precision; ++exponent) {
            const double unit = std::pow(10.0, exponent - precision + 1);
            for (int i = 0; i < 20; ++i) {
                const double half = (std::floor(digits(random)) + 0.5) * unit;
                double up = half;
                double down = half;
                for (int step = 0; step <= 4; ++step) {
                    xs.push_back(static_cast<T>(up));
                    xs.push_back(static_cast<T>(-down));
                    up = std::nextafter(up, HUGE_VAL);
                    down = std::nextafter(down, 0.0);
                }
            }
        }
    }
    for (int k = -40; k <= 40; ++k) {
        const double p = std::pow(10.0, k);
        for (const double x : {p, std::nextafter(p, 0.0), std::nextafter(p, HUGE_VAL), -p}) {
            xs.push_back(static_cast<T>(x));
        }
    }
    const std::vector<T> decided = {T(0.5), T(-3)};
    for (const PrintFormat format : {PrintFormatShortG, PrintFormatLongG}) {
        const FormatTypeAndScale d = DetermineFormatTypeAndScale().computeForRange(
            decided.data(), decided.data() + decided.size(), static_cast<const void*>(nullptr),
            format);
        const std::string conversion = d.realFormat(format);
        for (const double divisor : {1.0, 100.0, 1e-3}) {
            const WriteValue writer{format, multiColumn, d, divisor, false};
            rows_detail::LineStream line;
            rows_detail::ElementWriter<T>(writer).writeRow(line, xs.data(), 1, xs.size());
            std::basic_stringbuf<char16_t> text;
            foundation::core::io::uostream out(&text);
            line.buffer.writeTo(out);
            const std::u16string made = text.str();
            std::size_t at = 0;
            for (const T x : xs) {
                std::string expected;
                if (x != T(0) && std::isfinite(x)) {
                    char printed[512];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
                    std::snprintf(printed, sizeof printed, conversion.c_str(),
                                  static_cast<double>(static_cast<T>(static_cast<double>(x) / divisor)));
#pragma GCC diagnostic pop
                    expected = printed;
                } else {
                    std::ostringstream plain;
                    writer(plain, x);
                    expected = plain.str();
                }
                ASSERT_EQ(made.substr(at, expected.size()),
                          std::u16string(expected.begin(), expected.end()))
                    << x << " " << conversion << " divisor " << divisor;
                at += expected.size();
            }
            ASSERT_EQ(at, made.size());
        }
    }
}

TEST(ElementRows, GeneralRowsAreSnprintfs) {
    checkGeneralRows<double>();
    checkGeneralRows<float>();
}

// Rows of every integer kind: its extremes and random values, in the
// field its own decision gives and a wider one.
template <class T>
void checkIntegerRows() {
    std::vector<T> xs = {std::numeric_limits<T>::min(), std::numeric_limits<T>::max(), T(0), T(1)};
    std::mt19937_64 random(37);
    for (int i = 0; i < 2000; ++i) {
        const std::uint64_t bits = random();
        xs.push_back(static_cast<T>(bits));
        xs.push_back(static_cast<T>(bits % 2001));
        xs.push_back(static_cast<T>(static_cast<std::int64_t>(bits % 2001) - 1000));
    }
    for (int f = PrintFormatShort; f <= PrintFormatLongEng; ++f) {
        const PrintFormat format = static_cast<PrintFormat>(f);
        FormatTypeAndScale d = DetermineFormatTypeAndScale().computeForRange(
            xs.data(), xs.data() + xs.size(), static_cast<const void*>(nullptr), format);
        for (int extra : {0, 5}) {
            d.digits += extra;
            expectSameRow(WriteValue{format, multiColumn, d, 1.0, false}, xs);
        }
    }
}

TEST(ElementRows, IntegerRowsAreTheWritersTexts) {
    checkIntegerRows<std::int8_t>();
    checkIntegerRows<std::uint8_t>();
    checkIntegerRows<std::int16_t>();
    checkIntegerRows<std::uint16_t>();
    checkIntegerRows<std::int32_t>();
    checkIntegerRows<std::uint32_t>();
    checkIntegerRows<std::int64_t>();
    checkIntegerRows<std::uint64_t>();
}

// A row made in place, in stretches, with values the fast conversion
// declines among the others: the writer's texts in order.
TEST(ElementRows, RowOfStridedElementsIsTheWritersTexts) {
    const std::vector<double> decided = {0.5, 2};
    const FormatTypeAndScale d = DetermineFormatTypeAndScale().computeForRange(
        decided.data(), decided.data() + decided.size(), static_cast<const void*>(nullptr),
        PrintFormatLong);
    const WriteValue writer{PrintFormatLong, multiColumn, d, 1.0, false};
    std::vector<double> data;
    for (int i = 0; i < 300; ++i) {
        data.push_back(i % 37 == 5 ? 1e61 * i : (i % 2 == 0 ? 0.25 * i : -1.0 / (i + 1)));
    }
    rows_detail::LineStream line;
    rows_detail::ElementWriter<double>(writer).writeRow(line, data.data() + 1, 2, 150);
    std::basic_stringbuf<char16_t> text;
    foundation::core::io::uostream out(&text);
    line.buffer.writeTo(out);
    std::ostringstream plain;
    for (std::size_t i = 1; i < data.size(); i += 2) {
        writer(plain, data[i]);
    }
    const std::string p = plain.str();
    const std::u16string made = text.str();
    std::size_t k = 0;
    while (k < made.size() && k < p.size() && made[k] == p[k]) {
        ++k;
    }
    EXPECT_EQ(k, p.size()) << p.substr(k > 40 ? k - 40 : 0, 120);
    EXPECT_EQ(made.size(), p.size());
    // Declined values (fixed texts of 10^61 and more, beyond the field of
    // 20) are among them.
    EXPECT_GT(p.size(), 150u * 20);
}

// Engineering rows, made by the loop of their form: values it declines
// (zero, NaN, the infinities, mantissas the split may move, carries into
// the whole part) among the usual ones, at exponents over the whole range,
// for singles and doubles, in stretches and strided.
template <class T>
void checkEngineeringRows() {
    std::vector<T> xs = {T(0),
                         -T(0),
                         std::numeric_limits<T>::quiet_NaN(),
                         std::numeric_limits<T>::infinity(),
                         std::numeric_limits<T>::denorm_min(),
                         std::numeric_limits<T>::max()};
    for (int e = std::numeric_limits<T>::min_exponent10; e < std::numeric_limits<T>::max_exponent10;
         e += 3) {
        const double scale = std::pow(10.0, e);
        for (const double m : {1.0, 9.99995, 99.99995, 999.99995, 999.999, 123.456789012345,
                               -5.000000000000005, 9.999999999999998, 99.99999999999999}) {
            T x = static_cast<T>(m * scale);
            for (int step = 0; step < 3; ++step) {
                xs.push_back(x);
                xs.push_back(-x);
                x = std::nextafter(x, std::numeric_limits<T>::infinity());
            }
        }
    }
    for (const PrintFormat f : {PrintFormatShortEng, PrintFormatLongEng}) {
        const WriteValue writer{f, multiColumn, FormatTypeAndScale{}, 1.0, false};
        expectSameRow(writer, xs);
        std::vector<T> every3rd;
        for (std::size_t i = 0; i < xs.size(); i += 3) {
            every3rd.push_back(xs[i]);
        }
        rows_detail::LineStream line;
        rows_detail::ElementWriter<T>(writer).writeRow(line, xs.data(), 3, every3rd.size());
        rows_detail::LineStream alone;
        rows_detail::ElementWriter<T>(writer).writeRow(alone, every3rd.data(), 1, every3rd.size());
        std::basic_stringbuf<char16_t> strided;
        std::basic_stringbuf<char16_t> dense;
        foundation::core::io::uostream stridedOut(&strided);
        foundation::core::io::uostream denseOut(&dense);
        line.buffer.writeTo(stridedOut);
        alone.buffer.writeTo(denseOut);
        EXPECT_EQ(strided.str(), dense.str());
    }
}

TEST(ElementRows, EngineeringRowsAreTheWritersTexts) {
    checkEngineeringRows<double>();
    checkEngineeringRows<float>();
}

// Rows of the long forms, whose loops make a line's elements in groups:
// rows of 1 to 7 elements (whole groups and every remainder) with a value
// the groups decline (or the fields decline) at every position among
// everyday values, with and without a common scale divisor: the writer's
// texts in order.
TEST(ElementRows, GroupedRowsOfEveryLengthWithDeclinedValuesAnywhere) {
    const double kinds[] = {kNaNd,    -kInfd,   0.0,     -0.0,    5e-324,   1e-5,
                            -0x1p-12, 0x1p-13,  1e300,   0x1p50,  -0x1p49,  1e15 + 0.5,
                            999.9999999999999995, 9.9999999999999995, -99.999999999999999,
                            0.5,      -1000.0,  0.29999999999999993,  0x1p20,
                            -0x1.fffffffffffffp19, 1024.000244140625, -1024.000732421875};
    std::mt19937_64 random(71);
    std::uniform_real_distribution<double> unit(-999.0, 999.0);
    for (const PrintFormat format :
         {PrintFormatLong, PrintFormatLongE, PrintFormatLongEng, PrintFormatLongG}) {
        const std::vector<double> decided = {0.5, -3};
        const FormatTypeAndScale d = DetermineFormatTypeAndScale().computeForRange(
            decided.data(), decided.data() + decided.size(), static_cast<const void*>(nullptr),
            format);
        if (format == PrintFormatLongG) {
            // A field the groups take.
            ASSERT_TRUE(printf_detail::fitsGeneral15Fields(d.realWidth(format)));
        }
        for (const double divisor : {1.0, 100.0}) {
            const WriteValue writer{format, multiColumn, d, divisor, false};
            for (std::size_t count = 1; count <= 7; ++count) {
                for (std::size_t position = 0; position < count; ++position) {
                    for (const double kind : kinds) {
                        std::vector<double> data(count);
                        for (double& x : data) {
                            x = unit(random);
                        }
                        data[position] = kind;
                        expectSameRow(writer, data);
                    }
                }
            }
        }
    }
}

// Rows of ratios, made two expansions at a time, in both column forms and
// with an odd count: the writer's texts in order, the huge values that
// printf makes among them.
TEST(ElementRows, RowOfRatiosIsTheWritersTexts) {
    std::vector<double> data = {kNaNd, 5e-324, -5e-324, -0.0, 1e300, -kInfd};
    std::mt19937_64 random(5);
    std::uniform_real_distribution<double> unit(-999.0, 999.0);
    for (int i = 0; i < 300; ++i) {
        data.push_back(i % 37 == 5 ? 1e61 * i : (i % 5 == 0 ? std::round(unit(random)) : unit(random)));
    }
    const FormatTypeAndScale d = DetermineFormatTypeAndScale().computeForRange(
        data.data(), data.data() + data.size(), static_cast<const void*>(nullptr),
        PrintFormatRational);
    for (const DestinationType place : {singleColumn, multiColumn}) {
        for (const std::uint64_t count : {std::uint64_t(1), std::uint64_t(152), std::uint64_t(153)}) {
            const WriteValue writer{PrintFormatRational, place, d, 1.0, false};
            rows_detail::LineStream line;
            rows_detail::ElementWriter<double>(writer).writeRow(line, data.data(), 2, count);
            std::basic_stringbuf<char16_t> text;
            foundation::core::io::uostream out(&text);
            line.buffer.writeTo(out);
            std::ostringstream plain;
            for (std::uint64_t i = 0; i < count; ++i) {
                writer(plain, data[2 * i]);
            }
            const std::string p = plain.str();
            ASSERT_EQ(text.str(), std::u16string(p.begin(), p.end())) << place << " " << count;
        }
    }
}

// Ratios of every kind: special values, zeros, subnormals, ties, values
// that leave the exact range, and whole numbers and pairs at the edges of
// their fields.
std::vector<double> ratioKinds() {
    return {kNaNd,      -kNaNd, kInfd,        -kInfd,      -0.0,  0.0,
            5e-324,     0.5,    0x1p49 + 0.5, -1e15 - 0.5, 1e300, 999999.0,
            -1234567.0, 3.0,    1.0 / 999999, -2.5};
}

// The decision of the rational format for displayed data.
FormatTypeAndScale ratioDecision() {
    const std::vector<double> decided = {0.5, 2};
    return DetermineFormatTypeAndScale().computeForRange(decided.data(),
                                                         decided.data() + decided.size(),
                                                         static_cast<const void*>(nullptr),
                                                         PrintFormatRational);
}

// Rows of 1 to 17 ratios (whole groups and every remainder), with a value
// of each kind at every position among displayed data: the writer's texts.
TEST(ElementRows, RatioRowsOfEveryLengthWithSpecialValuesAnywhere) {
    const std::vector<double> kinds = ratioKinds();
    std::mt19937_64 random(29);
    std::uniform_real_distribution<double> unit(-999.0, 999.0);
    const FormatTypeAndScale d = ratioDecision();
    for (const DestinationType place : {singleColumn, multiColumn}) {
        const WriteValue writer{PrintFormatRational, place, d, 1.0, false};
        const rows_detail::ElementWriter<double> rows(writer);
        for (std::uint64_t count = 1; count <= 17; ++count) {
            for (std::uint64_t position = 0; position < count; ++position) {
                for (const double kind : kinds) {
                    std::vector<double> data(2 * count);
                    for (double& x : data) {
                        x = unit(random);
                    }
                    data[2 * position] = kind;
                    rows_detail::LineStream line;
                    rows.writeRow(line, data.data(), 2, count);
                    std::basic_stringbuf<char16_t> text;
                    foundation::core::io::uostream out(&text);
                    line.buffer.writeTo(out);
                    std::ostringstream plain;
                    for (std::uint64_t i = 0; i < count; ++i) {
                        writer(plain, data[2 * i]);
                    }
                    const std::string p = plain.str();
                    ASSERT_EQ(text.str(), std::u16string(p.begin(), p.end()))
                        << place << " " << count << " " << position << " " << kind;
                }
            }
        }
    }
}

// Column groups of 1 to 17 ratios through the row loop, which expands the
// ratios of many rows at once: row counts within one expansion, at its
// end, just past it and over several, each kind of value at many places
// of an expansion; every line is the writer's texts.
TEST(ElementRows, RatioColumnGroupsThroughTheRowLoop) {
    const std::vector<double> kinds = ratioKinds();
    std::mt19937_64 random(37);
    std::uniform_real_distribution<double> unit(-999.0, 999.0);
    const FormatTypeAndScale d = ratioDecision();
    for (const DestinationType place : {singleColumn, multiColumn}) {
        const WriteValue writer{PrintFormatRational, place, d, 1.0, false};
        // A group without columns: empty lines.
        const std::vector<double> none(3);
        std::basic_stringbuf<char16_t> empty;
        foundation::core::io::uostream emptyOut(&empty);
        ASSERT_TRUE(writeDenseRows(emptyOut, utGetInterruptState(), writer, none.data(), 3, 1, 1));
        EXPECT_EQ(empty.str(), u"\n\n\n");
        for (std::uint64_t columns = 1; columns <= 17; ++columns) {
            const std::uint64_t held = 256 / columns;
            for (const std::uint64_t rows :
                 {std::uint64_t(1), std::uint64_t(3), held - 1, held, held + 1, 2 * held + 5}) {
                // One column on either side of the group.
                std::vector<double> data(rows * (columns + 2));
                for (std::size_t i = 0; i < data.size(); ++i) {
                    data[i] = i % 3 == 0 ? kinds[(i / 3 + columns) % kinds.size()] : unit(random);
                }
                std::basic_stringbuf<char16_t> text;
                foundation::core::io::uostream out(&text);
                ASSERT_TRUE(writeDenseRows(out, utGetInterruptState(), writer, data.data(), rows,
                                           1, columns + 1));
                std::ostringstream plain;
                for (std::uint64_t r = 0; r < rows; ++r) {
                    for (std::uint64_t c = 1; c <= columns; ++c) {
                        writer(plain, data[r + c * rows]);
                    }
                    plain << '\n';
                }
                const std::string p = plain.str();
                ASSERT_EQ(text.str(), std::u16string(p.begin(), p.end()))
                    << place << " " << columns << " " << rows;
            }
        }
    }
}

// Hex rows read the platform's floating-point format once per column: each
// of its forms gives the writer's texts.
TEST(ElementRows, HexRowsInEveryFloatingPointFormat) {
    const std::vector<double> xs = values<double>();
    const std::vector<float> ys = values<float>();
    for (const int type : {0, 1, 5}) {
        utSetFormatTypeForTest(type);
        const FormatTypeAndScale d = DetermineFormatTypeAndScale().computeForRange(
            xs.data(), xs.data() + xs.size(), static_cast<const void*>(nullptr), PrintFormatHex);
        const WriteValue writer{PrintFormatHex, multiColumn, d, 1.0, false};
        for (const double x : xs) {
            expectSameText(writer, x);
        }
        for (const float y : ys) {
            expectSameText(writer, y);
        }
    }
    utSetFormatTypeForTest(-1);
}

// A buffer that keeps at most `room` units (then reports a short put),
// throws from its put when asked to, and counts its syncs.
class RecordingBuffer : public std::basic_streambuf<char16_t> {
  public:
    RecordingBuffer(std::size_t room, bool throws) : fRoom(room), fThrows(throws) {}
    std::u16string text;
    int syncs = 0;

  protected:
    std::streamsize xsputn(const char16_t* s, std::streamsize n) override {
        if (fThrows) {
            throw std::runtime_error("put failed");
        }
        const std::size_t kept =
            std::min<std::size_t>(static_cast<std::size_t>(n), fRoom - text.size());
        text.append(s, kept);
        return static_cast<std::streamsize>(kept);
    }
    int sync() override {
        ++syncs;
        return 0;
    }

  private:
    std::size_t fRoom;
    bool fThrows;
};

// A line handed to a stream has the effects of the stream's own write:
// the text kept, the state, the syncs of the stream and of a tied one, an
// exception let through only where the stream's mask asks for it.
TEST(ElementRows, LineReachesTheStreamAsItsWriteWould) {
    struct Case {
        const char* name;
        std::size_t room;
        bool throws;
        std::ios_base::iostate before;
        bool tied;
        bool unitbuf;
        std::ios_base::iostate mask;
    };
    const std::ios_base::iostate good = std::ios_base::goodbit;
    const Case cases[] = {
        {"room", 100, false, good, false, false, good},
        {"short put", 5, false, good, false, false, good},
        {"failing put", 100, true, good, false, false, good},
        {"failed stream", 100, false, std::ios_base::failbit, false, false, good},
        {"tied stream", 100, false, good, true, false, good},
        {"unit buffered", 100, false, good, false, true, good},
        {"mask, failing put", 100, true, good, false, false, std::ios_base::badbit},
    };
    for (const Case& c : cases) {
        struct Outcome {
            std::u16string text;
            std::ios_base::iostate state;
            int syncs;
            int tiedSyncs;
            bool thrown;
        };
        const auto run = [&c](bool byLine) {
            RecordingBuffer buffer(c.room, c.throws);
            RecordingBuffer tiedBuffer(100, false);
            std::basic_ostream<char16_t> tied(&tiedBuffer);
            std::basic_ostream<char16_t> out(&buffer);
            out.setstate(c.before);
            if (c.tied) {
                out.tie(&tied);
            }
            if (c.unitbuf) {
                out.setf(std::ios_base::unitbuf);
            }
            bool thrown = false;
            try {
                out.exceptions(c.mask);
                if (byLine) {
                    rows_detail::LineBuffer line;
                    line.sputn("   1.5000   -2.2500\n", 20);
                    line.writeTo(out);
                } else {
                    out.write(u"   1.5000   -2.2500\n", 20);
                }
            } catch (...) {
                thrown = true;
            }
            return Outcome{buffer.text, out.rdstate(), buffer.syncs, tiedBuffer.syncs, thrown};
        };
        const Outcome line = run(true);
        const Outcome write = run(false);
        EXPECT_EQ(line.text, write.text) << c.name;
        EXPECT_EQ(line.state, write.state) << c.name;
        EXPECT_EQ(line.syncs, write.syncs) << c.name;
        EXPECT_EQ(line.tiedSyncs, write.tiedSyncs) << c.name;
        EXPECT_EQ(line.thrown, write.thrown) << c.name;
    }
}

TEST(ElementRows, SparseIndexTexts) {
    const auto index = [](std::uint64_t r, std::uint64_t c, std::uint64_t w) {
        std::ostringstream out;
        writeSparseIndex(out, r, c, w);
        return out.str();
    };
    EXPECT_EQ(index(1, 2, 11), "   (1,2)   ");
    EXPECT_EQ(index(9999, 2, 11), "(9999,2)   ");
    EXPECT_EQ(index(9999, 9999, 11), "(9999,9999)");
    EXPECT_EQ(index(12345, 1, 11), "(12345,1)  ");
    EXPECT_EQ(index(10000, 3, 23), "     (10000,3)         ");
}

}  // namespace
