#pragma once

// The three facts behind the format choice, gathered in one pass: the
// largest magnitude among the finite elements, whether any element (or part)
// is negative, and whether any finite element has a fraction.

#include <cmath>
#include <complex>
#include <cstdint>
#include <limits>
#include <type_traits>

#include "services/io/format/element_scan.hpp"

namespace services::io {

namespace stats_detail {

template <class T>
struct is_complex : std::false_type {};
template <class T>
struct is_complex<std::complex<T>> : std::true_type {};

template <class T>
struct part {
    using type = T;
};
template <class T>
struct part<std::complex<T>> {
    using type = T;
};

// The type of a magnitude: the unsigned type of the same width for the
// integer kinds (logical: 8 bits), the type itself for floating kinds.
template <class P>
struct magnitude_of {
    using type = std::make_unsigned_t<P>;
};
template <>
struct magnitude_of<bool> {
    using type = std::uint8_t;
};
template <>
struct magnitude_of<float> {
    using type = float;
};
template <>
struct magnitude_of<double> {
    using type = double;
};

}  // namespace stats_detail

template <class T>
using ElementPart = typename stats_detail::part<T>::type;
template <class T>
using ElementMagnitude = typename stats_detail::magnitude_of<ElementPart<T>>::type;
template <class T>
inline constexpr bool isComplexKind = stats_detail::is_complex<T>::value;
template <class T>
inline constexpr bool isFloatingKind = std::is_floating_point_v<ElementPart<T>>;

template <class P>
bool isFinite(P x) {
    if constexpr (std::is_floating_point_v<P>) {
        return (x < 0 ? -x : x) <= std::numeric_limits<P>::max();
    } else {
        return true;
    }
}

// Integer kinds and logical hold no NaN; a floating NaN differs from itself.
template <class P>
bool isNaN(P x) {
    if constexpr (std::is_floating_point_v<P>) {
        return x != x;
    } else {
        return false;
    }
}

template <class P>
bool isNegative(P x) {
    if constexpr (std::is_same_v<P, bool> || std::is_unsigned_v<P>) {
        return false;
    } else {
        return P(0) > x;
    }
}

template <class P>
typename stats_detail::magnitude_of<P>::type magnitude(P x) {
    using M = typename stats_detail::magnitude_of<P>::type;
    if constexpr (std::is_floating_point_v<P>) {
        return P(0) > x ? x * P(-1) : x;
    } else if constexpr (std::is_same_v<P, bool>) {
        return static_cast<M>(x);
    } else if constexpr (std::is_signed_v<P>) {
        // Negation in the unsigned type: the most negative value has one.
        return x < 0 ? static_cast<M>(M(0) - static_cast<M>(x)) : static_cast<M>(x);
    } else {
        return x;
    }
}

// Truncation toward zero through integer conversions, exact in the ranges
// used; a zero result keeps the sign of x. Finite x only.
inline double truncTowardZero(double x) {
    const double a = x < 0 ? -x : x;
    double t = x;
    if (a <= 2147483647.0) {
        t = static_cast<double>(static_cast<std::int32_t>(x));
    } else if (a < 4503599627370496.0) {
        t = static_cast<double>(static_cast<std::int64_t>(x));
    }
    return t == 0 ? x * 0 : t;
}
inline float truncTowardZero(float x) {
    const float a = x < 0 ? -x : x;
    float t = x;
    if (a < 8388608.0f) {
        t = static_cast<float>(static_cast<std::int32_t>(x));
    }
    return t == 0 ? x * 0 : t;
}

template <class T>
struct ElementStatistics {
    bool hasNegative = false;
    std::uint32_t type = 0;  // 1 once a finite element with a fraction was seen
    ElementMagnitude<T> maxAbs = 0;
};

template <class T>
ElementStatistics<T> updateElementStatistics(ElementStatistics<T>& s, const T& x) {
    using P = ElementPart<T>;
    using M = ElementMagnitude<T>;
    if constexpr (isComplexKind<T>) {
        const P re = x.real();
        const P im = x.imag();
        const M a = isFinite(re) ? magnitude(re) : M(0);
        const M b = isFinite(im) ? magnitude(im) : M(0);
        const M m = a < b ? b : a;
        if (!(m < s.maxAbs)) {
            s.maxAbs = m;
        }
        if (!s.hasNegative) {
            s.hasNegative = isNegative(re) || isNegative(im);
        }
    } else if constexpr (std::is_floating_point_v<P>) {
        if (isFinite(x)) {
            const M m = magnitude(x);
            if (!(m < s.maxAbs)) {
                s.maxAbs = m;
            }
            if (s.type == 0 && !(truncTowardZero(x) == x)) {
                s.type = 1;
            }
        }
        if (!s.hasNegative) {
            s.hasNegative = isNegative(x);
        }
    } else {
        const M m = magnitude(x);
        if (!(m < s.maxAbs)) {
            s.maxAbs = m;
        }
        if (!s.hasNegative) {
            s.hasNegative = isNegative(x);
        }
    }
    return s;
}

namespace stats_detail {

// The kinds whose contiguous data one SSE2 pass reads: float, double and
// the integers of 1, 2 and 4 bytes.
template <class T>
inline constexpr bool isScannedKind =
    !isComplexKind<T> && !std::is_same_v<T, bool> && (isFloatingKind<T> || sizeof(T) <= 4);

template <class T>
ElementStatistics<T> scannedStatistics(const T* first, const T* last) {
    ElementStatistics<T> s;
    if constexpr (isFloatingKind<T>) {
        // Only when an infinity was the largest is the data read again,
        // leaving the infinities out.
        const FloatingScan<T> r = scanFloating<T>(first, last);
        s.type = r.fraction ? 1 : 0;
        s.maxAbs = r.largestMagnitude <= std::numeric_limits<T>::max()
                       ? r.largestMagnitude
                       : scanFiniteLargest<T>(first, last);
        s.hasNegative = r.least < T(0);
    } else {
        // The largest magnitude is that of the largest or the least element.
        const IntegerScan<T> r = scanIntegers<T>(first, last);
        const ElementMagnitude<T> a = magnitude(r.largest);
        const ElementMagnitude<T> b = magnitude(r.least);
        s.maxAbs = a < b ? b : a;
        s.hasNegative = isNegative(r.least);
    }
    return s;
}

// 64-bit integers (SSE2 compares no 64-bit lanes): two chains without
// branches.
template <class T>
ElementStatistics<T> chainedStatistics(const T* first, const T* last) {
    ElementStatistics<T> s;
    T least = T(0);
    for (; first != last; ++first) {
        const T x = *first;
        const ElementMagnitude<T> a = magnitude(x);
        s.maxAbs = a > s.maxAbs ? a : s.maxAbs;
        least = x < least ? x : least;
    }
    s.hasNegative = isNegative(least);
    return s;
}

}  // namespace stats_detail

// The fold over [first, last): element pointers of a dense view or the
// densifying iterators of a sparse one. Runs shorter than one pass's block
// (a single element of the compact display) go element by element.
template <class T, class It>
ElementStatistics<T> foldElementStatistics(It first, It last) {
    using namespace stats_detail;
    if constexpr (std::is_pointer_v<It> && isScannedKind<T>) {
        if (fillsAScanBlock(first, last)) {
            return scannedStatistics<T>(first, last);
        }
    } else if constexpr (std::is_pointer_v<It> && !isFloatingKind<T> && !isComplexKind<T> &&
                         !std::is_same_v<T, bool>) {
        return chainedStatistics<T>(first, last);
    }
    ElementStatistics<T> s;
    for (; !(first == last); ++first) {
        updateElementStatistics<T>(s, *first);
    }
    return s;
}

}  // namespace services::io
