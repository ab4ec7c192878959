#include <algorithm>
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

#include "services/io/format/fixed15_field.hpp"
#include "services/io/format/printf_fast.hpp"

namespace {

using services::io::printf_detail::formatFast;
namespace fast_detail = services::io::printf_detail;

template <class... V>
std::string bySnprintf(const std::string& format, V... values) {
    char text[1024];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    std::snprintf(text, sizeof text, format.c_str(), values...);
#pragma GCC diagnostic pop
    return text;
}

std::string declinedOr(const char* text, int n) {
    return n < 0 ? std::string("<declined>") : std::string(text, static_cast<std::size_t>(n));
}

template <class V>
std::string fast(const std::string& format, V value) {
    char text[1024];
    const int n = formatFast(text, format, value);
    return n < 0 ? std::string("<declined>") : std::string(text, static_cast<std::size_t>(n));
}

std::vector<double> testDoubles() {
    std::vector<double> v = {
        0.0,     -0.0,    1.0,     -1.0,    0.5,          1.5,          2.5,
        0.00005, 0.00015, 0.00025, 1.00005, 999.99995,    9.99995,      0.125,
        0.375,   1e-300,  -1e-300, DBL_MIN, DBL_TRUE_MIN, DBL_MAX,      -DBL_MAX,
        1e15,    1e16,    1e22,    1e59,    123456789.0,  2147483647.0, 4503599627370496.5,
        0.1,     0.2,     0.3,     1.0 / 3};
    std::mt19937_64 random(11);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::uniform_int_distribution<int> exponent(-320, 308);
    for (int i = 0; i < 20000; ++i) {
        v.push_back(unit(random) * std::pow(10.0, exponent(random)));
    }
    // Ties of four and five decimals, exact in binary.
    for (int k = 0; k < 2000; ++k) {
        v.push_back((k + 0.5) / 16384.0);
        v.push_back(-(k + 0.5) / 32.0);
    }
    return v;
}

TEST(FastPrintf, FloatingTextsAreSnprintfs) {
    const std::vector<std::string> formats = {
        "%10.4f", "%20.15f", "%13.4e", "%26.15e", "%13.5g", "%26.15g", "%9.4f", "%7.4f",
        "%12.7f", "%16.7e",  "%.0f",   "%.4f",    "%1.0e",  "%.0g",    "%.12f", "%11.4e"};
    for (const double x : testDoubles()) {
        for (const std::string& f : formats) {
            if (f.back() == 'f' && std::fabs(x) >= 1e60) {
                EXPECT_EQ(fast(f, x), "<declined>");
                continue;
            }
            ASSERT_EQ(fast(f, x), bySnprintf(f, x)) << f << " " << x;
        }
        const float s = static_cast<float>(x);
        if (std::isfinite(s) && std::fabs(s) < 1e30f) {
            ASSERT_EQ(fast("%10.4f", s), bySnprintf("%10.4f", static_cast<double>(s))) << s;
        }
    }
}

// The exact fixed conversion, every precision it makes, over magnitudes of
// everyday data and near its 10^18 limit.
TEST(FastPrintf, FixedTextsOfEveryPrecision) {
    std::mt19937_64 random(5);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::uniform_int_distribution<int> exponent(-20, 18);
    for (int i = 0; i < 20000; ++i) {
        const double x = unit(random) * std::pow(10.0, exponent(random));
        for (int p = 0; p <= 16; ++p) {
            const std::string f = "%." + std::to_string(p) + "f";
            ASSERT_EQ(fast(f, x), bySnprintf(f, x)) << f << " " << x;
        }
    }
    for (const double x : {9.999999999999999e17, -9.999999999999999e17, 1e18, 0.5, 1.5, -2.5}) {
        ASSERT_EQ(fast("%.0f", x), bySnprintf("%.0f", x)) << x;
        ASSERT_EQ(fast("%.15f", x), bySnprintf("%.15f", x)) << x;
    }
}

// Values whose scaled product lies on or within a few units of a half, where
// rounding the double product would differ from the exact one, and around
// the magnitude where the product stops being close enough.
TEST(FastPrintf, FixedTextsNearHalfUnits) {
    std::mt19937_64 random(17);
    std::uniform_int_distribution<std::int64_t> whole(0, 99999999);
    for (int p = 0; p <= 15; ++p) {
        const std::string f = "%." + std::to_string(p) + "f";
        const double unit = std::pow(10.0, p);
        std::vector<double> values;
        for (int i = 0; i < 300; ++i) {
            values.push_back((static_cast<double>(whole(random)) + 0.5) / unit);
        }
        for (const double bound : {0x1p40, 0x1p40 - 1, 0x1p40 + 1, 0x1p39 + 0.5}) {
            values.push_back(bound / unit);
        }
        for (const double v : values) {
            double up = v;
            double down = v;
            for (int step = 0; step < 6; ++step) {
                for (const double x : {up, down, -up, -down}) {
                    ASSERT_EQ(fast(f, x), bySnprintf(f, x)) << f << " " << x;
                }
                up = std::nextafter(up, HUGE_VAL);
                down = std::nextafter(down, 0.0);
            }
        }
    }
}

// The exact exponent and general conversions, every precision they make,
// over everyday and extreme magnitudes and exact decimal ties.
TEST(FastPrintf, ScientificAndGeneralTextsOfEveryPrecision) {
    std::vector<double> values = {0.0,     -0.0,    0.5,    1.5,     2.5,          9.5,
                                  99.5,    999.5,   0.125,  0.375,   1e22,         1e23,
                                  9.99995, 99999.5, 1e-7,   1e-5,    0.0001,       0.00001,
                                  123456.0, DBL_MIN, DBL_MAX, DBL_TRUE_MIN, 4503599627370496.5};
    for (int k = 0; k < 3000; ++k) {
        values.push_back(k + 0.5);
        values.push_back(-(k + 0.5) / 1024.0);
        values.push_back((k * 10 + 5) * 1e-3);
    }
    std::mt19937_64 random(13);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::uniform_int_distribution<int> exponent(-30, 30);
    for (int i = 0; i < 10000; ++i) {
        values.push_back(unit(random) * std::pow(10.0, exponent(random)));
    }
    for (const double x : values) {
        for (int p = 0; p <= 16; ++p) {
            for (const char c : {'e', 'g'}) {
                const std::string f = "%" + (p % 3 == 0 ? std::string() : std::to_string(9 + p)) +
                                      "." + std::to_string(p) + c;
                ASSERT_EQ(fast(f, x), bySnprintf(f, x)) << f << " " << x;
            }
        }
    }
}

// v and its two neighbours above, and the negated v and its two neighbours
// nearer zero.
void addNeighbours(std::vector<double>& values, double v) {
    double up = v;
    double down = v;
    for (int step = 0; step < 3; ++step) {
        values.push_back(up);
        values.push_back(-down);
        up = std::nextafter(up, HUGE_VAL);
        down = std::nextafter(down, 0.0);
    }
}

// The digit words: every four-digit half in either place (of both runs of
// a pair of eight), and sixteen digits of values of every length.
TEST(FastPrintf, DigitWordsAreTheDigits) {
    const auto text8 = [](std::uint64_t word) {
        char t[9] = {};
        std::memcpy(t, &word, 8);
        return std::string(t, 8);
    };
    for (std::uint32_t half = 0; half < 10000; ++half) {
        for (const std::uint32_t other : {0u, 1u, 4999u, 9999u}) {
            for (const std::uint32_t v : {half * 10000 + other, other * 10000 + half}) {
                ASSERT_EQ(text8(fast_detail::eightDigits(v)), bySnprintf("%08u", v)) << v;
                char runs[16];
                fast_detail::storeTwoEightDigitRuns(runs, v, 99999999 - v);
                ASSERT_EQ(std::string(runs, 16), bySnprintf("%08u%08u", v, 99999999 - v)) << v;
            }
        }
    }
    std::mt19937_64 random(21);
    for (int i = 0; i < 20000; ++i) {
        const std::uint64_t v = random() % fast_detail::kPow10[1 + i % 16];
        const fast_detail::Chars16 t = fast_detail::sixteenDigits(v);
        char made[17] = {};
        std::memcpy(made, &t, 16);
        ASSERT_EQ(std::string(made, 16), bySnprintf("%016llu", static_cast<unsigned long long>(v)));
    }
}

// Exponent and general texts where the decimal exponent changes (powers of
// ten and their neighbours, the powers of two), of subnormals, of the
// largest values, and in fields wider than the usual pad.
TEST(FastPrintf, ScientificAndGeneralTextsAtTheirEdges) {
    std::vector<double> values = {DBL_TRUE_MIN, 2 * DBL_TRUE_MIN, 3 * DBL_TRUE_MIN, DBL_MIN,
                                  std::nextafter(DBL_MIN, 0.0), DBL_MAX, 0.0, -0.0};
    for (int k = -323; k <= 308; ++k) {
        addNeighbours(values, std::pow(10.0, k));
        // Just below the value where the rounded digits become 10^digits.
        values.push_back(std::pow(10.0, k) * (1 - 4e-16));
        values.push_back(std::pow(10.0, k) * 0.99995);
    }
    for (int k = -1074; k <= 1023; k += 7) {
        values.push_back(std::ldexp(1.0, k));
        values.push_back(-std::ldexp(1.5, k - 1));
    }
    std::mt19937_64 random(27);
    for (int i = 0; i < 2000; ++i) {
        std::uint64_t bits = random() & ~(std::uint64_t(0x7FF) << 52);  // subnormals
        double x;
        std::memcpy(&x, &bits, sizeof x);
        values.push_back(x);
    }
    for (const double x : values) {
        for (int p = 0; p <= 16; ++p) {
            for (const char c : {'e', 'g'}) {
                for (const char* width : {"", "13", "26", "40", "120"}) {
                    const std::string f = "%" + std::string(width) + "." + std::to_string(p) + c;
                    ASSERT_EQ(fast(f, x), bySnprintf(f, x)) << f << " " << x;
                }
            }
        }
    }
}

TEST(FastPrintf, IntegerTextsAreSnprintfs) {
    const std::vector<long long> values = {0,
                                           1,
                                           -1,
                                           9,
                                           -10,
                                           99999,
                                           -32768,
                                           32767,
                                           65535,
                                           70000,
                                           -70000,
                                           std::numeric_limits<long long>::min(),
                                           std::numeric_limits<long long>::max()};
    for (const long long v : values) {
        for (const char* f : {"%6ld", "%1ld", "%12ld", "%30ld"}) {
            EXPECT_EQ(fast(f, static_cast<long>(v)), bySnprintf(f, static_cast<long>(v)));
        }
        EXPECT_EQ(fast("%21lld", v), bySnprintf("%21lld", v));
        EXPECT_EQ(fast("%21llu", static_cast<unsigned long long>(v)),
                  bySnprintf("%21llu", static_cast<unsigned long long>(v)));
        EXPECT_EQ(fast("%8lu", static_cast<unsigned long>(v)),
                  bySnprintf("%8lu", static_cast<unsigned long>(v)));
        EXPECT_EQ(fast("%7hd", static_cast<int>(v)), bySnprintf("%7hd", static_cast<int>(v)));
        EXPECT_EQ(fast("%7hu", static_cast<int>(v)), bySnprintf("%7hu", static_cast<int>(v)));
    }
}

// writeFixedField of a column's known conversion.
int fixedField(char* out, int precision, double x, int pre) {
    switch (precision) {
        case 2:
            return fast_detail::writeFixedField<2>(out, x, pre);
        case 4:
            return fast_detail::writeFixedField<4>(out, x, pre);
        case 7:
            return fast_detail::writeFixedField<7>(out, x, pre);
        case 15:
            return fast_detail::writeFixed15Field(out, x, pre);
        default:
            return -1;
    }
}

// The fixed field of a whole column (blanks, then "%<width>.<p>f"), for
// every conversion of the formats: snprintf's text where it makes one, and
// made for every finite non-zero value whose text's whole part is below
// 1000 except, up to 8 decimals, products too near a half.
TEST(FastPrintf, FixedColumnFieldsAreSnprintfs) {
    struct Column {
        int lead;
        int width;
        int precision;
    };
    const Column columns[] = {{0, 10, 4}, {0, 9, 4},  {0, 20, 15}, {0, 19, 15}, {0, 18, 15},
                              {1, 13, 2}, {0, 12, 7}, {0, 11, 7},  {3, 16, 4},  {0, 26, 15}};
    std::vector<double> values = testDoubles();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    for (const double x : {nan, inf, -inf, 999.5, -999.5, 999.4999999, 1000.0, 1e-320, -5e-324}) {
        values.push_back(x);
    }
    std::mt19937_64 random(23);
    std::uniform_real_distribution<double> everyday(-1000.0, 1000.0);
    std::uniform_int_distribution<std::int64_t> units(0, 999999999);
    for (int i = 0; i < 20000; ++i) {
        values.push_back(everyday(random));
    }
    // v and -v, and up to `ulps` ulps on either side of them.
    const auto pushNear = [&values](double v, int ulps) {
        double up = v;
        double down = v;
        for (int step = 0; step <= ulps; ++step) {
            for (const double x : {up, down, -up, -down}) {
                values.push_back(x);
            }
            up = std::nextafter(up, HUGE_VAL);
            down = std::nextafter(down, 0.0);
        }
    };
    // Around the half units of each precision (their ties among them).
    for (const int p : {2, 4, 7, 15}) {
        const double unit = std::pow(10.0, p);
        const std::int64_t limit = static_cast<std::int64_t>(std::min(1000 * unit, 1e9));
        for (int i = 0; i < 400; ++i) {
            pushNear((static_cast<double>(units(random) % limit) + 0.5) / unit, 3);
        }
        for (int k = 0; k < 200; ++k) {
            values.push_back(-(2 * k + 1) / 2048.0);
        }
    }
    // The 15th decimal after every count of whole digits: near its half
    // units, near the whole numbers and where the rounding carries into the
    // whole part (x.9999999999999995); and its exact ties, the odd
    // multiples of 2^-16.
    std::uniform_int_distribution<std::int64_t> fifteenDigits(0, 999999999999999);
    for (const double w : {0.0, 1.0, 9.0, 10.0, 99.0, 100.0, 999.0, 1000.0}) {
        for (int i = 0; i < 100; ++i) {
            pushNear(w + (static_cast<double>(fifteenDigits(random)) + 0.5) / 1e15, 4);
        }
        pushNear(w + 1 - 0.5e-15, 4);
        pushNear(w, 4);
    }
    std::uniform_int_distribution<std::int64_t> oddTies(0, 32767999);
    for (int i = 0; i < 2000; ++i) {
        const double tie = static_cast<double>(2 * oddTies(random) + 1) / 65536.0;
        values.push_back(tie);
        values.push_back(-tie);
    }
    char text[256];
    for (const Column& c : columns) {
        const int pre = fast_detail::fixedFieldPre(c.lead, c.width, c.precision);
        const std::string f =
            "%" + std::to_string(c.width) + "." + std::to_string(c.precision) + "f";
        if (c.lead + c.width < c.precision + 5) {
            EXPECT_EQ(pre, -1) << f;
            continue;
        }
        ASSERT_GE(pre, 0) << f;
        std::size_t made = 0;
        for (const double x : values) {
            const int n = fixedField(text, c.precision, x, pre);
            if (c.precision == 15) {
                // The long format's own field is the general one's.
                char general[256];
                const int g = fast_detail::writeFixedField<15>(general, x, pre);
                ASSERT_EQ(n, g) << f << " " << x;
                const auto length = static_cast<std::size_t>(std::max(n, 0));
                ASSERT_EQ(std::string(text, length), std::string(general, length)) << f << " " << x;
            }
            // Finite, non-zero, its text's whole part below 1000.
            const bool inReach =
                x != 0 && std::fabs(std::strtod(bySnprintf(f, x).c_str(), nullptr)) < 1000;
            if (n < 0) {
                EXPECT_TRUE(!inReach || c.precision <= 8) << f << " " << x;
                continue;
            }
            ASSERT_TRUE(inReach) << f << " " << x;
            ++made;
            ASSERT_EQ(std::string(text, static_cast<std::size_t>(n)),
                      std::string(static_cast<std::size_t>(c.lead), ' ') + bySnprintf(f, x))
                << f << " " << x;
        }
        EXPECT_GT(made, values.size() / 2) << f;
    }
}

// writeFixed15Fields' texts for two and three values at once, in the
// long format's field and a wider one: each value (the hard cases of 15
// decimals: near their half units and exact ties, carries into the first
// eight decimals and into the whole part, the range's ends, special
// values) at every place of a group among everyday values. A group is
// made only when every value is within 2^-11 <= |x| < 1000, and then it is
// snprintf's texts one after another; it is declined only for a value
// outside that or one whose rounding carries into its first eight
// decimals (the last seven then read 0000000).
TEST(FastPrintf, Fixed15GroupsAreSnprintfs) {
    // Huge values have long fixed texts: the range's ends stand for them.
    std::vector<double> values;
    for (const double x : testDoubles()) {
        if (std::fabs(x) < 1e6) {
            values.push_back(x);
        }
    }
    std::mt19937_64 random(67);
    std::uniform_real_distribution<double> everyday(-1000.0, 1000.0);
    std::uniform_int_distribution<std::int64_t> fifteen(0, 999999999999999);
    std::uniform_int_distribution<std::int64_t> oddTies(0, 32767999);
    for (const double w : {0.0, 1.0, 9.0, 99.0, 999.0}) {
        for (int i = 0; i < 200; ++i) {
            addNeighbours(values, w + (static_cast<double>(fifteen(random)) + 0.5) / 1e15);
            addNeighbours(values, w + (static_cast<double>(i) + 1) / 1e8 - 0.5e-15);
        }
        addNeighbours(values, w + 1 - 0.5e-15);
    }
    for (int i = 0; i < 2000; ++i) {
        values.push_back(static_cast<double>(2 * oddTies(random) + 1) / 65536.0);
        values.push_back(everyday(random));
    }
    for (const double x : {0x1p-11, -std::nextafter(0x1p-11, 0.0), 1000.0,
                           -std::nextafter(1000.0, 0.0), 0.0, HUGE_VAL,
                           std::numeric_limits<double>::quiet_NaN()}) {
        values.push_back(x);
    }
    const auto inReach = [](double x) { return std::fabs(x) >= 0x1p-11 && std::fabs(x) < 1000; };
    char text[256];
    for (const int width : {20, 26}) {
        const int pre = fast_detail::fixedFieldPre(0, width, 15);
        const std::string f = "%" + std::to_string(width) + ".15f";
        testsupport::eachValueInGroups(
            values, random, everyday, [&](std::size_t i, const auto& group) {
                const int n = fast_detail::writeFixed15Fields(text, group, pre);
                std::string expected;
                bool reach = true;
                bool carry = false;
                for (const double x : group) {
                    const std::string one = bySnprintf(f, x);
                    expected += one;
                    reach = reach && inReach(x);
                    carry = carry || one.substr(one.size() - 7) == "0000000";
                }
                ASSERT_TRUE(n < 0 || reach) << values[i];
                ASSERT_TRUE(n >= 0 || !reach || carry) << values[i];
                if (n >= 0) {
                    ASSERT_EQ(std::string(text, static_cast<std::size_t>(n)), expected)
                        << f << " " << values[i] << " at " << i % std::size(group);
                }
            });
    }
}

// Integer fields of every kind's extremes and random values, in every
// width up to beyond the fields' widest.
TEST(FastPrintf, IntegerFieldsAreSnprintfs) {
    std::vector<long long> signedValues = {0,   1,   -1,   9,   -9,   10,   -10,   99,
                                           -99, 100, -100, 999, -999, 1000, -1000, 65535};
    for (const long long v :
         {static_cast<long long>(INT8_MIN), static_cast<long long>(INT8_MAX),
          static_cast<long long>(INT16_MIN), static_cast<long long>(INT16_MAX),
          static_cast<long long>(INT32_MIN), static_cast<long long>(INT32_MAX),
          std::numeric_limits<long long>::min(), std::numeric_limits<long long>::max()}) {
        signedValues.push_back(v);
    }
    std::mt19937_64 random(29);
    for (int i = 0; i < 3000; ++i) {
        const std::uint64_t bits = random();
        signedValues.push_back(static_cast<std::int8_t>(bits));
        signedValues.push_back(static_cast<std::int16_t>(bits));
        signedValues.push_back(static_cast<std::int32_t>(bits));
        signedValues.push_back(static_cast<long long>(bits));
        signedValues.push_back(static_cast<long long>(bits % 2001) - 1000);
    }
    char text[256];
    for (int width = 0; width <= 24; ++width) {
        for (const long long v : signedValues) {
            const std::uint64_t magnitude =
                v < 0 ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
            const int n = fast_detail::writeIntegerRightAligned(text, width, v < 0, magnitude);
            ASSERT_EQ(std::string(text, static_cast<std::size_t>(n)), bySnprintf("%*lld", width, v))
                << width << " " << v;
        }
        for (const std::uint64_t v : {std::uint64_t(0), std::numeric_limits<std::uint64_t>::max(),
                                      std::uint64_t(1) << 63, std::uint64_t(random())}) {
            const int n = fast_detail::writeIntegerRightAligned(text, width, false, v);
            ASSERT_EQ(std::string(text, static_cast<std::size_t>(n)),
                      bySnprintf("%*llu", width, static_cast<unsigned long long>(v)))
                << width << " " << v;
        }
    }
}

TEST(FastPrintf, DeclinesWhatItDoesNotMake) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    for (const char* f : {"%10.4f", "%13.4e", "%13.5g"}) {
        EXPECT_EQ(fast(f, nan), "<declined>");
        EXPECT_EQ(fast(f, -inf), "<declined>");
    }
    // Flags, literal text, two conversions, a type printf would misread.
    for (const char* f : {"%-6.0f", "%06.1f", " %13.2f", "%8.0f       ", "%c", "%10f", "%s"}) {
        EXPECT_EQ(fast(f, 1.5), "<declined>") << f;
    }
    EXPECT_EQ(fast("%6ld", 5), "<declined>");
    EXPECT_EQ(fast("%6d", 5L), "<declined>");
    EXPECT_EQ(fast("%6ld", 1.5), "<declined>");
    EXPECT_EQ(fast("%6.2ld", 5L), "<declined>");
}

