#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "services/io/format/printf_fast.hpp"

namespace {

using services::io::printf_detail::formatFast;

template <class V>
std::string bySnprintf(const std::string& format, V value) {
    char text[1024];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    std::snprintf(text, sizeof text, format.c_str(), value);
#pragma GCC diagnostic pop
    return text;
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

}  // namespace
