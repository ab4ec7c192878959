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

namespace services::io {

namespace scan_detail {

constexpr std::size_t kVectors = 4;  // independent accumulators per pass
constexpr std::size_t kBlockBytes = kVectors * 16;

// Floating lanes. max and min return their second operand when either is
// NaN, so max(x, acc) and min(x, acc) leave a NaN x out.
struct DoubleLanes {
    using T = double;
    using V = __m128d;
    static constexpr std::size_t kWidth = 2;
    static constexpr bool kNegatives = true;
    // 2^52: every double from here on is whole; below it, adding and taking
    // away 2^52 gives a whole number, the same one only for a whole x.
    static constexpr T kWhole = 4503599627370496.0;
    static V load(const T* p) { return _mm_loadu_pd(p); }
    static V splat(T x) { return _mm_set1_pd(x); }
    static V zero() { return _mm_setzero_pd(); }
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
    static constexpr bool kNegatives = true;
    static constexpr T kWhole = 8388608.0f;  // 2^23, as 2^52 for double
    static V load(const T* p) { return _mm_loadu_ps(p); }
    static V splat(T x) { return _mm_set1_ps(x); }
    static V zero() { return _mm_setzero_ps(); }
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

// The lanes of an integer kind, held biased.
template <class Int>
struct IntegerLanes : IntegerLaneOps<sizeof(Int)> {
    using T = Int;
    using V = __m128i;
    using Ops = IntegerLaneOps<sizeof(Int)>;
    static constexpr std::size_t kWidth = 16 / sizeof(T);
    static constexpr bool kNegatives = std::is_signed_v<T>;  // else the least stays zero
    static V bias() {
        return std::is_signed_v<T> == Ops::kSigned ? _mm_setzero_si128() : Ops::signBits();
    }
    static V zero() { return bias(); }
    static V load(const T* p) {
        return _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const V*>(p)), bias());
    }
    static void store(T* p, V a) {
        const V unbiased = _mm_xor_si128(a, bias());
        std::memcpy(p, &unbiased, sizeof(unbiased));
    }
};

template <class T>
using FloatingLanes = std::conditional_t<std::is_same_v<T, float>, FloatLanes, DoubleLanes>;

template <class L>
constexpr std::size_t kBlock = kVectors * L::kWidth;  // elements per block

template <class L>
struct Accumulators {
    typename L::V largest[kVectors];
    typename L::V least[kVectors];
    typename L::V fraction;  // floating passes only

    Accumulators() : fraction(L::zero()) {
        for (std::size_t k = 0; k < kVectors; ++k) {
            largest[k] = L::zero();
            least[k] = L::zero();
        }
    }
};

// What one block of a pass asks.
enum class Pass {
    kWithFraction,  // largest, least and whether a finite element has a fraction
    kPlain,         // largest and least (integers; floating once a fraction was seen)
    kFiniteOnly,    // the largest finite magnitude, when an infinity was the largest
};

template <class L, Pass P>
inline void scanBlock(const typename L::T* p, Accumulators<L>& acc) {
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
            if constexpr (L::kNegatives) {
                acc.least[k] = L::min(x, acc.least[k]);
            }
        }
        if constexpr (P == Pass::kWithFraction) {
            // NaN and everything from kWhole on become kWhole, which is whole.
            const V whole = L::splat(L::kWhole);
            const V b = L::min(L::abs(x), whole);
            acc.fraction = L::bitOr(acc.fraction, L::notEqual(L::sub(L::add(b, whole), whole), b));
        }
    }
}

// Whole blocks from p to end; a pass that looks for a fraction stops after
// the first block that has one. Returns where it stopped.
template <class L, Pass P>
const typename L::T* scanBlocks(const typename L::T* p, const typename L::T* end,
                                Accumulators<L>& acc) {
    for (; p != end; p += kBlock<L>) {
        scanBlock<L, P>(p, acc);
        if constexpr (P == Pass::kWithFraction) {
            if (L::any(acc.fraction)) {
                return p + kBlock<L>;
            }
        }
    }
    return p;
}

// The last elements, fewer than a block, padded with zeros.
template <class L, Pass P>
void scanTail(const typename L::T* p, const typename L::T* last, Accumulators<L>& acc) {
    typename L::T tail[kBlock<L>] = {};
    if (p != last) {
        std::memcpy(tail, p, static_cast<std::size_t>(last - p) * sizeof(*p));
    }
    scanBlock<L, P>(tail, acc);
}

template <class L>
const typename L::T* blocksEnd(const typename L::T* first, const typename L::T* last) {
    const auto n = static_cast<std::size_t>(last - first);
    return first + (n - n % kBlock<L>);
}

// The largest (or least) lane of the accumulators, none of which holds NaN.
template <class L, bool kLargest>
typename L::T reduce(const typename L::V (&v)[kVectors]) {
    const auto pick = [](typename L::V a, typename L::V b) {
        return kLargest ? L::max(a, b) : L::min(a, b);
    };
    typename L::T lanes[L::kWidth];
    L::store(lanes, pick(pick(v[0], v[1]), pick(v[2], v[3])));
    typename L::T r = lanes[0];
    for (const typename L::T x : lanes) {
        r = (kLargest ? x > r : x < r) ? x : r;
    }
    return r;
}

}  // namespace scan_detail

// Whether [first, last) holds at least one whole block of a pass.
template <class T>
bool fillsAScanBlock(const T* first, const T* last) {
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
    Accumulators<L> acc;
    const T* end = blocksEnd<L>(first, last);
    // Once a fraction has been seen only the largest and the least are left.
    const T* p = scanBlocks<L, Pass::kWithFraction>(first, end, acc);
    p = scanBlocks<L, Pass::kPlain>(p, end, acc);
    scanTail<L, Pass::kWithFraction>(p, last, acc);
    const T largest = reduce<L, true>(acc.largest);
    const T least = reduce<L, false>(acc.least);
    const T leastMagnitude = -least;
    return {largest < leastMagnitude ? leastMagnitude : largest, least, L::any(acc.fraction)};
}

// The largest finite magnitude over [first, last) of float or double.
template <class T>
T scanFiniteLargest(const T* first, const T* last) {
    using namespace scan_detail;
    using L = FloatingLanes<T>;
    Accumulators<L> acc;
    scanTail<L, Pass::kFiniteOnly>(
        scanBlocks<L, Pass::kFiniteOnly>(first, blocksEnd<L>(first, last), acc), last, acc);
    return reduce<L, true>(acc.largest);
}

template <class T>
struct IntegerScan {
    T largest;  // at least zero
    T least;    // at most zero
};

// One pass over [first, last) of an integer kind of 1, 2 or 4 bytes.
template <class T>
IntegerScan<T> scanIntegers(const T* first, const T* last) {
    using namespace scan_detail;
    using L = IntegerLanes<T>;
    Accumulators<L> acc;
    scanTail<L, Pass::kPlain>(scanBlocks<L, Pass::kPlain>(first, blocksEnd<L>(first, last), acc),
                              last, acc);
    return {reduce<L, true>(acc.largest), reduce<L, false>(acc.least)};
}

}  // namespace services::io