// A conversion after blanks (bank's " %13.2f"), as the writers parse it.
TEST(FastPrintf, ConversionAfterBlanksIsSnprintfs) {
    std::vector<double> values = testDoubles();
    for (const double x : {std::numeric_limits<double>::quiet_NaN(),
                           std::numeric_limits<double>::infinity(),
                           -std::numeric_limits<double>::infinity()}) {
        values.push_back(x);
    }
    for (const char* f : {" %13.2f", "  %6.2f", " %13.4e", " %9.5g"}) {
        fast_detail::FastConversion conv;
        ASSERT_TRUE(fast_detail::parseFastConversion(f, conv, true)) << f;
        for (const double x : values) {
            char text[1024];
            const std::string made =
                declinedOr(text, fast_detail::formatWithConversion(text, conv, x));
            if (!std::isfinite(x) || (conv.conversion == 'f' && std::fabs(x) >= 1e60)) {
                EXPECT_EQ(made, "<declined>") << f << " " << x;
            } else {
                ASSERT_EQ(made, bySnprintf(f, x)) << f << " " << x;
            }
        }
    }
    fast_detail::FastConversion conv;
    EXPECT_FALSE(fast_detail::parseFastConversion(" %8.0f ", conv, true));
    EXPECT_FALSE(fast_detail::parseFastConversion("x%8.0f", conv, true));
}

