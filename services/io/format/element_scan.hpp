#pragma once

// The passes over contiguous element data behind the format decision, in
// SSE2 (the build's baseline): the largest and the least element and, for
// floating kinds, whether any finite element has a fraction, all in one pass,
// four vectors at a time in independent accumulators. The answers equal the
// element-by-element fold's exactly: max and min are exact in any order, a
// NaN never reaches an accumulator, and a zero (the padding of the tail)
// changes none of them.

#include <emmintrin.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>

namespace services::io::scan {

namespace scan_detail {

constexpr std::size_t kVectors = 4;  // independent accumulators per pass
constexpr std::size_t kBlockBytes = kVectors * 16;

// Floating lanes. max and min return their second operand when either is
// NaN, so max(x, acc) and min(x, acc) leave a NaN x out.
struct DoubleLanes {
    using T = double;
    using V = __m128d;
    static constexpr std::size_t kWidth = 2;
    // 2^52: every double from here on is whole; below it, adding and taking
    // away 2^52 gives a whole number, the same one only for a whole x.
    static constexpr T kWhole = 4503599627370496.0;
    static V load(const T* p) { return _mm_loadu_pd(p); }
    static V splat(T x) { return _mm_set1_pd(x); }
    static V abs(V x) { return _mm_andnot_pd(_mm_set1_pd(-0.0), x); }
    static V max(V a, V b) { return _mm_max_pd(a, b); }
    static V min(V a, V b) { return _mm_min_pd(a, b); }
    static V add(V a, V b) { return _mm_add_pd(a, b); }
    static V sub(V a, V b) { return _mm_sub_pd(a, b); }
    static V notEqual(V a, V b) { return _mm_cmpneq_pd(a, b); }
    static V lessEqual(V a, V b) { return _mm_cmple_pd(a, b); }
    static V bitAnd(V a, V b) { return _mm_and_pd(a, b); }
    static V bitOr(V a, V b) { return _mm_or_pd(a, b); }
    static bool any(V a) { return _mm_movemask_pd(a) != 0; }
    static void store(T* p, V a) { _mm_storeu_pd(p, a); }
};

struct FloatLanes {
    using T = float;
    using V = __m128;
    static constexpr std::size_t kWidth = 4;
    static constexpr T kWhole = 8388608.0f;  // 2^23, as 2^52 for double
    static V load(const T* p) { return _mm_loadu_ps(p); }
    static V splat(T x) { return _mm_set1_ps(x); }
    static V abs(V x) { return _mm_andnot_ps(_mm_set1_ps(-0.0f), x); }
    static V max(V a, V b) { return _mm_max_ps(a, b); }
    static V min(V a, V b) { return _mm_min_ps(a, b); }
    static V add(V a, V b) { return _mm_add_ps(a, b); }
    static V sub(V a, V b) { return _mm_sub_ps(a, b); }
    static V notEqual(V a, V b) { return _mm_cmpneq_ps(a, b); }
    static V lessEqual(V a, V b) { return _mm_cmple_ps(a, b); }
    static V bitAnd(V a, V b) { return _mm_and_ps(a, b); }
    static V bitOr(V a, V b) { return _mm_or_ps(a, b); }
    static bool any(V a) { return _mm_movemask_ps(a) != 0; }
    static void store(T* p, V a) { _mm_storeu_ps(p, a); }
};

template <class T>
using FloatingLanes = std::conditional_t<std::is_same_v<T, float>, FloatLanes, DoubleLanes>;

// What one block of a floating pass asks.
enum class Pass {
    kWithFraction,  // largest, least and whether a finite element has a fraction
    kPlain,         // largest and least, once a fraction has been seen
    kFiniteOnly,    // the largest finite magnitude, when an infinity was the largest
};

template <class L>
struct FloatingAccumulators {
    typename L::V largest[kVectors];
    typename L::V least[kVectors];
    typename L::V fraction;

