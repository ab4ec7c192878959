#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/value_groups.hpp"

#include "services/io/format/engineering_field.hpp"
#include "services/io/format/value_writers.hpp"

namespace {

using namespace services::io;
namespace fast_detail = services::io::printf_detail;

// printf's text of x's engineering field (the split's mantissa, exponent,
// width and precision).
template <class T>
std::string printfText(const T& x, bool isLong) {
    const PrintFormat f = isLong ? PrintFormatLongEng : PrintFormatShortEng;
    const WriteValue writer{f, multiColumn, FormatTypeAndScale{}, 1.0, false};
    const EngineeringField<T> field = engField(x, isLong, false, writer);
    const std::string format = "%" + std::to_string(field.width) + "." +
                               std::to_string(field.precision) +
                               (field.negativeExponent ? "fe-%03d" : "fe+%03d");
    char text[128];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    std::snprintf(text, sizeof text, format.c_str(), static_cast<double>(field.mantissa),
                  field.magnitude);
#pragma GCC diagnostic pop
    return text;
}

template <class T, bool kLong>
int fieldOf(char* out, T x) {
    return writeEngineeringField<T, kLong>(out, x);
}

// Every value the loop takes gets printf's text; the count it declines.
template <class T, bool kLong>
std::size_t expectPrintfsTexts(const std::vector<T>& xs) {
    std::size_t declined = 0;
    char out[256];
    for (const T x : xs) {
        std::memset(out, '#', sizeof out);
        const int n = fieldOf<T, kLong>(out, x);
        if (n < 0) {
            ++declined;
            continue;
        }
        EXPECT_EQ(std::string(out, static_cast<std::size_t>(n)), printfText(x, kLong))
            << x << (kLong ? " longEng" : " shortEng");
    }
    return declined;
}

// x and its neighbours up to `ulps` steps on either side, of both signs.
template <class T>
void addUlps(std::vector<T>& xs, T x, int ulps) {
    T up = x;
    T down = x;
    for (int i = 0; i <= ulps; ++i) {
        xs.push_back(up);
        xs.push_back(-down);
        up = std::nextafter(up, std::numeric_limits<T>::infinity());
        down = std::nextafter(down, T(0));
    }
}

// The hard cases of the form: halves of the last decimal at every whole
// digit count (±4 ulps), the roll-overs into one more digit and into the
// next group of three, powers of ten (±2 ulps), at every exponent of the
// type; subnormals, ±0, NaN, the infinities and the extremes.
template <class T>
std::vector<T> hardValues(int decimals) {
    std::vector<T> xs;
    const int lowest = std::numeric_limits<T>::min_exponent10 - 8;
    const int highest = std::numeric_limits<T>::max_exponent10;
    std::mt19937_64 random(41);
    for (int e = lowest; e <= highest; e += 3) {
        const double scale = std::pow(10.0, e);
        for (const double whole : {1.0, 10.0, 100.0}) {
            const int p =
                decimals < 0 ? -decimals - 1 - static_cast<int>(std::log10(whole)) : decimals;
            const double unit = std::pow(10.0, -p);
            std::uniform_int_distribution<std::int64_t> steps(
                0, static_cast<std::int64_t>(9 * whole / unit) - 1);
            for (int i = 0; i < 3; ++i) {
                const double half = whole + (static_cast<double>(steps(random)) + 0.5) * unit;
                addUlps(xs, static_cast<T>(half * scale), 4);
            }
            // 9.99995, 99.99995, 999.99995 and the like.
            addUlps(xs, static_cast<T>((10 * whole - 0.5 * unit) * scale), 4);
        }
        addUlps(xs, static_cast<T>(999.999 * scale), 2);
        addUlps(xs, static_cast<T>(scale), 2);
        addUlps(xs, static_cast<T>(10 * scale), 2);
        addUlps(xs, static_cast<T>(100 * scale), 2);
    }
    for (int i = 1; i < 4000; i += 7) {
        xs.push_back(std::numeric_limits<T>::denorm_min() * static_cast<T>(i));
        xs.push_back(-std::numeric_limits<T>::min() / static_cast<T>(i));
    }
    for (const T x : {T(0), -T(0), std::numeric_limits<T>::quiet_NaN(),
                      std::numeric_limits<T>::infinity(), -std::numeric_limits<T>::infinity(),
                      std::numeric_limits<T>::max(), std::numeric_limits<T>::lowest()}) {
        xs.push_back(x);
    }
    return xs;
}

// Random values over the whole range: bit patterns, and magnitudes of
// every exponent.
template <class T>
std::vector<T> randomValues() {
    std::vector<T> xs;
    std::mt19937_64 random(43);
    for (int i = 0; i < 40000; ++i) {
        const std::uint64_t bits = random();
        T x;
        std::memcpy(&x, &bits, sizeof x);
        xs.push_back(x);
    }
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::uniform_int_distribution<int> exponent(std::numeric_limits<T>::min_exponent10 - 6,
                                                std::numeric_limits<T>::max_exponent10 - 1);
    for (int i = 0; i < 40000; ++i) {
        xs.push_back(static_cast<T>(unit(random) * std::pow(10.0, exponent(random))));
    }
    return xs;
}

template <class T, bool kLong>
void expectEveryValueIsPrintfs(int decimals) {
    expectPrintfsTexts<T, kLong>(hardValues<T>(decimals));
    expectPrintfsTexts<T, kLong>(randomValues<T>());
}

TEST(EngineeringField, TextsArePrintfs) {
    // shortEng: 4 decimals; longEng: 15 (double) or 7 (single) significant
    // digits.
    expectEveryValueIsPrintfs<double, false>(4);
    expectEveryValueIsPrintfs<float, false>(4);
    expectEveryValueIsPrintfs<double, true>(-15);
    expectEveryValueIsPrintfs<float, true>(-7);
}

// What the loop must leave to the general writer, and that it takes the
// usual values: mantissas of 1 to 999 at every exponent.
TEST(EngineeringField, DeclinesOnlyWhatItMust) {
    char out[256];
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // The last two round to 10.000... and 100.000...: one more digit.
    for (const double x : {0.0, -0.0, nan, inf, -inf, 999.9999, 999.99999,
                           std::nextafter(10.0, 0.0), -std::nextafter(100.0, 0.0)}) {
        EXPECT_LT((fieldOf<double, true>(out, x)), 0) << x;
    }
    for (const double x : {0.0, nan, -inf, 999.99995, -999.9991}) {
        EXPECT_LT((fieldOf<double, false>(out, x)), 0) << x;
    }
    std::vector<double> usual;
    std::vector<float> usualSingle;
    std::mt19937_64 random(47);
    std::uniform_real_distribution<double> mantissa(1.0, 999.0);
    for (int e = -300; e <= 300; e += 3) {
        for (int i = 0; i < 50; ++i) {
            const double x = mantissa(random) * std::pow(10.0, e);
            usual.push_back(i % 2 == 0 ? x : -x);
            if (e >= -30 && e <= 30) {
                usualSingle.push_back(static_cast<float>(usual.back()));
            }
        }
    }
    // Declined beside those: products too near a half for the quick
    // rounding of four decimals (about one in 2000).
    EXPECT_LT((expectPrintfsTexts<double, false>(usual)), usual.size() / 200);
    EXPECT_EQ((expectPrintfsTexts<double, true>(usual)), 0u);
    EXPECT_LT((expectPrintfsTexts<float, false>(usualSingle)), usualSingle.size() / 200);
    EXPECT_EQ((expectPrintfsTexts<float, true>(usualSingle)), 0u);
}

// writeLongEngineeringFields' texts for two and three doubles at once:
// each of the hard and random values at every place of a group among
// usual ones. A group is made exactly when every value is from 1 to below
// 999.999 in magnitude and the field makes it alone too, and then it is
// printf's texts one after another.
TEST(EngineeringField, GroupsArePrintfs) {
    // The hard values near the groups' range whole, a share of the others.
    std::vector<double> xs;
    std::size_t k = 0;
    for (const double x : hardValues<double>(-15)) {
        if ((std::fabs(x) > 0.5 && std::fabs(x) < 2000) || k++ % 16 == 0) {
            xs.push_back(x);
        }
    }
    const std::vector<double> others = randomValues<double>();
    for (std::size_t i = 0; i < others.size(); i += 16) {
        xs.push_back(others[i]);
    }
    std::mt19937_64 random(59);
    std::uniform_real_distribution<double> usual(-999.0, 999.0);
    for (int i = 0; i < 5000; ++i) {
        xs.push_back(usual(random));
    }
    char out[256];
    char one[256];
    testsupport::eachValueInGroups(xs, random, usual, [&](std::size_t i, const auto& group) {
        const int n = writeLongEngineeringFields(out, group);
        bool made = true;
        for (const double x : group) {
            const double a = std::fabs(x);
            made = made && a >= 1 && a < 999.999 && fieldOf<double, true>(one, x) >= 0;
        }
        ASSERT_EQ(n >= 0, made) << xs[i] << " at " << i % std::size(group);
        if (n >= 0) {
            std::string expected;
            for (const double x : group) {
                expected += printfText(x, true);
            }
            ASSERT_EQ(std::string(out, static_cast<std::size_t>(n)), expected) << xs[i];
        }
    });
}

// The field's length is the form's: 16 characters for shortEng, 25 for
// double and 16 for single longEng, whatever the sign and whole digits.
TEST(EngineeringField, WholeTexts) {
    const struct {
        double x;
        bool isLong;
        bool single;
        const char* text;
    } cases[] = {
        {12345.678, false, false, "    12.3457e+003"},
        {-0.00042, false, false, "  -420.0000e-006"},
        {1.0, false, false, "     1.0000e+000"},
        {-999.5, false, false, "  -999.5000e+000"},
        {12345.678, true, false, "    12.3456780000000e+003"},
        {-1.5e-6, true, false, "   -1.50000000000000e-006"},
        {-123.25, true, false, "   -123.250000000000e+000"},
        {12345.678, true, true, "   12.34568e+003"},
        {-0.007, true, true, "  -7.000000e-003"},
    };
    char out[256];
    for (const auto& c : cases) {
        const int n = c.single ? (c.isLong ? fieldOf<float, true>(out, static_cast<float>(c.x))
                                           : fieldOf<float, false>(out, static_cast<float>(c.x)))
                               : (c.isLong ? fieldOf<double, true>(out, c.x)
                                           : fieldOf<double, false>(out, c.x));
        ASSERT_GE(n, 0) << c.text;
        EXPECT_EQ(std::string(out, static_cast<std::size_t>(n)), c.text);
    }
}

// The exponent texts of the table, against printf.
TEST(EngineeringField, ExponentTexts) {
    for (int e = -330; e <= 330; e += 3) {
        char expected[16];
        std::snprintf(expected, sizeof expected, e < 0 ? "e-%03d" : "e+%03d", e < 0 ? -e : e);
        EXPECT_EQ(std::string(engineering_detail::exponentText(e), 5), expected) << e;
    }
}

// The SSE2 digit word: every four-digit group in every place among groups
// of every kind, and random values of every length.
TEST(EngineeringField, SixteenDigitsAreTheDigits) {
    const auto made = [](std::uint64_t v) {
        char text[17] = {};
        engineering_detail::storeSixteenDigits(text, v);
        return std::string(text, 16);
    };
    const auto expected = [](std::uint64_t v) {
        char text[32];
        std::snprintf(text, sizeof text, "%016llu", static_cast<unsigned long long>(v));
        return std::string(text);
    };
    for (std::uint64_t group = 0; group < 10000; ++group) {
        for (const std::uint64_t other : {0u, 1u, 5000u, 9999u}) {
            for (int place = 0; place < 4; ++place) {
                std::uint64_t v = 0;
                for (int k = 3; k >= 0; --k) {
                    v = v * 10000 + (k == place ? group : other);
                }
                ASSERT_EQ(made(v), expected(v)) << v;
            }
        }
    }
    std::mt19937_64 random(53);
    for (int i = 0; i < 20000; ++i) {
        const std::uint64_t v = random() % fast_detail::kPow10[1 + i % 16];
        ASSERT_EQ(made(v), expected(v)) << v;
    }
}

}  // namespace