// The ratios' whole numbers in every format the rational writers use.
TEST(FastPrintf, WholeValueTextsAreSnprintfs) {
    const char* const one[] = {"%.0f", "%8.0f       ", " %.0fi", "%5.0fi      "};
    const char* const two[] = {"%.0f/%-.0f",       "%8.0f/%-6.0f",     " %.0f/%.0fi",
                               "%5.0f/%1.0fi    ", "%5.0f/%2.0fi   ", "%5.0f/%3.0fi  ",
                               "%5.0f/%4.0fi ",    "%5.0f/%5.0fi"};
    std::vector<double> values = {0.0,     -0.0,     1.0,      -1.0,    7.0,      -355.0,
                                  113.0,   999999.0, -999999.0, 1e7,    123456789012345.0,
                                  -99999999999999.0};
    std::mt19937_64 random(3);
    std::uniform_int_distribution<long long> whole(-2000000, 2000000);
    for (int i = 0; i < 2000; ++i) {
        values.push_back(static_cast<double>(whole(random)));
    }
    char text[256];
    for (std::size_t i = 0; i < values.size(); ++i) {
        const double a = values[i];
        const double b = values[(i * 7 + 3) % values.size()];
        for (const char* f : one) {
            ASSERT_EQ(declinedOr(text, fast_detail::formatWholeValues(text, f, &a, 1)),
                      bySnprintf(f, a))
                << f << " " << a;
        }
        const double pair[] = {a, b};
        for (const char* f : two) {
            ASSERT_EQ(declinedOr(text, fast_detail::formatWholeValues(text, f, pair, 2)),
                      bySnprintf(f, a, b))
                << f << " " << a << " " << b;
        }
    }
    // Fractions, huge and non-finite values, other conversions and a count
    // that does not match are printf's.
    const double declined[] = {0.5, 1e15, -1e300, std::numeric_limits<double>::quiet_NaN(),
                               std::numeric_limits<double>::infinity()};
    for (const double x : declined) {
        EXPECT_LT(fast_detail::formatWholeValues(text, "%8.0f", &x, 1), 0) << x;
    }
    const double pair[] = {1.0, 2.0};
    for (const char* f : {"%08.0f", "%8.1f", "%8.0e", "%d", "100%%"}) {
        EXPECT_LT(fast_detail::formatWholeValues(text, f, pair, 1), 0) << f;
    }
    EXPECT_LT(fast_detail::formatWholeValues(text, "%.0f", pair, 2), 0);
    EXPECT_LT(fast_detail::formatWholeValues(text, "%.0f/%.0f", pair, 1), 0);
}

