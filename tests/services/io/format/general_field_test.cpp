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

#include "services/io/format/general_field.hpp"

namespace {

namespace fast_detail = services::io::printf_detail;

std::string printfG(int width, int precision, double x) {
    char text[512];
    std::snprintf(text, sizeof text, "%*.*g", width, precision, x);
    return text;
}

// Whether the decimals of |x| after its first P significant digits lie
// within a few ten-thousandths of a half (the exact decimal expansion
// tells: glibc prints it).
bool nearHalfOfTheLastDigit(double x, int precision) {
    char text[64];
    std::snprintf(text, sizeof text, "%.39e", std::fabs(x));
    std::string digits = std::string(1, text[0]) + std::string(text + 2, 39);
    const int next = std::stoi(digits.substr(static_cast<std::size_t>(precision), 4));
    return next >= 4997 && next <= 5002;
}

int generalField(char* out, int precision, double x, int width) {
    int n = -2;
    fast_detail::withGeneralFieldPrecision(precision, [&](auto p) {
        n = fast_detail::writeGeneralField<decltype(p)::value>(out, x, width);
    });
    return n;
}

// x and its `steps` neighbours on each side, and their negations.
void addAround(std::vector<double>& values, double x, int steps) {
    double up = x;
    double down = x;
    for (int step = 0; step <= steps; ++step) {
        for (const double v : {up, down, -up, -down}) {
            values.push_back(v);
        }
        up = std::nextafter(up, HUGE_VAL);
        down = std::nextafter(down, 0.0);
    }
}

// Values for P significant digits: random doubles over the whole range and
// around the fixed style's exponents, the half units of the P-th digit at
// every exponent and at the quick rounding's margin from them, the style's
// edges (10^P and 10^-4, with roundings that carry into them), powers of
// ten, subnormals and the special values.
std::vector<double> generalValues(int precision) {
    std::vector<double> values = {0.0,     -0.0,     DBL_MIN, -DBL_MIN, DBL_TRUE_MIN,
                                  DBL_MAX, -DBL_MAX, 1.0,     -1.0,     0.5};
    for (const double v : {std::numeric_limits<double>::quiet_NaN(),
                           std::numeric_limits<double>::infinity(),
                           -std::numeric_limits<double>::infinity()}) {
        values.push_back(v);
    }
    std::mt19937_64 random(41 + static_cast<unsigned>(precision));
    for (int i = 0; i < 20000; ++i) {
        std::uint64_t bits = random();
        double x;
        std::memcpy(&x, &bits, sizeof x);
        values.push_back(x);
    }
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::uniform_int_distribution<int> exponent(-7, precision + 2);
    for (int i = 0; i < 20000; ++i) {
        values.push_back(unit(random) * std::pow(10.0, exponent(random)));
    }
    const double top = std::pow(10.0, precision);
    std::uniform_int_distribution<std::uint64_t> digits(static_cast<std::uint64_t>(top / 10),
                                                         static_cast<std::uint64_t>(top) - 1);
    for (int x = -6; x <= precision + 1; ++x) {
        // a = (d + f) * 10^(x - precision + 1) for P digits d.
        const int s = precision - 1 - x;
        const auto at = [&](double d) {
            return s >= 0 ? d / std::pow(10.0, s) : d * std::pow(10.0, -s);
        };
        for (int i = 0; i < 60; ++i) {
            const double d = static_cast<double>(digits(random));
            addAround(values, at(d + 0.5), 4);
            addAround(values, at(d + 0.5 - 0x1p-12), 2);
            addAround(values, at(d + 0.5 + 0x1p-12), 2);
        }
        // The largest P digits, rounding into the next decade or not.
        addAround(values, at(top - 0.5), 4);
        addAround(values, at(top - 1), 2);
        // Digits ending in eight 9s and a half: the rounding carries out of
        // the last eight into those before them.
        if (precision > 8) {
            for (int i = 0; i < 20; ++i) {
                const double d = std::floor(static_cast<double>(digits(random)) / 1e8);
                addAround(values, at(d * 1e8 + 99999999.5), 4);
            }
        }
    }
    for (const double v : {1e-4, 1e-5, 0.99995e-4, 0.999995e-4, 0.99999995e-4}) {
        addAround(values, v, 4);
    }
    // Exact halves of the last digit: odd multiples of 2^-t with t decimals
    // in the decade [10^e, 10^(e + 1)) have P + 1 significant digits for
    // t = P - e, the last a 5.
    std::size_t ties = 0;
    for (int e = -4; e < precision && e <= 6; ++e) {
        const int t = precision - e;
        std::uniform_real_distribution<double> decade(std::pow(10.0, e), std::pow(10.0, e + 1));
        for (int i = 0; i < 100; ++i) {
            const double j = std::floor(std::ldexp(decade(random), t) / 2) * 2 + 1;
            const double x = std::ldexp(j, -t);
            char exact[128];
            std::snprintf(exact, sizeof exact, "%.60e", x);
            const std::string digits(exact);
            const auto five = static_cast<std::size_t>(precision) + 1;  // after "d."
            if (j < 0x1p53 && digits[five] == '5' &&
                digits.find_first_not_of('0', five + 1) == digits.find('e')) {
                values.push_back(x);
                values.push_back(-x);
                ++ties;
            }
        }
    }
    EXPECT_GT(ties, 500u);
    for (const double tie : {1024.000244140625, 1024.000732421875}) {
        values.push_back(tie);
    }
    for (int k = -323; k <= 308; ++k) {
        addAround(values, std::pow(10.0, k), 2);
    }
    for (int i = 0; i < 2000; ++i) {
        std::uint64_t bits = random() & ~(std::uint64_t(0x7FF) << 52);
        double x;
        std::memcpy(&x, &bits, sizeof x);
        values.push_back(x);
    }
    // Single data, as a column of them reaches the field.
    const std::size_t doubles = values.size();
    for (std::size_t i = 0; i < doubles; i += 3) {
        values.push_back(static_cast<double>(static_cast<float>(values[i])));
    }
    return values;
}

// The general field of every precision it is compiled for, in the fields
// of the G forms and in a narrower and a wider one: snprintf's text where
// it makes one, and made for every value whose text takes the fixed style
// except those below its table's least binary exponent and, up to 7
// digits, a value too near a half unit of its last digit.
TEST(GeneralField, TextsAreSnprintfs) {
    struct Column {
        int precision;
        std::vector<int> widths;
    };
    const Column columns[] = {{5, {13, 12, 11, 0, 30}}, {7, {16, 14, 13, 0, 30}},
                              {15, {26, 27, 22, 0, 40}}};
    char text[256];
    for (const Column& c : columns) {
        const std::vector<double> values = generalValues(c.precision);
        for (const int width : c.widths) {
            std::size_t made = 0;
            for (const double x : values) {
                const int n = generalField(text, c.precision, x, width);
                const std::string expected = printfG(width, c.precision, x);
                const bool inReach = std::isfinite(x) && x != 0 &&
                                     expected.find('e') == std::string::npos;
                if (n < 0) {
                    ASSERT_EQ(n, -1);
                    const double least = c.precision <= 7 ? 0x1p-16 : 0x1p-12;
                    ASSERT_TRUE(!inReach || std::fabs(x) < least ||
                                (c.precision <= 7 && nearHalfOfTheLastDigit(x, c.precision)))
                        << c.precision << " " << width << " " << x;
                    continue;
                }
                ASSERT_TRUE(inReach) << c.precision << " " << width << " " << x;
                ++made;
                ASSERT_EQ(std::string(text, static_cast<std::size_t>(n)), expected)
                    << c.precision << " " << width << " " << x;
            }
            EXPECT_GT(made, values.size() / 5) << c.precision;
        }
    }
}

// Whether writeGeneral15Fields takes x: 2^-12 <= |x| < 2^20, and the
// rounding of its 15 digits neither carries out of the last eight (the
// rounded ones are zeros, the truncated ones not) nor meets an exact half
// (the exact digits after the fifteenth are a 5 and zeros), as printf's
// digits tell.
bool groupTakes(double x) {
    const double a = std::fabs(x);
    if (!(a >= 0x1p-12 && a < 0x1p20)) {
        return false;
    }
    char text[128];
    std::snprintf(text, sizeof text, "%.14e", a);
    const std::string rounded = std::string(1, text[0]) + std::string(text + 2, 14);
    std::snprintf(text, sizeof text, "%.70e", a);
    const std::string exact = std::string(1, text[0]) + std::string(text + 2, 70);
    const bool carry = rounded.substr(7) == "00000000" && exact.substr(7, 8) != "00000000";
    const bool tie = exact[15] == '5' && exact.find_first_not_of('0', 16) == std::string::npos;
    return !carry && !tie;
}

// writeGeneral15Fields' texts for two and three values at once, in the
// widths it takes: each value of the hard cases at every place of a group
// among everyday values; the group is made exactly when groupTakes every
// value, and then it is the fields' texts one after another.
TEST(GeneralField, GroupsAreTheFieldsTexts) {
    const std::vector<double> values = generalValues(15);
    std::vector<bool> takes;
    for (const double x : values) {
        takes.push_back(groupTakes(x));
    }
    std::mt19937_64 random(67);
    std::uniform_real_distribution<double> everyday(-999.0, 999.0);
    char text[256];
    std::size_t made = 0;
    for (const int width : {21, 26, 27, 32}) {
        EXPECT_TRUE(fast_detail::fitsGeneral15Fields(width));
        testsupport::eachValueInGroups(
            values, random, everyday, [&](std::size_t i, const auto& group) {
                const int n = fast_detail::writeGeneral15Fields(text, group, width);
                std::string expected;
                bool take = true;
                for (const double x : group) {
                    expected += printfG(width, 15, x);
                    take = take && (x == values[i] ? takes[i] : groupTakes(x));
                }
                ASSERT_EQ(n >= 0, take)
                    << width << " " << values[i] << " at " << i % std::size(group);
                if (n >= 0) {
                    ++made;
                    ASSERT_EQ(std::string(text, static_cast<std::size_t>(n)), expected)
                        << width << " " << values[i];
                }
            });
    }
    EXPECT_GT(made, values.size() / 2);
    for (const int width : {20, 33}) {
        EXPECT_FALSE(fast_detail::fitsGeneral15Fields(width));
    }
}

// Five digits in the fields the table's path takes (8 to 19) and beside
// them: every digit pattern with every count of digits before the point
// (none to five), both signs, and the ends of every sixteenth of a binade
// from 2^-5 to 2^18 (a few ulps inside each, where its decade is read from
// the table).
TEST(GeneralField, FiveDigitTextsOfEveryPatternAndPart) {
    std::vector<double> values;
    for (int q = 10000; q < 100000; ++q) {
        for (int whole = 0; whole <= 5; ++whole) {
            values.push_back(q / std::pow(10.0, 5 - whole));
        }
    }
    for (int log2 = -5; log2 <= 17; ++log2) {
        for (int part = 0; part <= 16; ++part) {
            addAround(values, std::ldexp(1.0 + part / 16.0, log2), 3);
        }
    }
    char text[256];
    for (const int width : {7, 8, 13, 19, 20}) {
        for (const double v : values) {
            for (const double x : {v, -v}) {
                const int n = generalField(text, 5, x, width);
                const std::string expected = printfG(width, 5, x);
                if (n < 0) {
                    ASSERT_TRUE(nearHalfOfTheLastDigit(x, 5) ||
                                expected.find('e') != std::string::npos)
                        << width << " " << x;
                    continue;
                }
                ASSERT_EQ(std::string(text, static_cast<std::size_t>(n)), expected)
                    << width << " " << x;
            }
        }
    }
}

// The digit words of every count: every value of up to four digits, and
// for more the ends of the range, every leading digit and random values.
template <int N>
void expectDigitChars() {
    std::vector<std::uint64_t> values;
    const std::uint64_t top = fast_detail::kPow10[N];
    if (N <= 4) {
        for (std::uint64_t v = 0; v < top; ++v) {
            values.push_back(v);
        }
    } else {
        std::mt19937_64 random(47 + N);
        for (std::uint64_t lead = 0; lead < 10; ++lead) {
            const std::uint64_t unit = fast_detail::kPow10[N - 1];
            for (const std::uint64_t v : {lead * unit, lead * unit + unit - 1, lead * unit + 1}) {
                values.push_back(v);
            }
        }
        for (int i = 0; i < 100000; ++i) {
            values.push_back(random() % top);
        }
    }
    for (const std::uint64_t v : values) {
        const std::uint64_t word = fast_detail::digitChars<N>(v);
        char made[9] = {};
        std::memcpy(made, &word, 8);
        char expected[32];
        std::snprintf(expected, sizeof expected, "%0*llu", N, static_cast<unsigned long long>(v));
        ASSERT_EQ(std::string(made, 8), std::string(expected) + std::string(8 - N, '\0')) << v;
    }
}

TEST(GeneralField, DigitWordsOfEveryCount) {
    expectDigitChars<1>();
    expectDigitChars<2>();
    expectDigitChars<3>();
    expectDigitChars<4>();
    expectDigitChars<5>();
    expectDigitChars<6>();
    expectDigitChars<7>();
    expectDigitChars<8>();
}

// A double is at least 10^j exactly when it is at least the table's j-th
// decade start: each start is m * 2^e with m * 10^-j at least 2^-e, and
// the double below it is not.
TEST(GeneralField, DecadeStartsAreTheLeastDoublesOfTheirDecades) {
    for (int j = -4; j <= 15; ++j) {
        const double start = fast_detail::kDecadeStarts[j + 4];
        if (j >= 0) {
            EXPECT_EQ(start, static_cast<double>(fast_detail::kPow10[j])) << j;
            continue;
        }
        using U128 = unsigned __int128;
        for (const double v : {start, std::nextafter(start, 0.0)}) {
            const auto [m, e, biased] = fast_detail::decomposeDouble(v);
            ASSERT_LT(e, 0);
            const U128 scaled = static_cast<U128>(m) * fast_detail::kPow10[-j];
            const U128 one = static_cast<U128>(1) << -e;
            EXPECT_EQ(scaled >= one, v == start) << j;
        }
    }
}

}  // namespace