    FloatingAccumulators() : fraction(L::splat(0)) {
        for (std::size_t k = 0; k < kVectors; ++k) {
            largest[k] = L::splat(0);
            least[k] = L::splat(0);
        }
    }
};

template <class L, Pass P>
inline void scanFloatingBlock(const typename L::T* p, FloatingAccumulators<L>& acc) {
    using V = typename L::V;
#pragma GCC unroll 4
    for (std::size_t k = 0; k < kVectors; ++k) {
        const V x = L::load(p + k * L::kWidth);
        if constexpr (P == Pass::kFiniteOnly) {
            const V a = L::abs(x);
            const V finite = L::lessEqual(a, L::splat(std::numeric_limits<typename L::T>::max()));
            acc.largest[k] = L::max(L::bitAnd(a, finite), acc.largest[k]);
        } else {
            acc.largest[k] = L::max(x, acc.largest[k]);
            acc.least[k] = L::min(x, acc.least[k]);
        }
        if constexpr (P == Pass::kWithFraction) {
            // NaN and everything from kWhole on become kWhole, which is whole.
            const V whole = L::splat(L::kWhole);
            const V b = L::min(L::abs(x), whole);
            acc.fraction = L::bitOr(acc.fraction, L::notEqual(L::sub(L::add(b, whole), whole), b));
        }
    }
}

template <class L>
constexpr std::size_t kFloatingBlock = kVectors * L::kWidth;

// Whole blocks from p to end; a pass that looks for a fraction stops after
// the first block that has one, and returns where it stopped.
template <class L, Pass P>
const typename L::T* scanFloatingBlocks(const typename L::T* p, const typename L::T* end,
                                        FloatingAccumulators<L>& acc) {
    for (; p != end; p += kFloatingBlock<L>) {
        scanFloatingBlock<L, P>(p, acc);
        if constexpr (P == Pass::kWithFraction) {
            if (L::any(acc.fraction)) {
                return p + kFloatingBlock<L>;
            }
        }
    }
    return p;
}

// The last elements, fewer than a block, padded with zeros.
template <class L, Pass P>
void scanFloatingTail(const typename L::T* p, const typename L::T* last,
                      FloatingAccumulators<L>& acc) {
    typename L::T tail[kFloatingBlock<L>] = {};
    if (p != last) {
        std::memcpy(tail, p, static_cast<std::size_t>(last - p) * sizeof(*p));
    }
    scanFloatingBlock<L, P>(tail, acc);
}

template <class L>
const typename L::T* floatingBlocksEnd(const typename L::T* first, const typename L::T* last) {
    const auto n = static_cast<std::size_t>(last - first);
    return first + (n - n % kFloatingBlock<L>);
}

template <class L>
typename L::T reduceMax(const typename L::V (&v)[kVectors]) {
    typename L::V m = L::max(L::max(v[0], v[1]), L::max(v[2], v[3]));
    typename L::T lanes[L::kWidth];
    L::store(lanes, m);
    typename L::T r = lanes[0];
    for (std::size_t i = 1; i < L::kWidth; ++i) {
        r = lanes[i] > r ? lanes[i] : r;
    }
    return r;
}

template <class L>
typename L::T reduceMin(const typename L::V (&v)[kVectors]) {
    typename L::V m = L::min(L::min(v[0], v[1]), L::min(v[2], v[3]));
    typename L::T lanes[L::kWidth];
    L::store(lanes, m);
    typename L::T r = lanes[0];
    for (std::size_t i = 1; i < L::kWidth; ++i) {
        r = lanes[i] < r ? lanes[i] : r;
    }
    return r;
}

// Integer lanes of 1, 2 and 4 bytes: SSE2 has the unsigned max and min of
// bytes, the signed ones of 16-bit lanes, and for 32-bit lanes a signed
// comparison to select with. A kind of the other signedness is biased into
// the lanes' own by flipping its sign bit, which keeps the order.
template <std::size_t kBytes>
struct IntegerLaneOps;

template <>
struct IntegerLaneOps<1> {
    static constexpr bool kSigned = false;
    static __m128i signBits() { return _mm_set1_epi8(static_cast<char>(0x80)); }
    static __m128i max(__m128i a, __m128i b) { return _mm_max_epu8(a, b); }
    static __m128i min(__m128i a, __m128i b) { return _mm_min_epu8(a, b); }
};

template <>
struct IntegerLaneOps<2> {
    static constexpr bool kSigned = true;
    static __m128i signBits() { return _mm_set1_epi16(static_cast<short>(0x8000)); }
    static __m128i max(__m128i a, __m128i b) { return _mm_max_epi16(a, b); }
    static __m128i min(__m128i a, __m128i b) { return _mm_min_epi16(a, b); }
};

template <>
struct IntegerLaneOps<4> {
    static constexpr bool kSigned = true;
    static __m128i signBits() { return _mm_set1_epi32(static_cast<int>(0x80000000u)); }
    static __m128i select(__m128i mask, __m128i a, __m128i b) {
        return _mm_or_si128(_mm_and_si128(mask, a), _mm_andnot_si128(mask, b));
    }
    static __m128i max(__m128i a, __m128i b) { return select(_mm_cmpgt_epi32(a, b), a, b); }
    static __m128i min(__m128i a, __m128i b) { return select(_mm_cmpgt_epi32(b, a), a, b); }
};

template <class T>
struct IntegerLanes {
    using Ops = IntegerLaneOps<sizeof(T)>;
    static constexpr std::size_t kWidth = 16 / sizeof(T);
    static constexpr bool kLeast = std::is_signed_v<T>;  // an unsigned kind has no negative
    static __m128i bias() {
        return std::is_signed_v<T> == Ops::kSigned ? _mm_setzero_si128() : Ops::signBits();
    }
};

template <class T>
struct IntegerAccumulators {
    __m128i largest[kVectors];
    __m128i least[kVectors];