// The engineering text "%<width>.<precision>fe+%03d" over mantissas of every
// kind (ties, -0, subnormals, huge) and every width and precision in use.
TEST(FastPrintf, EngineeringTextsAreSnprintfs) {
    std::vector<double> mantissas = testDoubles();
    std::mt19937_64 random(9);
    std::uniform_real_distribution<double> engineering(-1000.0, 1000.0);
    for (int i = 0; i < 20000; ++i) {
        mantissas.push_back(engineering(random));
    }
    const int widths[] = {8, 9, 11, 17, 20};
    const int precisions[] = {2, 3, 4, 5, 6, 12, 13, 14};
    std::size_t k = 0;
    for (const double m : mantissas) {
        for (const unsigned e : {0u, 3u, 27u, 306u, 999u, 1000u}) {
            const int width = widths[k % 5];
            const int precision = precisions[k % 8];
            ++k;
            const bool negative = (k & 1) != 0;
            char text[fast_detail::kPadStage + 64];
            const std::string made = declinedOr(
                text, fast_detail::formatEngineering(text, m, width, precision, negative, e));
            if (e >= 1000 || !(std::fabs(m) < 1e18)) {
                EXPECT_EQ(made, "<declined>") << m << " " << e;
                continue;
            }
            const std::string f = "%" + std::to_string(width) + "." + std::to_string(precision) +
                                  (negative ? "fe-%03d" : "fe+%03d");
            ASSERT_EQ(made, bySnprintf(f, m, e)) << f << " " << m;
        }
    }
}

