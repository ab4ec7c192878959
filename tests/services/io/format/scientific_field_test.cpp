#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/value_groups.hpp"

#include "services/io/format/scientific_field.hpp"

namespace {

namespace fast_detail = services::io::printf_detail;

std::string bySnprintf(int width, int precision, double x) {
    char text[512];
    std::snprintf(text, sizeof text, "%*.*e", width, precision, x);
    return text;
}

// writeScientificField of a column's known conversion.
int scientificField(char* out, int precision, double x, int pre) {
    switch (precision) {
        case 4:
            return fast_detail::writeScientificField<4>(out, x, pre);
        case 7:
            return fast_detail::writeScientificField<7>(out, x, pre);
        case 15:
            return fast_detail::writeScientificField<15>(out, x, pre);
        default:
            return -1;
    }
}

double parsed(const std::string& text) {
    return std::strtod(text.c_str(), nullptr);
}

// v, its `steps` neighbours on either side, and their negations.
void addNeighbours(std::vector<double>& values, double v, int steps) {
    double up = v;
    double down = v;
    for (int step = 0; step <= steps; ++step) {
        for (const double x : {up, down, -up, -down}) {
            values.push_back(x);
        }
        up = std::nextafter(up, HUGE_VAL);
        down = std::nextafter(down, 0.0);
    }
}

// For P decimals: the doubles nearest the halves between two texts at
// every decimal exponent a text can have (random digits, and the last
// digits before a roll-over to the next power), with four neighbours on
// either side; powers of ten with two; random values over the whole range
// and over everyday magnitudes; subnormals, the largest values, zeros, NaN
// and the infinities; and the same as single data.
std::vector<double> fieldValues(int precision) {
    std::vector<double> values = {0.0,
                                  -0.0,
                                  std::numeric_limits<double>::quiet_NaN(),
                                  std::numeric_limits<double>::infinity(),
                                  -std::numeric_limits<double>::infinity(),
                                  DBL_MAX,
                                  -DBL_MAX,
                                  DBL_MIN,
                                  DBL_TRUE_MIN,
                                  std::nextafter(DBL_MIN, 0.0)};
    std::mt19937_64 random(41 + static_cast<unsigned>(precision));
    const auto unit = static_cast<std::uint64_t>(std::pow(10.0, precision));
    std::uniform_int_distribution<std::uint64_t> digits(unit, 10 * unit - 1);
    for (int k = -310; k <= 310; ++k) {
        for (int i = 0; i < 4; ++i) {
            const std::uint64_t d = i == 0 ? 10 * unit - 1 : digits(random);
            // d + 1/2 units of the last digit, as the text "d5e<k - P - 1>".
            const std::string half =
                std::to_string(d) + "5e" + std::to_string(k - precision - 1);
            addNeighbours(values, parsed(half), 4);
        }
        addNeighbours(values, parsed("1e" + std::to_string(k)), 2);
    }
    std::uniform_real_distribution<double> mantissa(-1.0, 1.0);
    std::uniform_int_distribution<int> everyday(-30, 30);
    for (int i = 0; i < 20000; ++i) {
        const std::uint64_t bits = random();
        double x;
        std::memcpy(&x, &bits, sizeof x);
        values.push_back(x);
        values.push_back(mantissa(random) * std::pow(10.0, everyday(random)));
    }
    for (int i = 0; i < 2000; ++i) {
        const std::uint64_t bits = random() & ~(std::uint64_t(0x7FF) << 52);
        double x;
        std::memcpy(&x, &bits, sizeof x);
        values.push_back(x);
    }
    const std::size_t doubles = values.size();
    for (std::size_t i = 0; i < doubles; ++i) {
        values.push_back(static_cast<double>(static_cast<float>(values[i])));
    }
    return values;
}

// How far the exact |x| * 10^(P - exponent) lies from the nearest half, in
// units of the last digit, from printf's exact expansion of x.
double distanceFromHalf(double x, int precision) {
    char text[512];
    std::snprintf(text, sizeof text, "%.*e", precision + 40, std::fabs(x));
    // "d.ddd...": the digits after the first P + 1 are the fraction.
    const std::string fraction = "0." + std::string(text + precision + 2, 40);
    return std::fabs(std::strtod(fraction.c_str(), nullptr) - 0.5);
}

// The field of every exponent conversion of the formats: snprintf's text
// where it makes one, and made for every normal value in the magnitudes it
// takes, except, up to 7 decimals, products within half a unit of the
// double product's last place (2^-27 below 10^8) of a half.
TEST(ScientificField, TextsAreSnprintfs) {
    struct Column {
        int width;
        int precision;
        double least;
        double bound;
    };
    const Column columns[] = {{12, 4, 0x1p-59, 0x1p87},
                              {13, 4, 0x1p-59, 0x1p87},
                              {16, 7, 0x1p-49, 0x1p94},
                              {26, 15, 0x1p-13, 0x1p50}};
    char text[256];
    for (const Column& c : columns) {
        const int pre = fast_detail::scientificFieldPre(c.width, c.precision);
        ASSERT_EQ(pre, c.width - c.precision - 6);
        std::size_t made = 0;
        for (const double x : fieldValues(c.precision)) {
            const std::string expected = bySnprintf(c.width, c.precision, x);
            const int n = scientificField(text, c.precision, x, pre);
            const double a = std::fabs(x);
            const bool twoDigits = std::isfinite(x) && expected.find("e+1") == std::string::npos &&
                                   expected.find("e-1") == std::string::npos;
            const bool inReach = twoDigits && a >= c.least && a < c.bound;
            if (n < 0) {
                // Beside the cases it leaves, only a product near a half, up
                // to 7 decimals.
                EXPECT_TRUE(!inReach ||
                            (c.precision <= 7 && distanceFromHalf(x, c.precision) < 0x1p-26))
                    << expected;
                continue;
            }
            ASSERT_TRUE(a >= DBL_MIN && std::isfinite(x)) << expected;
            ++made;
            ASSERT_EQ(std::string(text, static_cast<std::size_t>(n)), expected)
                << c.width << "." << c.precision << " " << x;
        }
        EXPECT_GT(made, 15000u) << c.width << "." << c.precision;
    }
}

// The field declines what it does not make: zeros, subnormals, NaN, the
// infinities, three-digit exponents and, up to 7 decimals, exact ties
// (which the exact digits of 15 decimals round to even).
TEST(ScientificField, DeclinesWhatItLeaves) {
    char text[256];
    for (const double x : {0.0, -0.0, DBL_TRUE_MIN, -std::nextafter(DBL_MIN, 0.0),
                           std::numeric_limits<double>::quiet_NaN(), HUGE_VAL, -HUGE_VAL, 1e100,
                           -9.99999999999999999e99, 1e-100, DBL_MAX}) {
        for (const int p : {4, 7, 15}) {
            EXPECT_EQ(scientificField(text, p, x, 1), -1) << p << " " << x;
        }
    }
    for (const double tie : {12344.5, 12345.5, -99999.5, -1234550.0}) {
        EXPECT_EQ(scientificField(text, 4, tie, 1), -1) << tie;
    }
    EXPECT_EQ(scientificField(text, 7, 123456785.0, 1), -1);
    for (const double tie : {1000000000000000.5, -1000000000000001.5, 1125899906842623.5}) {
        const int n = scientificField(text, 15, tie, 5);
        ASSERT_GE(n, 0) << tie;
        EXPECT_EQ(std::string(text, static_cast<std::size_t>(n)), bySnprintf(26, 15, tie));
    }
}

// writeScientificFields' texts of 15 decimals for two and three values at
// once, in every field width of the formats: each value of the hard cases
// at every place of a group among everyday values; the group is made
// exactly when every value lies within 2^-12 <= |x| < 2^50, and then it
// is the fields' texts one after another.
TEST(ScientificField, GroupsAreTheFieldsTexts) {
    const std::vector<double> values = fieldValues(15);
    std::mt19937_64 random(61);
    std::uniform_real_distribution<double> everyday(-999.0, 999.0);
    const auto inReach = [](double x) {
        const double a = std::fabs(x);
        return a >= 0x1p-12 && a < 0x1p50;
    };
    char text[256];
    for (const int width : {22, 26, 27}) {
        const int pre = fast_detail::scientificFieldPre(width, 15);
        testsupport::eachValueInGroups(
            values, random, everyday, [&](std::size_t i, const auto& group) {
                const int n = fast_detail::writeScientificFields<15>(text, group, pre);
                std::string expected;
                bool reach = true;
                for (const double x : group) {
                    expected += bySnprintf(width, 15, x);
                    reach = reach && inReach(x);
                }
                ASSERT_EQ(n >= 0, reach) << values[i] << " at " << i % std::size(group);
                if (n >= 0) {
                    ASSERT_EQ(std::string(text, static_cast<std::size_t>(n)), expected)
                        << width << " " << values[i];
                }
            });
    }
}

// The binades' decade starts are the least doubles not below their powers
// of ten: in printf's exact expansion each has the decimal exponent j, the
// double below it j - 1.
TEST(ScientificField, DecadeStartsAreExact) {
    const auto decimalExponent = [](double x) {
        char text[512];
        std::snprintf(text, sizeof text, "%.60e", x);
        return std::atoi(std::strchr(text, 'e') + 1);
    };
    for (int j = -4; j <= 22; ++j) {
        const double start =
            std::bit_cast<double>(fast_detail::scientific_detail::decadeStartBits(j));
        EXPECT_EQ(decimalExponent(start), j);
        EXPECT_EQ(decimalExponent(std::nextafter(start, 0.0)), j - 1);
    }
}

// Where a binade's exponent fields change scale: the least double whose
// 16 digits round to the next power of ten, as printf rounds them, the
// double below it still of the lower decade; in every binade that holds
// such a double, and in no other.
TEST(ScientificField, ScalesChangeWhereDigitsRoundUp) {
    const auto decimalExponent = [](double x) {
        char text[64];
        std::snprintf(text, sizeof text, "%.15e", x);
        return std::atoi(std::strchr(text, 'e') + 1);
    };
    namespace detail = fast_detail::scientific_detail;
    int changes = 0;
    for (int i = 0; i < detail::kExactBinadeCount<15>; ++i) {
        const double first = std::ldexp(1.0, detail::kFirstExactBinade + i);
        const double next = 2 * first;
        const double start =
            std::bit_cast<double>(detail::kScientificBinades<15>.entries[i].roundingBits);
        if (start >= next) {
            EXPECT_EQ(decimalExponent(std::nextafter(next, 0.0)), decimalExponent(first)) << first;
            continue;
        }
        ++changes;
        ASSERT_GT(start, first);
        EXPECT_EQ(decimalExponent(start), decimalExponent(first) + 1) << start;
        EXPECT_EQ(decimalExponent(std::nextafter(start, 0.0)), decimalExponent(first)) << start;
    }
    // 10^-3 to 10^15 but 1, which starts its binade.
    EXPECT_EQ(changes, 18);
}

#if defined(__SSE2__)
// The digit characters of every four-digit half in either place of either
// lane.
TEST(ScientificField, DigitCharsAreTheDigits) {
    for (std::uint32_t half = 0; half < 10000; ++half) {
        for (const std::uint32_t other : {0u, 1u, 4999u, 9999u}) {
            const std::uint32_t a = half * 10000 + other;
            const std::uint32_t b = other * 10000 + half;
            const __m128i chars = fast_detail::laneDigitChars(
                _mm_set_epi64x(static_cast<long long>(b), static_cast<long long>(a)));
            char made[17] = {};
            _mm_storeu_si128(reinterpret_cast<__m128i*>(made), chars);
            char expected[17];
            std::snprintf(expected, sizeof expected, "%08u%08u", a, b);
            ASSERT_EQ(std::string(made, 16), expected);
        }
    }
}
#endif

}  // namespace
