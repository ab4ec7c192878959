/*
 * Checks the text the value writers give for each kind of number, print format and destination,
 * and the rational approximation behind the ratio format. Most tests go through write(), which
 * makes a format decision from some data, prints one value to a narrow and a UTF-16 stream and
 * returns the text with visible blanks. Where thousands of values are tried, the expected result
 * comes from snprintf or from rationalByBackSubstitution(), a slower second way to the same ratio.
 * The random inputs have fixed seeds, so a failing value can be met again. A platform format
 * forced with utSetFormatTypeForTest() stays in force between calls and has to be put back to -1.
 */
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <foundation/core/io/uostream.hpp>
#include <services/io/settings/CmdWinSettings.hpp>
#include <settings/in_orvane/Settings.hpp>
#include <ut/format_type.hpp>

#include "services/io/format/value_writers.hpp"
#include "support/vm.hpp"

namespace {

using namespace services::io;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Blanks shown as "·" in the expected texts.
std::string dots(std::string s) {
    std::string out;
    for (char c : s) {
        // The dot takes two bytes in UTF-8, so it is added as a string, and the size of the result
        // no longer counts characters.
        out += c == ' ' ? std::string("·") : std::string(1, c);
    }
    return out;
}

// Writes x with a writer over the decision for `data` (x alone when empty)
// to a narrow and a UTF-16 stream; both must give the same characters.
template <class T>
std::string write(const T& x, PrintFormat f, DestinationType d = multiColumn,
                  std::vector<T> data = {}, double divisor = 1.0, bool allowTrueFalse = false) {
    if (data.empty()) {
        data.push_back(x);
    }
    // A plain array, because std::vector<bool> packs its elements and cannot give a pointer range
    // for the logical tests.
    const std::unique_ptr<T[]> values(new T[data.size()]);
    std::copy(data.begin(), data.end(), values.get());
    // The decision looks at the data and not at x, so x may be a value the data lacks: -Inf over
    // {1.5} is printed in the field chosen for 1.5.
    const FormatTypeAndScale decision = DetermineFormatTypeAndScale().computeForRange(
        values.get(), values.get() + data.size(), static_cast<const void*>(nullptr), f);
    const WriteValue writer{f, d, decision, divisor, allowTrueFalse};
    std::ostringstream narrow;
    foundation::core::io::uostringstream wide;
    writer(narrow, x);
    writer(wide, x);
    const std::string n = narrow.str();
    // The texts are ASCII, so widening them one char at a time gives the UTF-16 text to compare
    // with.
    EXPECT_EQ(wide.str(), std::u16string(n.begin(), n.end()));
    return dots(n);
}

using cd = std::complex<double>;
using cf = std::complex<float>;

TEST(ValueWriters, SpecialValuesRightAligned) {
    // The 1.5 in the data keeps it from being all whole, so the short field of 10 applies in
    // columns. Inline text uses 5 places, in the long format as well.
    EXPECT_EQ(write(0.0, PrintFormatShort, multiColumn, {0.0, 1.5}), "·········0");
    // Negative zero prints as a bare 0 without its sign.
    EXPECT_EQ(write(-0.0, PrintFormatShort, multiColumn, {0.0, 1.5}), "·········0");
    EXPECT_EQ(write(0.0, PrintFormatShort, inlineText, {0.0, 1.5}), "····0");
    EXPECT_EQ(write(kNaN, PrintFormatShort, multiColumn, {kNaN, 1.5}), "·······NaN");
    EXPECT_EQ(write(-kInf, PrintFormatShort, multiColumn, {1.5}), "······-Inf");
    EXPECT_EQ(write(kInf, PrintFormatShort, multiColumn, {1.5}), "·······Inf");
    EXPECT_EQ(write(kNaN, PrintFormatShort, inlineText, {1.5}), "··NaN");
    EXPECT_EQ(write(-kInf, PrintFormatLong, inlineText, {1.5}), "·-Inf");
}

// In the plus format the sign is all that shows: a blank for zero, and + for NaN, which is neither
// negative nor zero.
TEST(ValueWriters, FloatingFormsByFormat) {
    const struct {
        double x;
        PrintFormat f;
        // Data for the decision, or x alone when empty. {3, 1} is all whole, so 3 is printed as an
        // integer in 6 places.
        std::vector<double> data;
        // Divides the value for display: 150 with a divisor of 100 reads 1.5000.
        double divisor;
        const char* text;
    } cases[] = {
        {1.5, PrintFormatShort, {1.5}, 1, "····1.5000"},
        {150, PrintFormatShort, {150, 0.5}, 100, "····1.5000"},
        {3, PrintFormatShort, {3, 1}, 1, "·····3"},  // whole number path
        {3, PrintFormatShortE, {3, 1}, 1, "·····3"},
        {1e9, PrintFormatShortE, {1e9, 1}, 1, "···1.0000e+09"},  // floating form from 1e9
        {3.25, PrintFormatLong, {3.25}, 1, "···3.250000000000000"},
        {-3.25, PrintFormatShortE, {-3.25}, 1, "··-3.2500e+00"},
        {-3.25, PrintFormatLongE, {-3.25}, 1, "····-3.250000000000000e+00"},
        {0.000123456, PrintFormatShortG, {0.000123456}, 1, "···0.00012346"},
        {123456.5, PrintFormatLongG, {123456.5}, 1, "··················123456.5"},
        {1234.567, PrintFormatBank, {1234.567}, 1, "·······1234.57"},
        {1.5, PrintFormatDebug, {1.5}, 1, "····1.5000"},
        {2, PrintFormatDebug, {2, 3}, 1, "·····2"},  // debug is short here
        {-2, PrintFormatPlus, {}, 1, "-"},
        {0, PrintFormatPlus, {}, 1, "·"},
        {3, PrintFormatPlus, {}, 1, "+"},
        {kNaN, PrintFormatPlus, {}, 1, "+"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(write(c.x, c.f, multiColumn, c.data, c.divisor), dots(c.text));
    }
}

TEST(ValueWriters, EngineeringNotation) {
    // The exponent is a multiple of three, so 12345.678 is written as 12.3457 times ten to the
    // third.
    EXPECT_EQ(write(12345.678, PrintFormatShortEng), "····12.3457e+003");
    EXPECT_EQ(write(-0.00042, PrintFormatShortEng), "··-420.0000e-006");
    // The exponent has to allow for rounding: at four decimals 999.99999 would read
    // 1000.0000e+000, so it moves up to 1.0000e+003.
    EXPECT_EQ(write(999.99999, PrintFormatShortEng), "·····1.0000e+003");
    EXPECT_EQ(write(-999.99999, PrintFormatShortEng), "····-1.0000e+003");
    EXPECT_EQ(write(1.0, PrintFormatShortEng), "·····1.0000e+000");
    EXPECT_EQ(write(1000.0, PrintFormatShortEng), "·····1.0000e+003");
    EXPECT_EQ(write(0.001, PrintFormatShortEng), "·····1.0000e-003");
    // Zero keeps the full mantissa and exponent here, where the short format prints a bare 0.
    EXPECT_EQ(write(-0.0, PrintFormatShortEng), "·····0.0000e+000");
    // NaN fills the whole field, exponent included: 22 + 3 = 25 places for a double in the long
    // form, 16 for the short form and for a single in the long one.
    EXPECT_EQ(write(kNaN, PrintFormatLongEng), dots(std::string(22, ' ') + "NaN"));
    EXPECT_EQ(write(kNaN, PrintFormatShortEng), dots(std::string(13, ' ') + "NaN"));
    EXPECT_EQ(write(std::numeric_limits<float>::quiet_NaN(), PrintFormatLongEng),
              dots(std::string(13, ' ') + "NaN"));
    EXPECT_EQ(write(12345.678, PrintFormatLongEng), "····12.3456780000000e+003");
    EXPECT_EQ(write(12345.678f, PrintFormatLongEng), "···12.34568e+003");
}

// The engineering text of every kind of value is printf's text of the
// value's field, for singles and doubles, real and imaginary parts.
template <class T>
void expectEngineeringIsPrintfs() {
    // Zeros of both signs, values around a rounding carry or a power of a thousand, and the limits
    // of the type.
    std::vector<T> xs = {T(0), -T(0), T(1), T(-1), T(999.9995), T(999.99999), T(1000),
                         T(0.001), T(0.0009999999), std::numeric_limits<T>::max(),
                         std::numeric_limits<T>::lowest(), std::numeric_limits<T>::min(),
                         std::numeric_limits<T>::denorm_min()};
    std::mt19937_64 random(19);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    // Starts six decades below the smallest normal power of ten, so subnormals are drawn too. It
    // ends below the largest power, so the product stays in the range of T; a double too large for
    // float could not be converted.
    std::uniform_int_distribution<int> exponent(std::numeric_limits<T>::min_exponent10 - 6,
                                                std::numeric_limits<T>::max_exponent10 - 1);
    for (int i = 0; i < 20000; ++i) {
        xs.push_back(static_cast<T>(unit(random) * std::pow(10.0, exponent(random))));
    }
    for (const PrintFormat f : {PrintFormatShortEng, PrintFormatLongEng}) {
        // An empty decision is enough, as eng_fcn and engField() are called directly with the same
        // writer.
        const WriteValue writer{f, multiColumn, FormatTypeAndScale{}, 1.0, false};
        for (const bool imaginary : {false, true}) {
            for (const T x : xs) {
                std::ostringstream made;
                writer.eng_fcn(made, x, imaginary);
                // The expected text is built from the field the library itself computes, so this
                // checks how a field becomes text, not whether mantissa and exponent are right.
                // EngineeringNotation covers that with fixed texts.
                const EngineeringField<T> field =
                    engField(x, f == PrintFormatLongEng, imaginary, writer);
                char expected[128];
                // The width covers the mantissa only: ····12.3457e+003 is a mantissa in 11 places
                // and five characters of exponent. The magnitude has no sign, so the sign is
                // written into the format itself.
                const std::string format = "%" + std::to_string(field.width) + "." +
                                           std::to_string(field.precision) +
                                           (field.negativeExponent ? "fe-%03d" : "fe+%03d");
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
                std::snprintf(expected, sizeof expected, format.c_str(),
                              static_cast<double>(field.mantissa), field.magnitude);
#pragma GCC diagnostic pop
                // Fatal, so the first mismatch ends the helper and does not repeat over thousands
                // of values.
                ASSERT_EQ(made.str(), expected) << x << " " << format;
            }
        }
    }
}

TEST(ValueWriters, EngineeringTextsArePrintfsOfTheirFields) {
    expectEngineeringIsPrintfs<double>();
    expectEngineeringIsPrintfs<float>();
}

TEST(ValueWriters, Hexadecimal) {
    // Three blanks, then the bits at two digits a byte with leading zeros. A logical gets a single
    // digit.
    EXPECT_EQ(write(1.0, PrintFormatHex), "···3ff0000000000000");
    EXPECT_EQ(write(1.0f, PrintFormatHex), "···3f800000");
    EXPECT_EQ(write(-0.0f, PrintFormatHex), "···80000000");
    EXPECT_EQ(write<std::int16_t>(-1, PrintFormatHex), "···ffff");
    EXPECT_EQ(write<std::int16_t>(-2, PrintFormatHex), "···fffe");
    EXPECT_EQ(write<std::uint8_t>(200, PrintFormatHex), "···c8");
    EXPECT_EQ(write<std::uint16_t>(0xbeef, PrintFormatHex), "···beef");
    EXPECT_EQ(write<std::uint8_t>(255, PrintFormatHex), "···ff");
    EXPECT_EQ(write<std::int8_t>(-128, PrintFormatHex), "···80");
    EXPECT_EQ(write<std::int32_t>(-1, PrintFormatHex), "···ffffffff");
    EXPECT_EQ(write<std::uint32_t>(4096, PrintFormatHex), "···00001000");
    EXPECT_EQ(write<std::int64_t>(-1, PrintFormatHex), "···ffffffffffffffff");
    EXPECT_EQ(write<std::uint64_t>(1, PrintFormatHex), "···0000000000000001");
    EXPECT_EQ(write(true, PrintFormatHex), "···1");
    // Format type 1 prints the low 32-bit word of a double first, so 3ff00000 moves to the end.
    utSetFormatTypeForTest(1);
    EXPECT_EQ(write(1.0, PrintFormatHex), "···000000003ff00000");
    // For this type nothing is printed, the three leading blanks included.
    utSetFormatTypeForTest(5);
    EXPECT_EQ(write(1.0, PrintFormatHex), "");
    // Ends the forced type, which would otherwise carry over into later tests.
    utSetFormatTypeForTest(-1);
}

// The bits of every kind against snprintf's "%0*llx", over random bit
// patterns (NaN payloads, subnormals and the infinities among them) and
// every nibble value in every place, for the platform's formats 0 and 1.
TEST(ValueWriters, HexadecimalBitsAreSnprintfs) {
    std::vector<std::uint64_t> patterns = {0,
                                           ~std::uint64_t(0),
                                           0x7ff0000000000000u,
                                           0xfff8000000000001u,
                                           0x0000000000000001u,
                                           0x8000000000000000u,
                                           0x0123456789abcdefu,
                                           0xfedcba9876543210u};
    for (int shift = 0; shift < 64; shift += 4) {
        // Sixteen places with sixteen values each, and their complements: every digit is seen
        // among zeros and among f digits, 512 patterns in all.
        for (std::uint64_t nibble = 0; nibble < 16; ++nibble) {
            patterns.push_back(nibble << shift);
            patterns.push_back(~(nibble << shift));
        }
    }
    std::mt19937_64 random(29);
    for (int i = 0; i < 5000; ++i) {
        patterns.push_back(random());
    }
    // digits is only a minimum for printf, and wider bits would print in full. The caller
    // therefore cuts the value to its kind first, as in bits & 0xffff for four digits.
    const auto hex = [](std::uint64_t bits, int digits) {
        char text[24];
        std::snprintf(text, sizeof text, "   %0*llx", digits, static_cast<unsigned long long>(bits));
        return dots(text);
    };
    for (const std::uint64_t bits : patterns) {
        double x;
        // Copies the bit pattern; a cast would convert the number instead.
        std::memcpy(&x, &bits, sizeof x);
        const std::uint32_t low = static_cast<std::uint32_t>(bits);
        float y;
        std::memcpy(&y, &low, sizeof y);
        // The decision is made over 1.0, so NaNs and infinities among the patterns have no part in
        // it.
        ASSERT_EQ(write(x, PrintFormatHex, multiColumn, {1.0}), hex(bits, 16));
        ASSERT_EQ(write(y, PrintFormatHex, multiColumn, {1.0f}), hex(low, 8));
        ASSERT_EQ(write(static_cast<std::int64_t>(bits), PrintFormatHex), hex(bits, 16));
        ASSERT_EQ(write(low, PrintFormatHex), hex(low, 8));
        ASSERT_EQ(write(static_cast<std::int16_t>(bits), PrintFormatHex), hex(bits & 0xffff, 4));
        utSetFormatTypeForTest(1);
        ASSERT_EQ(write(x, PrintFormatHex, multiColumn, {1.0}),
                  hex((bits << 32) | (bits >> 32), 16));
        // A single is one 32-bit word, so exchanging words leaves it unchanged.
        ASSERT_EQ(write(y, PrintFormatHex, multiColumn, {1.0f}), hex(low, 8));
        utSetFormatTypeForTest(-1);
    }
}

TEST(ValueWriters, Rational) {
    const double pi = 3.14159265358979;
    // A column entry takes 15 places: the numerator right-aligned in 8, the slash, and the
    // denominator left-aligned in 6. Inline text has no padding.
    EXPECT_EQ(write(pi, PrintFormatRational, singleColumn), "·····355/113···");
    EXPECT_EQ(write(pi, PrintFormatRational, inlineText), "355/113");
    EXPECT_EQ(write(0.5, PrintFormatRational, multiColumn), "·······1/2·····");
    EXPECT_EQ(write(3.0, PrintFormatRational, multiColumn), "·······3·······");
    // Above 999999 a star stands in for the number, except in a single column, where it is printed
    // in full.
    EXPECT_EQ(write(1e7, PrintFormatRational, multiColumn), "·······*·······");
    EXPECT_EQ(write(1e7, PrintFormatRational, inlineText), "*");
    EXPECT_EQ(write(1e7, PrintFormatRational, singleColumn), "10000000·······");
    EXPECT_EQ(write(1.0 / 3, PrintFormatRational, inlineText), "1/3");
    EXPECT_EQ(write(-0.5, PrintFormatRational, inlineText), "-1/2");
    EXPECT_EQ(write(0.0, PrintFormatRational, inlineText), "0");
    // A subnormal value reads 0, not NaN/NaN.
    EXPECT_EQ(write(std::numeric_limits<double>::denorm_min(), PrintFormatRational, inlineText),
              "0");
}

TEST(RationalApproximation, Terms) {
    const struct {
        double x, n, d;
    } cases[] = {{0.75, 3, 4},   {0.1, 1, 10},  {3.14159265358979, 355, 113},
                 {0, 0, 1},      {-0.5, -1, 2}, {kInf, 1, 0},
                 {-kInf, -1, 0}, {5e-324, 0, 1}};
    // The tolerance is relative to x. 22/7 is off by about 1.3e-3 and goes on; 355/113 is off by
    // about 2.7e-7, within 3.14e-6, and stops.
    for (const auto& c : cases) {
        const RationalParts r = rationalApproximation(c.x, 1e-6);
        EXPECT_EQ(r.numerator, c.n) << c.x;
        EXPECT_EQ(r.denominator, c.d) << c.x;
    }
    const RationalParts nan = rationalApproximation(kNaN, 1e-6);
    // The pair still divides back to the value: 0/0 for NaN, as 1/0 and -1/0 for the infinities.
    EXPECT_EQ(nan.numerator, 0);
    EXPECT_EQ(nan.denominator, 0);
}

// The expansion as first written, each convergent made again from all its
// terms: the oracle of the one-step-per-term expansion.
RationalParts rationalByBackSubstitution(double x, double tolerance) {
    // NaN and the infinities leave before the loop, since subtracting their rounded value would
    // leave NaN and no further term.
    if (std::isnan(x)) {
        return {0, 0};
    }
    if (std::isinf(x)) {
        return {x > 0 ? 1.0 : -1.0, 0};
    }
    // 0/1 stands before the first term, so x = 0 meets the tolerance at once and returns it.
    double n = 0;
    double d = 1;
    double r = x;
    double terms[24];
    for (int k = 0;; ++k) {
        if (std::fabs(n / d - x) <= std::fabs(x) * tolerance) {
            break;
        }
        // Rounding to the nearest whole number keeps the remainder within one half and allows
        // negative terms, as in 0.75 = 1 - 1/4.
        terms[k] = std::round(r);
        r -= terms[k];
        n = terms[k];
        d = 1;
        // Folds the terms from the newest back to the first. For 0.75 the terms are 1 and -4: n/d
        // starts as -4/1 and becomes (-4 * 1 + 1)/-4, which is -3/-4.
        for (int j = k; j >= 1; --j) {
            const double next = n * terms[j - 1] + d;
            d = n;
            n = next;
        }
        // Also turns r into its reciprocal for the next term. The loop ends on an exact remainder,
        // on a reciprocal that overflows, or when terms is full at 24. The overflow is how 5e-324
        // gives 0/1: its first term is 0 and 1 / 5e-324 is infinite.
        if (r == 0 || !std::isfinite(r = 1 / r) || k + 1 == 24) {
            break;
        }
    }
    // Negative terms can leave the denominator negative. The sign belongs on the numerator, so
    // -3/-4 becomes 3/4.
    if (d < 0) {
        n = -n;
        d = -d;
    }
    return {n, d};
}

// Displayed data, random values and bit patterns over every exponent,
// special values, ties, and the edges of the exact range and of the
// tolerance.
std::vector<double> approximationCases() {
    std::vector<double> xs = {0.0,  -0.0, 5e-324, -5e-324, 1e-310, -2.2250738585072014e-308,
                              1e300, -1e300, 0.5,  -0.5,    1.0 / 3, 2.0 / 3,
                              0.1,  1e15 + 0.5, 4503599627370495.5, 9007199254740993.0};
    std::mt19937_64 random(17);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::uniform_int_distribution<int> exponent(-320, 308);
    std::uniform_int_distribution<int> small(-8, 8);
    for (int i = 0; i < 40000; ++i) {
        // Even turns spread over the whole exponent range, down to subnormals; odd turns stay
        // within eight decades of 1.
        xs.push_back(unit(random) * std::pow(10.0, i % 2 == 0 ? exponent(random) : small(random)));
    }
    // Displayed data, whole values, ties at the first and later terms, the
    // edges of the exact range, and values within a few units of the last
    // place of the tolerance about a ratio of small numbers.
    std::uniform_int_distribution<int> numerator(-2000, 2000);
    std::uniform_int_distribution<int> denominator(1, 400);
    for (int i = 0; i < 20000; ++i) {
        xs.push_back(999 * unit(random));
        xs.push_back(static_cast<double>(numerator(random)) * 997);
        const double whole = numerator(random);
        // The half is a tie for the first term. The next line puts it in the second: whole + 1 /
        // 2.5 leaves a reciprocal of about 2.5.
        xs.push_back(whole + 0.5);
        xs.push_back(whole + 1 / (denominator(random) + 0.5));
        const double ratio = whole / denominator(random);
        // |ratio - x| equals 1e-6 * |x| at ratio / (1 + 1e-6) and ratio / (1 - 1e-6), so the
        // tolerance test changes its answer at these two values.
        for (const double edge : {ratio / (1 - 1e-6), ratio / (1 + 1e-6)}) {
            // Takes three neighbouring doubles: the one below the edge, the edge itself and the
            // one above.
            for (double y = std::nextafter(edge, -kInf), k = 0; k < 3;
                 ++k, y = std::nextafter(y, kInf)) {
                xs.push_back(y);
            }
        }
    }
    // The special values, and random bit patterns over every exponent.
    for (const double x : {kNaN, -kNaN, kInf, -kInf}) {
        xs.push_back(x);
    }
    for (int i = 0; i < 20000; ++i) {
        const std::uint64_t bits = random();
        double x;
        std::memcpy(&x, &bits, sizeof x);
        xs.push_back(x);
    }
    // From 2^52 up a double has no room for a fraction, so halves can be held on one side only.
    // The reciprocals move the large number to the second term.
    for (const double edge : {0x1p50, 0x1p51, 0x1p52, 0x1p53}) {
        for (const double x : {edge - 1.5, edge - 1, edge - 0.5, edge, edge + 1, edge + 2}) {
            xs.push_back(x);
            xs.push_back(-x);
            xs.push_back(1 / x);
            xs.push_back(3 + 1 / x);
        }
    }
    return xs;
}

// The stream as rationalApproximations chooses it (nullopt), then each
// form this processor has: every form must give the same results.
std::vector<std::optional<RatioLanes>> streamForms() {
    std::vector<std::optional<RatioLanes>> forms = {std::nullopt};
    for (const RatioLanes form : {RatioLanes::pairs, RatioLanes::quads}) {
        // An explicit form is tried only where the processor has it, so the list may be shorter on
        // another machine.
        if (hasRatioLanes(form)) {
            forms.push_back(form);
        }
    }
    return forms;
}
// Hides the choice between the two overloads, so a test can loop over the forms. The caller
// provides room for count results in out.
void approximations(std::optional<RatioLanes> form, const double* x, int count, double tolerance,
                    RationalParts* out) {
    if (form) {
        rationalApproximations(x, count, tolerance, out, *form);
    } else {
        rationalApproximations(x, count, tolerance, out);
    }
}
std::string formName(std::optional<RatioLanes> form) {
    return !form ? "chosen" : *form == RatioLanes::pairs ? "pairs" : "quads";
}

TEST(RationalApproximation, FormsThisProcessorHas) {
    // The baseline form is always there; the wide one wherever the
    // processor has it.
    EXPECT_TRUE(hasRatioLanes(RatioLanes::pairs));
    // The builtin returns some non-zero number when the feature is there, not necessarily 1, so it
    // is made a bool before the comparison.
    EXPECT_EQ(hasRatioLanes(RatioLanes::quads), __builtin_cpu_supports("avx2") != 0);
}

TEST(RationalApproximation, SameAsBackSubstitutionEverywhere) {
    const std::vector<double> xs = approximationCases();
    // The chosen form, and the other one where there are two; groups of up
    // to sixteen (every register of each form full: the streams' tests
    // below).
    std::vector<std::optional<RatioLanes>> forms = {std::nullopt};
    // Without the wide form there is just one to choose, and the chosen form already covers it.
    if (hasRatioLanes(RatioLanes::quads)) {
        forms.push_back(RatioLanes::pairs);
    }
    constexpr int kLargestGroup = 16;
    const double tolerances[] = {1e-6, 1e-12, 0.0};
    // The oracle's result of each value at each tolerance, made once.
    std::vector<RationalParts> oracle[3];
    for (int k = 0; k < 3; ++k) {
        for (const double x : xs) {
            oracle[k].push_back(rationalByBackSubstitution(x, tolerances[k]));
        }
    }
    for (std::size_t i = 0; i < xs.size(); ++i) {
        const double x = xs[i];
        // The side-by-side form with its neighbours, the value itself in
        // each lane in turn, in groups of every size.
        const int count = 1 + static_cast<int>(i % kLargestGroup);
        double group[kLargestGroup];
        for (int j = 0; j < count; ++j) {
            // The index wraps, so the last values complete their groups from the front of the
            // list.
            group[j] = xs[(i + j) % xs.size()];
        }
        for (int k = 0; k < 3; ++k) {
            const double tolerance = tolerances[k];
            const RationalParts a = rationalApproximation(x, tolerance);
            const RationalParts& b = oracle[k][i];
            // Compares bytes, because == would take -0 for 0. This relies on RationalParts having
            // no padding between or after its two numbers.
            ASSERT_EQ(std::memcmp(&a, &b, sizeof a), 0)
                << x << " " << tolerance << ": " << a.numerator << "/" << a.denominator
                << " against " << b.numerator << "/" << b.denominator;
            RationalParts expected[kLargestGroup];
            for (int j = 0; j < count; ++j) {
                expected[j] = oracle[k][(i + j) % xs.size()];
            }
            for (const auto form : forms) {
                RationalParts side[kLargestGroup];
                approximations(form, group, count, tolerance, side);
                for (int j = 0; j < count; ++j) {
                    const RationalParts& c = expected[j];
                    ASSERT_EQ(std::memcmp(&side[j], &c, sizeof c), 0)
                        << group[j] << " " << tolerance << " in lane " << j << " of " << count
                        << " (" << formName(form) << "): " << side[j].numerator << "/"
                        << side[j].denominator << " against " << c.numerator << "/"
                        << c.denominator;
                }
            }
        }
    }
}

// NaN, the infinities, zeros, subnormals, ties, whole values, values whose
// first term leaves the exact range, and ones that need more terms than a
// lane makes (tolerance 0).
std::vector<double> approximationKinds() {
    // The golden ratio and the square root of 2 have expansions of small terms, which close in
    // slowly and so take many terms at tolerance 0.
    return {kNaN,   -kNaN,  kInf,         -kInf,       0.0,
            -0.0,   5e-324, -1e-310,      0.5,         -2.5,
            7.0,    -999.0, 0x1p49 + 0.5, -1e15 - 0.5, 1e300,
            (1 + std::sqrt(5.0)) / 2,     std::sqrt(2.0), 1.0 / 3};
}

// Groups of every size with one value of each kind at every lane, the
// other lanes random displayed data.
TEST(RationalApproximation, EveryLaneOfEveryGroupSize) {
    const std::vector<double> kinds = approximationKinds();
    const auto forms = streamForms();
    std::mt19937_64 random(23);
    std::uniform_real_distribution<double> unit(-999.0, 999.0);
    for (int count = 1; count <= kRatioGroup; ++count) {
        // Each kind visits each lane, so a lane that ends early or runs long is seen at every
        // place beside ordinary ones.
        for (int lane = 0; lane < count; ++lane) {
            for (const double kind : kinds) {
                double group[kRatioGroup];
                for (int j = 0; j < count; ++j) {
                    group[j] = j == lane ? kind : unit(random);
                }
                for (const double tolerance : {1e-6, 1e-12, 0.0}) {
                    RationalParts expected[kRatioGroup];
                    for (int j = 0; j < count; ++j) {
                        expected[j] = rationalByBackSubstitution(group[j], tolerance);
                    }
                    for (const auto form : forms) {
                        RationalParts side[kRatioGroup];
                        approximations(form, group, count, tolerance, side);
                        for (int j = 0; j < count; ++j) {
                            const RationalParts& c = expected[j];
                            ASSERT_EQ(std::memcmp(&side[j], &c, sizeof c), 0)
                                << group[j] << " " << tolerance << " in lane " << j << " of "
                                << count << " (" << formName(form) << "): " << side[j].numerator
                                << "/" << side[j].denominator << " against " << c.numerator
                                << "/" << c.denominator;
                        }
                    }
                }
            }
        }
    }
}

// Every case in one stream, where each value's register is refilled as
// soon as its lanes are done, whatever its neighbours are.
TEST(RationalApproximation, OneStreamOfEveryCase) {
    const std::vector<double> xs = approximationCases();
    std::vector<RationalParts> side(xs.size());
    for (const double tolerance : {1e-6, 1e-12, 0.0}) {
        std::vector<RationalParts> expected(xs.size());
        for (std::size_t i = 0; i < xs.size(); ++i) {
            expected[i] = rationalByBackSubstitution(xs[i], tolerance);
        }
        for (const auto form : streamForms()) {
            // The list has about 260,000 values, well within the int the count is passed as.
            approximations(form, xs.data(), static_cast<int>(xs.size()), tolerance, side.data());
            for (std::size_t i = 0; i < xs.size(); ++i) {
                const RationalParts& c = expected[i];
                ASSERT_EQ(std::memcmp(&side[i], &c, sizeof c), 0)
                    << xs[i] << " " << tolerance << " at " << i << " (" << formName(form)
                    << "): " << side[i].numerator << "/" << side[i].denominator << " against "
                    << c.numerator << "/" << c.denominator;
            }
        }
    }
}

// Streams of 0 to 40 values, and longer ones, with one value of each kind
// at every position among displayed data: the registers refilled around it
// in every phase, the last register half full or full. Nothing is written
// past the count.
TEST(RationalApproximation, StreamsOfEveryLengthWithEachKindAnywhere) {
    const std::vector<double> kinds = approximationKinds();
    const auto forms = streamForms();
    std::mt19937_64 random(31);
    std::uniform_real_distribution<double> unit(-999.0, 999.0);
    std::vector<int> counts;
    for (int count = 0; count <= 40; ++count) {
        counts.push_back(count);
    }
    for (const int count : {63, 64, 65, 257}) {
        counts.push_back(count);
    }
    for (const int count : counts) {
        // An empty stream has no positions, yet the body must run once for it to show that nothing
        // is written.
        for (int position = 0; position < count || (count == 0 && position == 0); ++position) {
            for (const double kind : kinds) {
                std::vector<double> xs(static_cast<std::size_t>(count));
                for (double& x : xs) {
                    x = unit(random);
                }
                if (count > 0) {
                    xs[static_cast<std::size_t>(position)] = kind;
                }
                for (const double tolerance : {1e-6, 1e-12, 0.0}) {
                    std::vector<RationalParts> expected(xs.size());
                    for (int j = 0; j < count; ++j) {
                        expected[j] = rationalByBackSubstitution(xs[j], tolerance);
                    }
                    for (const auto form : forms) {
                        // No result can equal this pair, since the denominator is never left
                        // negative. The vector is one longer than the stream, and the last element
                        // must still hold the pair after the call.
                        const RationalParts unset{-7, -7};
                        std::vector<RationalParts> side(xs.size() + 1, unset);
                        approximations(form, xs.data(), count, tolerance, side.data());
                        for (int j = 0; j < count; ++j) {
                            const RationalParts& c = expected[j];
                            ASSERT_EQ(std::memcmp(&side[j], &c, sizeof c), 0)
                                << xs[j] << " " << tolerance << " at " << j << " of " << count
                                << " (" << formName(form) << "): " << side[j].numerator << "/"
                                << side[j].denominator << " against " << c.numerator << "/"
                                << c.denominator;
                        }
                        ASSERT_EQ(std::memcmp(&side[xs.size()], &unset, sizeof unset), 0)
                            << count << " (" << formName(form) << ")";
                    }
                }
            }
        }
    }
}

// The ratio texts against snprintf of the original expansion's pair, in
// every destination: displayed data, whole values, ties, tiny, huge,
// negative and special values, and pairs at the edges of their fields.
TEST(ValueWriters, RationalTextsAreSnprintfsOfTheRatio) {
    std::vector<double> xs = {0.0,     -0.0,      5e-324, -5e-324, 1e-310, kNaN,   kInf,
                              -kInf,   999999.0,  -999999.0, 1e6,  -1e6,   1e15,   -1e20,
                              1e300,   0.5,       -0.5,   2.5,     1.0 / 999999, -1.0 / 999999,
                              999998.5, 1.0 / 3,  -2.0 / 3, 123456.0 / 999999};
    std::mt19937_64 random(41);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::uniform_int_distribution<int> exponent(-12, 12);
    // Reaches beyond 999999 on both sides, so whole numbers that become a star are drawn too.
    std::uniform_int_distribution<int> whole(-1200000, 1200000);
    for (int i = 0; i < 20000; ++i) {
        xs.push_back(999 * unit(random));
        xs.push_back(unit(random) * std::pow(10.0, exponent(random)));
        xs.push_back(whole(random));
        xs.push_back(whole(random) / 7.0);
    }
    const auto printed = [](const char* format, const RationalParts& r) {
        // Large enough for 1e300, which prints as 301 digits.
        char text[512];
        // The formats for whole numbers have one conversion; printf ignores the argument left
        // over.
        std::snprintf(text, sizeof text, format, r.numerator, r.denominator);
        return dots(text);
    };
    for (const double x : xs) {
        const RationalParts r = rationalByBackSubstitution(x, 1e-6);
        // fabs() is needed because the numerator carries the sign. The special values stay under
        // the limit and are written as ratios, 0/0 for NaN and 1/0 for infinity.
        const bool tooLarge = r.denominator > 999999 || std::fabs(r.numerator) > 999999;
        const bool whole = r.denominator == 1;
        ASSERT_EQ(write(x, PrintFormatRational, inlineText),
                  tooLarge ? "*" : printed(whole ? "%.0f" : "%.0f/%-.0f", r))
            << x;
        // The seven blanks fill the room of the slash and the six-place denominator, so whole
        // numbers and ratios line up.
        const std::string columns = printed(whole ? "%8.0f       " : "%8.0f/%-6.0f", r);
        ASSERT_EQ(write(x, PrintFormatRational, singleColumn), columns) << x;
        ASSERT_EQ(write(x, PrintFormatRational, multiColumn),
                  tooLarge ? "·······*·······" : columns)
            << x;
    }
}

TEST(ValueWriters, ComplexPairs) {
    // The imaginary part is printed as a magnitude, with its sign set apart between the parts.
    EXPECT_EQ(write(cd(3, -4), PrintFormatShort), "···3.0000·-·4.0000i");
    EXPECT_EQ(write(cd(0, 2), PrintFormatShort), "···0.0000·+·2.0000i");
    // Both negative zeros lose their sign, and the parts keep their decimals where a real zero
    // would be a bare 0.
    EXPECT_EQ(write(cd(-0.0, -0.0), PrintFormatShort, multiColumn, {cd(1, 1)}),
              "···0.0000·+·0.0000i");
    // NaN takes the place of the imaginary number in the same 7 places; in inline text it gets 5.
    // Its sign shows as +.
    EXPECT_EQ(write(cd(1, kNaN), PrintFormatShort, multiColumn, {cd(1.5, 1)}),
              "···1.0000·+····NaNi");
    EXPECT_EQ(write(cd(1, kNaN), PrintFormatShort, inlineText, {cd(1.5, 1)}), "···1.0000·+··NaNi");
    // Bank shows the real part alone, and plus shows the sign of the real part alone.
    EXPECT_EQ(write(cd(3, -4), PrintFormatBank), "··········3.00");
    EXPECT_EQ(write(cd(-3, 4), PrintFormatPlus), "-");
    // The i follows the denominator directly and the padding comes after it.
    EXPECT_EQ(write(cd(0.5, -0.25), PrintFormatRational, singleColumn),
              "·······1/2······-····1/4i····");
    EXPECT_EQ(write(cd(0.5, 0.25), PrintFormatRational, inlineText), "1/2·+·1/4i");
    // Hex prints the bits of each part, so the sign of -1 is inside bff0000000000000 and no + or -
    // stands between.
    EXPECT_EQ(write(cd(1, -1), PrintFormatHex), "···3ff0000000000000···bff0000000000000i");
    EXPECT_EQ(write(cf(1, -1), PrintFormatHex), "···3f800000···bf800000i");
    EXPECT_EQ(write(cd(12345.678, 1), PrintFormatShortEng), "····12.3457e+003·+··1.0000e+000i");
    EXPECT_EQ(write(cf(1.5f, -2.5f), PrintFormatLong), "··1.5000000·-·2.5000000i");
}

TEST(ValueWriters, IntegerKinds) {
    // An integer gets its digits plus three places: three digits here, so 6. Long, bank and
    // rational print it no differently.
    EXPECT_EQ(write<std::int8_t>(-128, PrintFormatShort), "··-128");
    EXPECT_EQ(write<std::int16_t>(-5, PrintFormatShort), "··-5");
    EXPECT_EQ(write<std::uint16_t>(65535, PrintFormatLong), "···65535");
    EXPECT_EQ(write<std::int32_t>(7, PrintFormatBank), "···7");
    EXPECT_EQ(write<std::int64_t>(std::numeric_limits<std::int64_t>::min(), PrintFormatShort),
              "··-9223372036854775808");
    EXPECT_EQ(write<std::uint64_t>(std::numeric_limits<std::uint64_t>::max(), PrintFormatShort),
              "···18446744073709551615");
    EXPECT_EQ(write<std::uint32_t>(4294967295u, PrintFormatRational), "···4294967295");
    EXPECT_EQ(write<std::int32_t>(-3, PrintFormatPlus), "-");
    EXPECT_EQ(write<std::uint8_t>(0, PrintFormatPlus), "·");
    EXPECT_EQ(write<std::uint8_t>(9, PrintFormatPlus), "+");
    // The imaginary part prints as a sign and 128, a magnitude int8_t cannot hold, so it must be
    // widened before it is negated.
    EXPECT_EQ(write(std::complex<std::int8_t>(5, -128), PrintFormatShort), "·····5·-···128i");
    EXPECT_EQ(write(std::complex<std::uint16_t>(1, 2), PrintFormatRational), "···1·+···2i");
    EXPECT_EQ(write(std::complex<std::int16_t>(1, -2), PrintFormatHex), "···0001···fffei");
    EXPECT_EQ(write(std::complex<std::int32_t>(-1, 2), PrintFormatPlus), "-");
}

TEST(ValueWriters, LogicalWordsOnlyWhereAllowed) {
    // The setting is read from a settings tree with a machine active, so both are in place before
    // the first write that allows words.
    auto root = settings::core::Settings::createRoot();
    settings::core::addFactoryTree(*root);
    settings::in_orvane::setSettingsRoot(ovutil::contextmgr::BlessedOvrID, root);
    testsupport::ActiveVm vm;
    // Permission from the caller is not enough: until the setting is turned on, the digit is
    // printed.
    EXPECT_EQ(write(true, PrintFormatShort, multiColumn, {}, 1, true), "···1");
    getCmdWinSettings()->setUseTrueFalse(true);
    for (PrintFormat f : {PrintFormatShort, PrintFormatLong, PrintFormatShortE, PrintFormatBank,
                          PrintFormatRational, PrintFormatDebug, PrintFormatLongEng}) {
        // Both words are right-aligned in 8 places, whatever the number format.
        EXPECT_EQ(write(true, f, multiColumn, {}, 1, true), "····true");
        EXPECT_EQ(write(false, f, multiColumn, {}, 1, true), "···false");
    }
    // "+" and hex keep their own forms with the setting on.
    EXPECT_EQ(write(true, PrintFormatPlus, multiColumn, {}, 1, true), "+");
    EXPECT_EQ(write(false, PrintFormatPlus, multiColumn, {}, 1, true), "·");
    EXPECT_EQ(write(true, PrintFormatHex, multiColumn, {}, 1, true), "···1");
    EXPECT_EQ(write(false, PrintFormatHex, multiColumn, {}, 1, true), "···0");
    // The setting is still on, but this caller does not allow words, so the digit returns.
    EXPECT_EQ(write(true, PrintFormatShort, multiColumn, {}, 1, false), "···1");
    EXPECT_EQ(write(true, PrintFormatHex, multiColumn, {}, 1, false), "···1");
    EXPECT_EQ(write(true, PrintFormatPlus, multiColumn, {}, 1, false), "+");
    EXPECT_EQ(write(false, PrintFormatPlus, multiColumn, {}, 1, false), "·");
}

TEST(ValueWriters, FormatOutsideTheTable) {
    const FormatTypeAndScale decision = DetermineFormatTypeAndScale().computeForRange(
        &kNaN, &kNaN + 1, static_cast<const void*>(nullptr), PrintFormatShort);
    std::ostringstream out;
    const double x = 2.5;
    // A writer can be built with a format outside the table; the error comes only when a floating
    // value is printed.
    const WriteValue bad{static_cast<PrintFormat>(14), multiColumn, decision, 1.0, false};
    try {
        bad(out, x);
        ADD_FAILURE() << "no error";
    } catch (const std::logic_error& e) {
        EXPECT_STREQ(e.what(), "invalid services::io::PrintFormat value");
    }
    // The error comes before the first character, so no partial text is left in the stream.
    EXPECT_EQ(out.str(), "");
    const std::int32_t i = 7;
    // The same writer still prints an integer, which does not meet the lookup that throws.
    bad(out, i);
    EXPECT_EQ(out.str(), "   7");
}

TEST(WholeNumber, ConversionLimits) {
    // An empty range, so no data takes part in the decision.
    FormatTypeAndScale whole = DetermineFormatTypeAndScale().computeForRange(
        &kNaN, &kNaN, static_cast<const void*>(nullptr), PrintFormatShort);
    std::ostringstream out;
    const WriteValue w{PrintFormatShort, multiColumn, whole, 1.0, false};
    EXPECT_TRUE(writeWholeNumber(w, out, "%6ld", 3.0));
    EXPECT_FALSE(writeWholeNumber(w, out, "%6ld", 3.5));
    // -2^63 is refused, while 2^63 is accepted with %lu, whose unsigned long can hold it.
    EXPECT_FALSE(writeWholeNumber(w, out, "%6ld", -9223372036854775808.0));
    EXPECT_TRUE(writeWholeNumber(w, out, "%lu", 9223372036854775808.0));
    const WriteValue e{PrintFormatShortE, multiColumn, whole, 1.0, false};
    // In the short e format whole numbers stop at 1e9; 999999999 is still written as one.
    EXPECT_FALSE(writeWholeNumber(e, out, "%6ld", 1e9));
    EXPECT_TRUE(writeWholeNumber(e, out, "%6ld", 999999999.0));
    const WriteValue scaled{PrintFormatShort, multiColumn, whole, 10.0, false};
    // With a divisor the printed number need not be whole even when the value is: 3 over 10 is
    // 0.3.
    EXPECT_FALSE(writeWholeNumber(scaled, out, "%6ld", 3.0));
    // Shows the three accepted numbers run together, so a refused call must have written nothing.
    EXPECT_EQ(out.str(), "     39223372036854775808999999999");
}

TEST(SpecialValue, WidthsAndBlankZero) {
    const WriteValue w{PrintFormatShort, multiColumn, {}, 1.0, false};
    std::ostringstream out;
    EXPECT_TRUE(writeSpecialValue(out, kInf, 10, false, w));
    EXPECT_TRUE(writeSpecialValue(out, -kInf, 10, false, w));
    // With the flag set a zero is written as blanks; the one 0 in the result is the integer's.
    EXPECT_TRUE(writeSpecialValue(out, 0.0, 3, true, w));
    EXPECT_TRUE(writeSpecialValue<std::int32_t>(out, 0, 6, false, w));
    // An ordinary value returns false and writes nothing, which leaves the printing to the caller.
    EXPECT_FALSE(writeSpecialValue(out, 2.0, 10, false, w));
    EXPECT_EQ(dots(out.str()), "·······Inf······-Inf·········0");
}

TEST(IntegerField, WidthIsDigitsPlusThree) {
    FormatTypeAndScale d;
    // One digit gives a field of 4, so -5 has two blanks before it.
    d.digits = 1;
    const WriteValue w{PrintFormatShort, multiColumn, d, 1.0, false};
    std::ostringstream out;
    writeIntegerField<std::int16_t>(w, out, -5);
    // The fraction is cut off toward zero, so -2.75 prints as -2 and not -3.
    writeIntegerField(w, out, -2.75);
    EXPECT_EQ(dots(out.str()), "··-5··-2");
}

TEST(FormatIntoBuffer, CutsAndCounts) {
    char area[40];
    // Rounding carries into a fourth digit before the point: 4 + 1 + 12 = 17 characters, the
    // ending null not counted.
    EXPECT_EQ(formatIntoBuffer(area, 40, "%.12f", 999.9999999999999), 17u);
    EXPECT_STREQ(area, "1000.000000000000");
    char small[4];
    // Returns the 3 characters kept, not the 6 of the full 3.1416 that snprintf would report.
    EXPECT_EQ(formatIntoBuffer(small, 4, "%.4f", 3.14159), 3u);
    EXPECT_STREQ(small, "3.1");
    char none[1] = {'q'};
    // With no room at all not even the ending null may be written, so the byte keeps its value.
    EXPECT_EQ(formatIntoBuffer(none, 0, "%.4f", 3.14159), 0u);
    EXPECT_EQ(none[0], 'q');
    foundation::core::io::uostringstream wide;
    EXPECT_EQ(writeFormattedText(wide, "%8s", "true"), 8);
    EXPECT_EQ(wide.str(), u"    true");
}

}  // namespace

namespace {

using namespace services::io;

TEST(WriteValueEntry, UnscaledAndEightBitDigitsOnBothStreams) {
    FormatTypeAndScale decision = DetermineFormatTypeAndScale().computeForRange(
        &kNaN, &kNaN + 1, static_cast<const void*>(nullptr), PrintFormatShort);
    decision.formatType = 1;
    // A scale that must not show: writeValue() prints 1.5 as 1.5000 and applies no power of ten.
    decision.scaleExponent = 3;
    decision.realFormat = &getDoubleFormatString;
    decision.realWidth = &getDoubleFieldWidth;
    for (DestinationType d : {inlineText, singleColumn, multiColumn}) {
        std::ostringstream narrow;
        foundation::core::io::uostringstream wide;
        writeValue(narrow, 1.5, PrintFormatShort, d, decision);
        writeValue(wide, 1.5, PrintFormatShort, d, decision);
        EXPECT_EQ(narrow.str(), "    1.5000");
        EXPECT_EQ(wide.str(), u"    1.5000");
    }
    // The destination decides the room for NaN: 5 places inline, and the 10 of the short double
    // field in a column.
    std::ostringstream nan5, nan10;
    writeValue(nan5, kNaN, PrintFormatShort, inlineText, decision);
    writeValue(nan10, kNaN, PrintFormatShort, singleColumn, decision);
    EXPECT_EQ(nan5.str(), "  NaN");
    EXPECT_EQ(nan10.str(), "       NaN");

    // Sets the integer field to 3 + 3 = 6 places, so -100 gets two blanks and 200 gets three.
    decision.digits = 3;
    std::ostringstream narrow;
    foundation::core::io::uostringstream wide;
    // The 8-bit kinds are character types, which a stream's own << would print as characters; here
    // they must come out as numbers.
    const std::int8_t i8 = -100;
    const std::uint8_t u8 = 200;
    writeValue(narrow, i8, PrintFormatShort, multiColumn, decision);
    writeValue(narrow, u8, PrintFormatShort, multiColumn, decision);
    writeValue(wide, i8, PrintFormatShort, multiColumn, decision);
    writeValue(wide, u8, PrintFormatShort, multiColumn, decision);
    EXPECT_EQ(narrow.str(), "  -100   200");
    EXPECT_EQ(wide.str(), u"  -100   200");
}

}  // namespace
