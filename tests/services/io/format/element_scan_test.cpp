// The vectorised passes of the format decision against the scalar passes
// they replaced, over random arrays of every kind with the awkward values at
// random places, every length up to 70 (up to three blocks for the narrow
// kinds) and unaligned starts.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>

#include "services/io/format/FormatTypeAndScale.hpp"
#include "services/io/format/element_statistics.hpp"

namespace {

using namespace services::io;

// The pass over element pointers as it was before vectorising: the
// element-by-element fold until a fraction was found, then two scalar chains
// (largest magnitude, least element), the infinities left out by a second
// pass only when one was the largest.
template <class T>
ElementStatistics<T> scalarFold(const T* first, const T* last) {
    ElementStatistics<T> s;
    if constexpr (std::is_floating_point_v<T>) {
        for (; first != last && s.type == 0; ++first) {
            updateElementStatistics<T>(s, *first);
        }
        const T* rest = first;
        T m = s.maxAbs;
        T least = T(0);
        for (; first != last; ++first) {
            const T a = std::fabs(*first);
            m = a > m ? a : m;
            least = *first < least ? *first : least;
        }
        if (!(m <= std::numeric_limits<T>::max())) {
            m = s.maxAbs;
            for (first = rest; first != last; ++first) {
                const T a = std::fabs(*first);
                m = (a <= std::numeric_limits<T>::max() && a > m) ? a : m;
            }
        }
        s.maxAbs = m;
        s.hasNegative = s.hasNegative || least < T(0);
    } else {
        ElementMagnitude<T> m = 0;
        T least = T(0);
        for (; first != last; ++first) {
            const ElementMagnitude<T> a = magnitude(*first);
            m = a > m ? a : m;
            least = *first < least ? *first : least;
        }
        s.maxAbs = m;
        s.hasNegative = isNegative(least);
    }
    return s;
}

template <class T>
T fromBits(std::uint64_t bits) {
    using B = std::conditional_t<sizeof(T) == 8, std::uint64_t, std::uint32_t>;
    const B b = static_cast<B>(bits);
    T x;
    std::memcpy(&x, &b, sizeof(x));
    return x;
}

// The values that decide something in a floating pass: NaN of both signs
// (quiet and signalling), the infinities, both zeros, subnormals, the
// largest values, the edges where every value becomes whole (2^23, 2^52)
// and the integer conversions of the old truncation end (2^31, 2^53, 2^63),
// each with its neighbours a few ulps away.
template <class T>
std::vector<T> floatingSpecials() {
    using Limits = std::numeric_limits<T>;
    std::vector<T> v = {Limits::quiet_NaN(), -Limits::quiet_NaN(), Limits::signaling_NaN(),
                        Limits::infinity(), -Limits::infinity(), T(0), -T(0),
                        Limits::denorm_min(), -Limits::denorm_min(), Limits::min(),
                        Limits::max(), -Limits::max(), T(0.5), T(-0.5), T(1), T(-1)};
    for (const T edge : {T(8388608.0), T(2147483648.0), T(4503599627370496.0),
                         T(9007199254740992.0), T(9223372036854775808.0), T(1e30)}) {
        T up = edge;
        T down = edge;
        for (int i = 0; i < 4; ++i) {
            v.push_back(up);
            v.push_back(-down);
            up = std::nextafter(up, Limits::infinity());
            down = std::nextafter(down, T(0));
            v.push_back(down);
        }
    }
    return v;
}

template <class T>
class ArrayMaker {
public:
    explicit ArrayMaker(std::uint64_t seed) : fRandom(seed), fSpecials(makeSpecials()) {}

    // Elements of one random flavour with specials at random places.
    std::vector<T> make(std::size_t n) {
        const int flavour = static_cast<int>(fRandom() % 5);
        const unsigned specialsPercent = static_cast<unsigned>(fRandom() % 4) * 5;
        std::vector<T> v(n);
        for (T& x : v) {
            x = fRandom() % 100 < specialsPercent ? fSpecials[fRandom() % fSpecials.size()]
                                                  : ordinary(flavour);
        }
        return v;
    }

private:
    static std::vector<T> makeSpecials() {
        if constexpr (std::is_floating_point_v<T>) {
            return floatingSpecials<T>();
        } else {
            using Limits = std::numeric_limits<T>;
            return {Limits::min(), Limits::max(), T(Limits::min() + 1), T(Limits::max() - 1), T(0),
                    T(1), T(-1)};
        }
    }

    // 2^23 for float, 2^52 for double.
    static constexpr T kAllWhole = T(std::is_same_v<T, float> ? 8388608.0 : 4503599627370496.0);

    T ordinary(int flavour) {
        if constexpr (std::is_floating_point_v<T>) {
            std::uniform_real_distribution<T> unit(T(-1), T(1));
            switch (flavour) {
                case 0:  // whole numbers: a fraction decides at one place
                    return std::round(unit(fRandom) * T(1000));
                case 1:  // fractions from the start
                    return unit(fRandom) * T(1000);
                case 2:  // any bit pattern, NaN and subnormals included
                    return fromBits<T>(fRandom());
                case 3:  // around the edge where every value becomes whole
                    return unit(fRandom) * kAllWhole * T(4);
                default:  // one sign only
                    return std::fabs(unit(fRandom)) * T(1e5);
            }
        } else {
            switch (flavour) {
                case 0:
                    return static_cast<T>(fRandom());
                case 1:
                    return static_cast<T>(fRandom() % 200);
                case 2:
                    return static_cast<T>(-static_cast<T>(fRandom() % 100));
                default:
                    return static_cast<T>(fRandom() >> 40);
            }
        }
    }

