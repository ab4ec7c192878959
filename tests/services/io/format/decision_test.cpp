/*
 * Checks how an array and a print format lead to a format type, a scale exponent, a digit count, a
 * sign flag and a set of format and width functions. Most decisions run from one table of dense
 * arrays, whose rows build their array on demand and are compared field by field. Separate tests
 * cover single elements and sparse arrays. The rest exercise the steps beneath the decision:
 * folding elements into a largest magnitude, a sign and a fraction flag, then turning a magnitude
 * into digits and a logarithm.
 */
#include <complex>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "services/io/format/FormatTypeAndScale.hpp"
#include "support/arrays.hpp"

namespace {

using namespace services::io;
using testsupport::dense;
using testsupport::sparse;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Which pair of tables a decision chose, by name.
std::string tables(const FormatTypeAndScale& r) {
    std::string name;
    // Format and width functions must match as a set; a format from one table with a width from
    // another falls through to "?".
    if (r.realFormat == &getIntegerFormatString && r.realWidth == &getIntegerFieldWidth) {
        name = "integer";
    } else if (r.realFormat == &getWideIntegerFormatString &&
               r.realWidth == &getWideIntegerFieldWidth) {
        name = "wide";
    } else if (r.realFormat == &getSingleFormatString && r.realWidth == &getSingleFieldWidth) {
        name = "single";
    } else if (r.realFormat == &getDoubleFormatString && r.realWidth == &getDoubleFieldWidth) {
        name = "double";
    } else if (r.realFormat == &getComplexSingleRealFormatString &&
               r.imagFormat == &getComplexSingleImagFormatString &&
               r.realWidth == &getComplexSingleRealFieldWidth &&
               r.imagWidth == &getComplexSingleImagFieldWidth) {
        return "complex single";
    } else if (r.realFormat == &getComplexDoubleRealFormatString &&
               r.imagFormat == &getComplexDoubleImagFormatString &&
               r.realWidth == &getComplexDoubleRealFieldWidth &&
               r.imagWidth == &getComplexDoubleImagFieldWidth) {
        return "complex double";
    } else {
        return "?";
    }
    // The four real tables must leave both imaginary pointers null. A stray one adds a suffix that
    // no expected name has, so the comparison fails.
    return (r.imagFormat || r.imagWidth) ? name + "+imag?" : name;
}

// In the rows below, formatType 0 goes with the integer and wide tables, 1 with single and double,
// and 2 with the complex ones. Large whole numbers therefore carry type 1 although they have no
// fraction.
struct Expected {
    std::uint32_t formatType;
    std::int32_t scaleExponent;
    // Digits before the decimal point, continued below one: 12.5 gives 2, 0.5 gives 0, 0.05 gives
    // -1 and 0.005 gives -2.
    std::int32_t digits;
    bool hasNegative;
    std::string tables;
};

struct Case {
    const char* name;
    std::function<FormatTypeAndScale()> decide;
    Expected expected;
};

template <class T>
std::function<FormatTypeAndScale()> over(std::vector<T> values, PrintFormat f = PrintFormatShort) {
    // The values are captured by copy because the closure is stored in the table and runs long
    // after this call returns. The array is built anew on each run, and the local array_ptr keeps
    // it alive while the decision reads it through a raw pointer.
    return [values, f] {
        matrix::array_ptr a = dense(values);
        return DetermineFormatTypeAndScale()(matrix::array_cast<matrix::typed_array<T>>(a.get()),
                                             f);
    };
}

using cd = std::complex<double>;
using cf = std::complex<float>;

// The scale exponent is normally the power of ten of the largest finite magnitude: 123.456 gives
// 2. Short format drops it to 0 for real fractions such as 12.5, 0.005 and 123.456, but keeps -3
// for 0.0005 and 3 for 999.99996. Complex values get no such exemption in short format, while hex
// and rational give 0. Whole numbers move from integer to wide to double as the exponent grows: 2,
// 4 and 9 show the three. NaN and infinities add no magnitude, yet -Inf still sets the sign flag.
// Plus ignores the elements altogether.
const Case kCases[] = {
    {"empty", over<double>({}), {0, 0, 1, false, "integer"}},
    {"empty complex", over<cd>({}), {2, 0, 1, false, "complex double"}},
    {"all zero", over<double>({0, 0, -0.0}), {0, 0, 1, false, "integer"}},
    {"NaN and -Inf only", over<double>({kNaN, -kInf}), {0, 0, 1, true, "integer"}},
    {"Inf only", over<double>({kInf}), {0, 0, 1, false, "integer"}},
    {"whole 1 2 3", over<double>({1, 2, 3}), {0, 0, 1, false, "integer"}},
    {"fraction 1.5 2", over<double>({1.5, 2}), {1, 0, 1, false, "double"}},
    {"123.456 short: exempt", over<double>({123.456}), {1, 0, 3, false, "double"}},
    {"123.456 long", over<double>({123.456}, PrintFormatLong), {1, 2, 3, false, "double"}},
    {"123.456 shortG", over<double>({123.456}, PrintFormatShortG), {1, 2, 3, false, "double"}},
    {"123.456 bank", over<double>({123.456}, PrintFormatBank), {1, 2, 3, false, "double"}},
    {"123.456 debug", over<double>({123.456}, PrintFormatDebug), {1, 2, 3, false, "double"}},
    {"whole 100 200", over<double>({100, 200}), {0, 2, 3, false, "integer"}},
    {"whole 12345", over<double>({12345}), {0, 4, 5, false, "wide"}},
    {"whole 999999999", over<double>({999999999}), {0, 8, 9, false, "wide"}},
    {"whole 1e9", over<double>({1e9}), {1, 9, 10, false, "double"}},
    {"999.99996 lifted", over<double>({999.99996}), {1, 3, 3, false, "double"}},
    {"e=1: 12.5", over<double>({12.5}), {1, 0, 2, false, "double"}},
    {"e=-2: 0.005", over<double>({0.005}), {1, 0, -2, false, "double"}},
    {"0.05", over<double>({0.05}), {1, 0, -1, false, "double"}},
    {"e=-3: 0.0005", over<double>({0.0005}), {1, -3, -3, false, "double"}},
    {"hex -3.25", over<double>({-3.25}, PrintFormatHex), {1, 0, 1, true, "double"}},
    {"rational -3.25", over<double>({-3.25}, PrintFormatRational), {1, 0, 1, true, "double"}},
    {"int16 hex", over<std::int16_t>({5, -7}, PrintFormatHex), {1, 0, 1, true, "double"}},
    {"int16 rational", over<std::int16_t>({5}, PrintFormatRational), {1, 0, 1, false, "double"}},
    {"plus reads nothing",
     over<double>({-5.5, kNaN}, PrintFormatPlus),
     {0, 1, 1, false, "integer"}},
    {"plus complex", over<cd>({{-1, 2}}, PrintFormatPlus), {0, 1, 1, false, "integer"}},
    {"int8 -128", over<std::int8_t>({-128, 5}), {0, 2, 3, true, "integer"}},
    {"uint8 255", over<std::uint8_t>({255, 0}), {0, 2, 3, false, "integer"}},
    {"int16 -32768", over<std::int16_t>({-32768}), {0, 4, 5, true, "wide"}},
    {"uint16 65535", over<std::uint16_t>({65535}), {0, 4, 5, false, "wide"}},
    {"int32 min",
     over<std::int32_t>({std::numeric_limits<std::int32_t>::min()}),
     {1, 9, 10, true, "double"}},
    {"uint32 7", over<std::uint32_t>({7}), {0, 0, 1, false, "integer"}},
    {"int64 min",
     over<std::int64_t>({std::numeric_limits<std::int64_t>::min()}),
     {1, 18, 19, true, "double"}},
    {"uint64 max",
     over<std::uint64_t>({std::numeric_limits<std::uint64_t>::max()}),
     {1, 19, 20, false, "double"}},
    {"logical", over<bool>({true, false}), {0, 0, 1, false, "integer"}},
    {"logical hex", over<bool>({true}, PrintFormatHex), {1, 0, 1, false, "double"}},
    {"logical rational", over<bool>({true}, PrintFormatRational), {1, 0, 1, false, "double"}},
    {"single 123.5 short", over<float>({123.5f}), {1, 0, 3, false, "single"}},
    {"single 123.5 long", over<float>({123.5f}, PrintFormatLong), {1, 2, 3, false, "single"}},
    {"single whole 1000", over<float>({1000}), {0, 3, 4, false, "wide"}},
    {"single 8388608", over<float>({8388608.0f}), {0, 6, 7, false, "wide"}},
    {"complex 3+4i", over<cd>({{3, 4}}), {2, 0, 1, false, "complex double"}},
    {"complex 100+1i: no exemption", over<cd>({{100.5, 1}}), {2, 2, 3, false, "complex double"}},
    {"complex hex", over<cd>({{100, 1}}, PrintFormatHex), {2, 0, 3, false, "complex double"}},
    {"complex rational",
     over<cd>({{1e5, 1}}, PrintFormatRational),
     {2, 0, 6, false, "complex double"}},
    {"complex NaN part counts 0", over<cd>({{kNaN, -2}}), {2, 0, 1, true, "complex double"}},
    {"complex single", over<cf>({{1.5f, -0.5f}}), {2, 0, 1, true, "complex single"}},
    {"complex int8",
     over<std::complex<std::int8_t>>({{-128, 3}}),
     {2, 2, 3, true, "complex double"}},
    {"complex uint64",
     over<std::complex<std::uint64_t>>({{1, 12345}}),
     {2, 4, 5, false, "complex double"}},
    {"-0.5 negative and fraction", over<double>({-0.5}), {1, 0, 0, true, "double"}},
    {"-0 not negative", over<double>({-0.0}), {0, 0, 1, false, "integer"}},
    {"1e300 whole", over<double>({3, 1e300}), {1, 300, 301, false, "double"}},
    {"NaN and -Inf beside 2.5", over<double>({1, 2.5, kNaN, -kInf}), {1, 0, 1, true, "double"}},
    {"Inf, -0 and a larger value after a fraction",
     over<double>({0.5, kInf, 12.25, -0.0, kNaN}),
     {1, 0, 2, false, "double"}},
    {"format 0: general path",
     over<double>({123.456}, static_cast<PrintFormat>(0)),
     {1, 2, 3, false, "double"}},
};

TEST(FormatDecision, TableOfArrays) {
    for (const Case& c : kCases) {
        // Names the failing row, since the checks below are shared by the whole table.
        SCOPED_TRACE(c.name);
        const FormatTypeAndScale r = c.decide();
        EXPECT_EQ(r.formatType, c.expected.formatType);
        EXPECT_EQ(r.scaleExponent, c.expected.scaleExponent);
        EXPECT_EQ(r.digits, c.expected.digits);
        EXPECT_EQ(r.hasNegative, c.expected.hasNegative);
        EXPECT_EQ(tables(r), c.expected.tables);
    }
}

TEST(FormatDecision, OneDenseElementByIndex) {
    matrix::array_ptr a = dense<double>({1.5, 12345, -2});
    const auto* v = matrix::array_cast<matrix::typed_array<double>>(a.get());
    // The index counts from zero and picks 12345 alone. Reading the neighbours as well would bring
    // in the fraction of 1.5 and the sign of -2.
    const FormatTypeAndScale r = DetermineFormatTypeAndScale()(v, PrintFormatShort, 1);
    EXPECT_EQ(r.formatType, 0u);
    EXPECT_EQ(r.scaleExponent, 4);
    EXPECT_FALSE(r.hasNegative);
}

TEST(FormatDecision, SparseStoredValuesAndOneElement) {
    using testsupport::Stored;
    // Entries are row, column, value, and linear indices run down the columns: with three rows, 4
    // sits at index 1 and -1.25 at 0 + 1 * 3 = 3. The whole-array decision takes its digit count
    // from 4 but its fraction and sign from -1.25.
    matrix::array_ptr a = sparse<double>(3, 2, {{1, 0, 4}, {0, 1, -1.25}});
    const auto* v = matrix::array_cast<matrix::typed_sparse_matrix<double>>(a.get());
    const FormatTypeAndScale all = DetermineFormatTypeAndScale()(v, PrintFormatShort);
    EXPECT_EQ(all.formatType, 1u);
    EXPECT_EQ(all.digits, 1);
    EXPECT_TRUE(all.hasNegative);
    // Index 0 is not stored: an all-zero run.
    const FormatTypeAndScale zero = DetermineFormatTypeAndScale()(v, PrintFormatShort, 0);
    EXPECT_EQ(zero.formatType, 0u);
    EXPECT_EQ(zero.scaleExponent, 0);
    EXPECT_EQ(zero.digits, 1);
    EXPECT_EQ(tables(zero), "integer");
    // Index 3 finds the stored -1.25, so the lookup must use the linear position, not the position
    // among stored entries, of which there are just two.
    const FormatTypeAndScale stored = DetermineFormatTypeAndScale()(v, PrintFormatShort, 3);
    EXPECT_EQ(stored.formatType, 1u);
    EXPECT_TRUE(stored.hasNegative);
}

TEST(FormatDecision, SparseKindsUseTheirTables) {
    matrix::array_ptr s = sparse<float>(2, 1, {{0, 0, 2.5f}});
    EXPECT_EQ(
        tables(DetermineFormatTypeAndScale()(
            matrix::array_cast<matrix::typed_sparse_matrix<float>>(s.get()), PrintFormatLong)),
        "single");
    matrix::array_ptr c = sparse<std::complex<float>>(1, 1, {{0, 0, {1, 2}}});
    EXPECT_EQ(tables(DetermineFormatTypeAndScale()(
                  matrix::array_cast<matrix::typed_sparse_matrix<std::complex<float>>>(c.get()),
                  PrintFormatShort)),
              "complex single");
    // The stored true and the implicit zeros are both whole, so a sparse logical array gets the
    // integer table.
    matrix::array_ptr l = sparse<bool>(2, 2, {{1, 1, true}});
    const FormatTypeAndScale r = DetermineFormatTypeAndScale()(
        matrix::array_cast<matrix::typed_sparse_matrix<bool>>(l.get()), PrintFormatShort);
    EXPECT_EQ(r.formatType, 0u);
    EXPECT_EQ(r.digits, 1);
    EXPECT_EQ(tables(r), "integer");
}

TEST(ElementStatistics, FoldsByKind) {
    ElementStatistics<std::int8_t> i8;
    updateElementStatistics<std::int8_t>(i8, -128);
    updateElementStatistics<std::int8_t>(i8, 5);
    // The magnitude of -128 does not fit in a signed 8-bit value, so the maximum must be held in a
    // wider or unsigned type.
    EXPECT_EQ(i8.maxAbs, 128);
    EXPECT_TRUE(i8.hasNegative);
    EXPECT_EQ(i8.type, 0u);

    // Floats just below 2^23 = 8388608 are spaced 0.5 apart, so 8388607.5 is the last one with a
    // fraction. From 2^23 on every finite float is whole, and the second value must give type 0.
    const std::vector<float> f = {8388607.5f};
    EXPECT_EQ((foldElementStatistics<float>(f.begin(), f.end()).type), 1u);
    const std::vector<float> g = {8388608.0f};
    EXPECT_EQ((foldElementStatistics<float>(g.begin(), g.end()).type), 0u);

    const std::vector<double> none;
    const ElementStatistics<double> e = foldElementStatistics<double>(none.begin(), none.end());
    EXPECT_FALSE(e.hasNegative);
    EXPECT_EQ(e.type, 0u);
    EXPECT_EQ(e.maxAbs, 0.0);
}

TEST(ElementStatistics, NumericFunctionsByKind) {
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    constexpr double kInf = std::numeric_limits<double>::infinity();
    EXPECT_TRUE(isNaN(kNaN));
    EXPECT_TRUE(isNaN(-kNaN));
    EXPECT_TRUE(isNaN(std::numeric_limits<float>::quiet_NaN()));
    EXPECT_FALSE(isNaN(kInf));
    EXPECT_FALSE(isNaN(-0.0f));
    // A subnormal has a nonzero fraction field like a NaN, and infinity has the same all-ones
    // exponent. Testing either field alone would misjudge one of them.
    EXPECT_FALSE(isNaN(std::numeric_limits<double>::denorm_min()));
    EXPECT_FALSE(isNaN(std::int8_t{-128}));
    EXPECT_FALSE(isNaN(std::numeric_limits<std::uint64_t>::max()));
    EXPECT_FALSE(isNaN(true));
    // A NaN is neither finite nor counted.
    EXPECT_FALSE(isFinite(kNaN));
    // NaN comes first so that a maximum seeded with it would be caught: comparisons with NaN are
    // false, and -2 could then never replace it. It must not count as a fraction either.
    const std::vector<double> withNaN = {kNaN, -2.0};
    const ElementStatistics<double> s =
        foldElementStatistics<double>(withNaN.begin(), withNaN.end());
    EXPECT_EQ(s.maxAbs, 2.0);
    EXPECT_EQ(s.type, 0u);
}

TEST(ElementStatistics, SparseDensifyingAndStoredFoldsAgree) {
    matrix::array_ptr a = sparse<double>(2, 2, {{0, 0, 4}, {1, 1, -1}});
    const auto* v = matrix::array_cast<matrix::typed_sparse_matrix<double>>(a.get());
    // The first range visits all four positions, giving 4, 0, 0 and -1; the second visits only 4
    // and -1. Both must agree because a zero is whole, not negative and never raises the maximum.
    for (const ElementStatistics<double>& s :
         {foldElementStatistics<double>(v->begin(), v->end()),
          foldElementStatistics<double>(v->storedBegin(), v->storedEnd())}) {
        EXPECT_TRUE(s.hasNegative);
        EXPECT_EQ(s.type, 0u);
        EXPECT_EQ(s.maxAbs, 4.0);
    }
}

TEST(DigitCount, MagnitudesOfEveryInstance) {
    // Zero has no logarithm, so it is given one digit and logarithm 0.
    EXPECT_EQ(digitCountAndExponent(0.0).digits, 1);
    EXPECT_EQ(digitCountAndExponent(0.0).logarithm, 0.0);
    EXPECT_EQ(digitCountAndExponent(9.5).digits, 1);
    EXPECT_NEAR(digitCountAndExponent(9.5).logarithm, 0.97772, 1e-5);
    EXPECT_EQ(digitCountAndExponent(999.9).digits, 3);
    // The digit count comes from the value itself, but the logarithm is taken after adding 5e-5,
    // half a unit in the fourth decimal. This is how 999.99996 in the table above has 3 digits yet
    // scale exponent 3: the sum is 1000.00001.
    EXPECT_DOUBLE_EQ(digitCountAndExponent(999.9).logarithm, std::log10(999.90005));
    // The count is floor(log10) + 1, here -3 + 1 = -2. The logarithm must be exactly that of 1e-3;
    // adding 5e-5 to so small a value would move it to about -2.98.
    EXPECT_EQ(digitCountAndExponent(1e-3).digits, -2);
    EXPECT_DOUBLE_EQ(digitCountAndExponent(1e-3).logarithm, -3.0);
    EXPECT_EQ(digitCountAndExponent(std::numeric_limits<std::uint64_t>::max()).digits, 20);
    EXPECT_NEAR(digitCountAndExponent(std::numeric_limits<std::uint64_t>::max()).logarithm, 19.266,
                1e-3);
    EXPECT_EQ(digitCountAndExponent<std::uint16_t>(999).digits, 3);
    EXPECT_NEAR(digitCountAndExponent<std::uint16_t>(999).logarithm, 2.99957, 1e-5);
    // The tolerance is tight enough to show that integers get the 5e-5 as well: log10(1000.00005)
    // is about 3.00000002, and a plain 3 would fail.
    EXPECT_NEAR(digitCountAndExponent<std::uint16_t>(1000).logarithm, 3.00000002, 1e-8);
    EXPECT_EQ(digitCountAndExponent<std::uint8_t>(1).digits, 1);
}

}  // namespace