// The engineering text at every precision the fast text makes, of
// mantissas whose rounded digits change length (…9.5 and …99.95 and their
// neighbours), of exact ties and -0, in every width.
TEST(FastPrintf, EngineeringTextsAtEveryPrecision) {
    std::vector<double> mantissas = {0.0, -0.0, DBL_TRUE_MIN, -DBL_MIN, 999.5, 0.5, 1.5, 2.5};
    for (int p = 0; p <= 16; ++p) {
        for (const double edge : {1.0, 9.5, 10.0, 99.5, 100.0, 999.5, 999.9999}) {
            addNeighbours(mantissas, edge - 0.5 * std::pow(10.0, -p));
        }
    }
    for (int k = 0; k < 4000; ++k) {
        mantissas.push_back((k + 0.5) / 64.0);  // ties of up to 6 decimals
    }
    std::mt19937_64 random(31);
    std::uniform_real_distribution<double> engineering(-1000.0, 1000.0);
    for (int i = 0; i < 4000; ++i) {
        mantissas.push_back(engineering(random));
    }
    char text[fast_detail::kPadStage + 64];
    for (const double m : mantissas) {
        for (int precision = 0; precision <= 16; ++precision) {
            for (const int width : {0, 8, 20, 40}) {
                const bool negative = precision % 2 == 0;
                const unsigned e = static_cast<unsigned>(precision * 61 % 1000);
                const std::string made = declinedOr(
                    text, fast_detail::formatEngineering(text, m, width, precision, negative, e));
                if (precision > 15) {
                    EXPECT_EQ(made, "<declined>");
                    continue;
                }
                const std::string f = "%" + std::to_string(width) + "." +
                                      std::to_string(precision) +
                                      (negative ? "fe-%03d" : "fe+%03d");
                ASSERT_EQ(made, bySnprintf(f, m, e)) << f << " " << m;
            }
        }
    }
}

}  // namespace