    std::mt19937_64 fRandom;
    std::vector<T> fSpecials;
};

template <class T>
std::string describe(const std::vector<T>& v, std::size_t start) {
    std::string text = "start " + std::to_string(start) + ":";
    for (std::size_t i = start; i < v.size(); ++i) {
        if constexpr (std::is_floating_point_v<T>) {
            text += " " + std::to_string(static_cast<double>(v[i]));
        } else {
            text += " " + std::to_string(static_cast<long long>(v[i]));
        }
    }
    return text;
}

template <class T>
void expectSameAsScalarFold(std::uint64_t seed, int arraysPerLength) {
    ArrayMaker<T> maker(seed);
    constexpr std::size_t kStarts = 16 / sizeof(T);  // every start within a vector
    // Up to three blocks of 64 bytes, every tail after them, and at least 70.
    constexpr std::size_t kLongest = 192 / sizeof(T) > 70 ? 192 / sizeof(T) : 70;
    for (std::size_t n = 0; n <= kLongest; ++n) {
        for (int i = 0; i < arraysPerLength; ++i) {
            const std::size_t start = static_cast<std::size_t>(i) % kStarts;
            const std::vector<T> v = maker.make(start + n);
            const T* first = v.data() + start;
            const ElementStatistics<T> want = scalarFold(first, first + n);
            const ElementStatistics<T> got = foldElementStatistics<T>(first, first + n);
            if (got.maxAbs != want.maxAbs || got.type != want.type ||
                got.hasNegative != want.hasNegative) {
                ADD_FAILURE() << describe(v, start);
                EXPECT_EQ(got.maxAbs, want.maxAbs);
                EXPECT_EQ(got.type, want.type);
                EXPECT_EQ(got.hasNegative, want.hasNegative);
                return;
            }
        }
    }
}

template <class T>
class ElementScan : public ::testing::Test {};
using Kinds = ::testing::Types<double, float, std::int8_t, std::uint8_t, std::int16_t,
                               std::uint16_t, std::int32_t, std::uint32_t, std::int64_t,
                               std::uint64_t>;
TYPED_TEST_SUITE(ElementScan, Kinds);

TYPED_TEST(ElementScan, RandomArraysMatchTheScalarFold) {
    expectSameAsScalarFold<TypeParam>(sizeof(TypeParam) * 1000 + std::is_signed_v<TypeParam>, 400);
}

// One awkward value at every place of an otherwise plain array: each lane,
// each accumulator, the block that ends the fraction search, the tail.
TEST(ElementScan, OneValueAtEveryPlace) {
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    constexpr double kInf = std::numeric_limits<double>::infinity();
    for (const double plain : {2.0, 2.5, -3.0}) {
        for (const double odd : {0.25, -7.0, 1e300, kInf, -kInf, kNaN, -0.0, 4503599627370495.5,
                                 4503599627370497.0, 5e-324}) {
            for (std::size_t n = 1; n <= 40; ++n) {
                for (std::size_t at = 0; at < n; ++at) {
                    std::vector<double> v(n, plain);
                    v[at] = odd;
                    const ElementStatistics<double> want = scalarFold(v.data(), v.data() + n);
                    const ElementStatistics<double> got =
                        foldElementStatistics<double>(v.data(), v.data() + n);
                    ASSERT_EQ(got.maxAbs, want.maxAbs) << plain << " " << odd << " " << n << " "
                                                       << at;
                    ASSERT_EQ(got.type, want.type) << plain << " " << odd << " " << n << " " << at;
                    ASSERT_EQ(got.hasNegative, want.hasNegative)
                        << plain << " " << odd << " " << n << " " << at;
                }
            }
        }
    }
}

// The answers the decision depends on, for a few arrays whose right answer
// is plain to see.
TEST(ElementScan, KnownAnswers) {
    constexpr double kInf = std::numeric_limits<double>::infinity();
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    struct Row {
        std::vector<double> values;
        double maxAbs;
        std::uint32_t type;
        bool hasNegative;
    };
    const Row rows[] = {
        {{}, 0, 0, false},
        {{-0.0, 0.0}, 0, 0, false},
        {{kNaN, kNaN, kNaN}, 0, 0, false},
        {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17.5}, 17.5, 1, false},
        {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, kInf, 12, 13, 14, 15, 16, -17}, 17, 0, true},
        {{4503599627370495.5, 1}, 4503599627370495.5, 1, false},
        {{4503599627370496.0, 1e300, -kInf}, 1e300, 0, true},
        {{5e-324}, 5e-324, 1, false},
    };
    for (const Row& row : rows) {
        const ElementStatistics<double> s =
            foldElementStatistics<double>(row.values.data(), row.values.data() + row.values.size());
        EXPECT_EQ(s.maxAbs, row.maxAbs);
        EXPECT_EQ(s.type, row.type);
        EXPECT_EQ(s.hasNegative, row.hasNegative);
    }
}

}  // namespace