    IntegerAccumulators() {
        for (std::size_t k = 0; k < kVectors; ++k) {
            largest[k] = IntegerLanes<T>::bias();  // a biased zero
            least[k] = largest[k];
        }
    }
};

template <class T>
inline void scanIntegerBlock(const T* p, IntegerAccumulators<T>& acc) {
    using L = IntegerLanes<T>;
    const __m128i bias = L::bias();
#pragma GCC unroll 4
    for (std::size_t k = 0; k < kVectors; ++k) {
        const __m128i x = _mm_xor_si128(
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k * L::kWidth)), bias);
        acc.largest[k] = L::Ops::max(x, acc.largest[k]);
        if constexpr (L::kLeast) {
            acc.least[k] = L::Ops::min(x, acc.least[k]);
        }
    }
}

// The lanes of a biased accumulator as values of T.
template <class T>
void integerLanes(__m128i v, T (&lanes)[IntegerLanes<T>::kWidth]) {
    v = _mm_xor_si128(v, IntegerLanes<T>::bias());
    std::memcpy(lanes, &v, sizeof(lanes));
}

}  // namespace scan_detail

// Whether [first, last) holds at least one whole block of a pass.
template <class T>
bool fillsABlock(const T* first, const T* last) {
    return static_cast<std::size_t>(last - first) * sizeof(T) >= scan_detail::kBlockBytes;
}

template <class T>
struct FloatingScan {
    T largestMagnitude;  // NaN left out, infinities not
    T least;             // NaN left out; zero when nothing is less
    bool fraction;       // a finite element that is not whole
};

// One pass over [first, last) of float or double.
template <class T>
FloatingScan<T> scanFloating(const T* first, const T* last) {
    using namespace scan_detail;
    using L = FloatingLanes<T>;
    FloatingAccumulators<L> acc;
    const T* end = floatingBlocksEnd<L>(first, last);
    // Once a fraction has been seen only the largest and the least are left.
    const T* p = scanFloatingBlocks<L, Pass::kWithFraction>(first, end, acc);
    p = scanFloatingBlocks<L, Pass::kPlain>(p, end, acc);
    scanFloatingTail<L, Pass::kWithFraction>(p, last, acc);
    const T largest = reduceMax<L>(acc.largest);
    const T least = reduceMin<L>(acc.least);
    const T leastMagnitude = -least;
    return {largest < leastMagnitude ? leastMagnitude : largest, least, L::any(acc.fraction)};
}

// The largest finite magnitude over [first, last) of float or double.
template <class T>
T scanFiniteLargest(const T* first, const T* last) {
    using namespace scan_detail;
    using L = FloatingLanes<T>;
    FloatingAccumulators<L> acc;
    const T* p =
        scanFloatingBlocks<L, Pass::kFiniteOnly>(first, floatingBlocksEnd<L>(first, last), acc);
    scanFloatingTail<L, Pass::kFiniteOnly>(p, last, acc);
    return reduceMax<L>(acc.largest);
}

template <class T>
struct IntegerScan {
    T largest;  // at least zero
    T least;    // at most zero; zero for an unsigned kind
};

// One pass over [first, last) of an integer kind of 1, 2 or 4 bytes.
template <class T>
IntegerScan<T> scanIntegers(const T* first, const T* last) {
    using namespace scan_detail;
    using L = IntegerLanes<T>;
    constexpr std::size_t kBlock = kVectors * L::kWidth;
    IntegerAccumulators<T> acc;
    const auto n = static_cast<std::size_t>(last - first);
    const T* end = first + (n - n % kBlock);
    const T* p = first;
    for (; p != end; p += kBlock) {
        scanIntegerBlock<T>(p, acc);
    }
    T tail[kBlock] = {};
    if (p != last) {
        std::memcpy(tail, p, static_cast<std::size_t>(last - p) * sizeof(T));
    }
    scanIntegerBlock<T>(tail, acc);
    T lanes[L::kWidth];
    IntegerScan<T> r{0, 0};
    for (std::size_t k = 0; k < kVectors; ++k) {
        integerLanes<T>(acc.largest[k], lanes);
        for (const T x : lanes) {
            r.largest = x > r.largest ? x : r.largest;
        }
        if constexpr (L::kLeast) {
            integerLanes<T>(acc.least[k], lanes);
            for (const T x : lanes) {
                r.least = x < r.least ? x : r.least;
            }
        }
    }
    return r;
}

}  // namespace services::io::scan
