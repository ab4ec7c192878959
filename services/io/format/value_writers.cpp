#include "services/io/format/value_writers.hpp"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace services::io {

namespace {

// Convergents below this are the same integers in either order of the
// recurrence (see rationalApproximation).
constexpr double kExact = 1125899906842624.0;  // 2^50
// Added and taken away, rounds a value below 2^51 to the nearest whole one.
constexpr double kMagic = 0x1.8p52;
// The share of the quick tolerance test's magnitudes it leaves to the
// division, and the range of |x| and its bound where no product in it
// overflows or loses its precision below the normal range.
constexpr double kSlack = 0x1p-40;
constexpr double kLeastNormal = 0x1p-900;
constexpr double kGreatestNormal = 0x1p900;

// The convergent of terms[0..k] by back-substitution: the order of
// operations of the result.
void convergent(const double* terms, int k, double& n, double& d) {
    n = terms[k];
    d = 1;
    for (int j = k; j >= 1; --j) {
        const double next = n * terms[j - 1] + d;
        d = n;
        n = next;
    }
}

// std::round without the library call, but for the sign of a zero (r
// from -0.5 to 0 gives +0). Below 2^51 the magic sum rounds to nearest
// with ties to even in two additions; a tie, which must go away from zero,
// is mended off the path of the next term.
double roundHalfAway(double r) {
    if (!(std::fabs(r) < 0x1p51)) {
        return std::round(r);
    }
    double t = (r + kMagic) - kMagic;
    if (std::fabs(r - t) == 0.5) {
        t = r + std::copysign(0.5, r);
    }
    return t;
}

// Whether |n/d - x| <= bound, as that expression computes it. With
// `quick` (n and d whole below 2^50, |x| and bound normal and far from
// overflow) d * |n/d - x| is taken from one product; only where it is
// within rounding of d * bound does the division decide. The rounding
// errors of both forms together are below 2^-50 of
// |n| + |n - d x| + d * bound; the slack is 2^-40 of it.
bool withinTolerance(double n, double d, double x, double bound, bool quick) {
    if (quick) {
        const double e = std::fabs(n - d * x);
        const double b = bound * std::fabs(d);
        const double slack = (std::fabs(n) + e + b) * kSlack;
        if (e + slack < b) {
            return true;
        }
        if (e - slack > b) {
            return false;
        }
    }
    return std::fabs(n / d - x) <= bound;
}

}  // namespace

RationalParts rationalApproximation(double x, double tolerance) {
    if (std::isnan(x)) {
        return {0, 0};
    }
    if (std::isinf(x)) {
        return {x > 0 ? 1.0 : -1.0, 0};
    }
    // The convergents for the test of the tolerance come from the forward
    // recurrence, one step per term: the same integers as the
    // back-substitution while they stay below 2^50, where every product and
    // sum of either order is exact (the terms after the first are at least
    // 2 in magnitude, so the back-substitution's partial values are at most
    // the convergent's). Past that each is made again by back-substitution,
    // and so is the result.
    const double bound = std::fabs(x) * tolerance;
    const double ax = std::fabs(x);
    const bool normal = ax >= kLeastNormal && ax <= kGreatestNormal && bound >= kLeastNormal;
    double n = 0;
    double d = 1;
    double r = x;
    double terms[24];
    double h1 = 1, q1 = 0;  // the previous convergent
    double h2 = 0, q2 = 1;  // the one before
    bool exact = true;
    int last = -1;
    for (int k = 0;; ++k) {
        if (withinTolerance(n, d, x, bound, exact && normal)) {
            break;
        }
        const double t = roundHalfAway(r);
        terms[k] = t;
        last = k;
        r -= t;
        if (exact) {
            const double h = t * h1 + h2;
            const double q = t * q1 + q2;
            exact = std::fabs(t) < kExact && std::fabs(t * h1) < kExact &&
                    std::fabs(t * q1) < kExact && std::fabs(h) < kExact && std::fabs(q) < kExact;
            h2 = h1;
            q2 = q1;
            h1 = h;
            q1 = q;
        }
        if (exact) {
            n = h1;
            d = q1;
        } else {
            convergent(terms, k, n, d);
        }
        if (r == 0) {
            break;
        }
        r = 1 / r;
        // A reciprocal that overflows (x subnormal) ends the expansion.
        if (!std::isfinite(r) || k + 1 == 24) {
            break;
        }
    }
    if (last == 0) {
        // One term: its own sign, that of x ("-0" included), as the
        // back-substitution gives it.
        n = std::copysign(terms[0], x);
        d = 1;
    } else if (last > 0 && !exact) {
        convergent(terms, last, n, d);
    }
    if (d < 0) {
        n = -n;
        d = -d;
    }
    return {n, d};
}

#if defined(__SSE2__)

namespace {

// The lanes are the compiler's vector types, not one instruction set's
// intrinsics: the same source is the two-lane form of the baseline target
// and, inlined into a function built for AVX2, the four-lane form. Every
// operation is an IEEE add, subtract, multiply, divide or compare, so both
// make the same doubles. (GCC warns that returning such vectors changes a
// call's ABI, and notes it for one taken by value: every function of them
// here is inlined, so they are taken by reference and the warning, which
// comes at the end of the file, is off.)
#pragma GCC diagnostic ignored "-Wpsabi"

template <int N>
struct Lanes {
    typedef double D __attribute__((vector_size(8 * N)));
    // A mask: all bits set in a lane where it holds.
    typedef std::int64_t M __attribute__((vector_size(8 * N)));
};

template <class V>
[[gnu::always_inline]] inline V splat(auto v) {
    V lanes;
    for (int i = 0; i < static_cast<int>(sizeof(V) / 8); ++i) {
        lanes[i] = v;
    }
    return lanes;
}

template <class D>
[[gnu::always_inline]] inline D magnitudes(const D& v) {
    using M = decltype(v < v);
    return reinterpret_cast<D>(reinterpret_cast<M>(v) & splat<M>(0x7FFFFFFFFFFFFFFF));
}
template <class D>
[[gnu::always_inline]] inline D signs(const D& v) {
    using M = decltype(v < v);
    return reinterpret_cast<D>(reinterpret_cast<M>(v) & splat<M>(std::int64_t(1) << 63));
}
template <class D>
[[gnu::always_inline]] inline D withSign(const D& magnitude, const D& sign) {
    using M = decltype(sign < sign);
    return reinterpret_cast<D>(reinterpret_cast<M>(magnitude) | reinterpret_cast<M>(sign));
}
template <class D>
[[gnu::always_inline]] inline D flipped(const D& v, const D& sign) {
    using M = decltype(sign < sign);
    return reinterpret_cast<D>(reinterpret_cast<M>(v) ^ reinterpret_cast<M>(sign));
}
// yes where the mask holds, else no. Four lanes by the sign of the mask
// (one blend); two bitwise: SSE2 compares no 64-bit lanes, so a vector ?:
// would go lane by lane.
template <class M, class V>
[[gnu::always_inline]] inline V select(const M& mask, const V& yes, const V& no) {
    if constexpr (sizeof(M) == 32) {
        return mask < 0 ? yes : no;
    } else {
        return reinterpret_cast<V>((mask & reinterpret_cast<M>(yes)) |
                                   (~mask & reinterpret_cast<M>(no)));
    }
}
template <class D>
[[gnu::always_inline]] inline D greater(const D& a, const D& b) {
    return a > b ? a : b;  // maxpd: b where either is NaN
}

// A bit for each lane where the mask holds (in lane order). Four lanes
// exist only inlined into the function built for AVX2, which has their
// mask move (GCC's own form of it folds the halves through memory); two
// lanes take the baseline's. Clang checks an operand against the function
// the asm is written in, not the one it ends up in, and takes the lanes'
// signs instead (its builds here are the fuzzing ones).
template <class M>
[[gnu::always_inline]] inline int laneBits(const M& mask) {
    if constexpr (sizeof(M) == 16) {
        return _mm_movemask_pd(reinterpret_cast<__m128d>(mask));
    } else {
#if defined(__clang__)
        return int(mask[0] < 0) | int(mask[1] < 0) << 1 | int(mask[2] < 0) << 2 |
               int(mask[3] < 0) << 3;
#else
        int bits;
        asm("vmovmskpd %1, %0" : "=r"(bits) : "x"(mask));
        return bits;
#endif
    }
}

template <class M>
[[gnu::always_inline]] inline bool any(const M& mask) {
    return laneBits(mask) != 0;
}

// Convergents whose parts stay below this give every product and sum of
// the next step below 2^50, where both orders of the recurrence are exact.
constexpr double kLaneExact = 0x1p49;
// The share of |d| * (|x| + bound) the lanes' quick tolerance test leaves to
// the division. Both forms of d * |n/d - x| are within 8 * 2^-53 of it
// where the test is close (|n| <= |d x| + e, e <= 2 d * bound), far below.
constexpr double kLaneSlack = 0x1p-37;
// The most terms a lane makes; one that needs more is made again alone.
constexpr int kLaneTerms = 16;

// One register of N expansions: x, its bound, the quick test's limits,
// the remainder and the last two convergents. A lane that stops keeps its
// last convergent (the result) in h1/q1; one that goes alone has a part of
// at least kLaneExact there, or is still live when its register finishes.
template <int N>
struct LaneSet {
    using D = typename Lanes<N>::D;
    using M = typename Lanes<N>::M;
    D x, bound, below, above, r, h1, q1, h2, q2;
    M live;  // still expanding
};

// roundHalfAway of each lane (below 2^51; a lane above leaves the exact
// range by its term), and r minus it in `rest`. Ties are rare: mended
// behind a branch, off the path of the next term.
template <class D>
[[gnu::always_inline]] inline D nearestWhole(const D& r, D& rest) {
    const D magic = splat<D>(kMagic);
    D t = (r + magic) - magic;
    rest = r - t;
    const auto tie = magnitudes(rest) == splat<D>(0.5);
    if (any(tie)) {
        t = select(tie, r + withSign(splat<D>(0.5), signs(r)), t);
        rest = r - t;
    }
    return t;
}

// The first term: the lanes the quick forms cover (normal x and bound,
// the convergent 0/1 outside the tolerance, the term below 2^49) start;
// the others get a value that ends at once, and go alone.
template <int N>
[[gnu::always_inline]] inline void startLanes(LaneSet<N>& p, const typename Lanes<N>::D& xs,
                                              double tolerance) {
    using D = typename Lanes<N>::D;
    const D least = splat<D>(kLeastNormal);
    const D ax = magnitudes(xs);
    const D bound = ax * tolerance;
    // NaN and the infinities fail this too; 0/1 is within when |x| <= bound.
    const auto covered =
        (ax >= least) & (ax <= splat<D>(kGreatestNormal)) & (bound >= least) & (ax > bound);
    p.x = select(covered, xs, splat<D>(1));
    p.bound = select(covered, bound, least);
    const D slack = (magnitudes(p.x) + p.bound) * kLaneSlack;
    p.below = p.bound - slack;
    p.above = p.bound + slack;
    D rest;
    const D t = nearestWhole(p.x, rest);
    // One term keeps the sign of x ("-0" too), as the back-substitution
    // gives it; the next convergent is the same with either zero. A lane
    // not covered is marked to go alone.
    p.h1 = select(covered, withSign(magnitudes(t), signs(p.x)), splat<D>(kLaneExact));
    p.q1 = splat<D>(1);
    p.h2 = splat<D>(1);
    p.q2 = splat<D>(0);
    p.live = covered & (magnitudes(t) < kLaneExact);
    // The test of the first convergent t/1 needs no quick form: t - x is
    // exact, so |t/1 - x| is |rest|; a rest of zero is within too.
    p.live &= ~(magnitudes(rest) <= p.bound);
    p.r = 1 / rest;
}

// Whether |h/q - x| <= bound for the convergent h/q, as that expression
// computes it: from |h - q x| against |q| times the limits, the division
// only between them.
template <int N>
[[gnu::always_inline]] inline typename Lanes<N>::M withinTolerance(const LaneSet<N>& p,
                                                                   const typename Lanes<N>::D& h,
                                                                   const typename Lanes<N>::D& q) {
    const auto e = magnitudes(h - q * p.x);
    const auto d = magnitudes(q);
    auto within = e < d * p.below;
    const auto open = ~(within | (e > d * p.above)) & p.live;
    if (any(open)) {
        within = select(open, magnitudes(h / q - p.x) <= p.bound, within);
    }
    return within;
}

// The next term of the live lanes, then the test of its convergent. A
// lane stops with that convergent where it is within the tolerance or the
// remainder of the term is zero; one whose convergent leaves the exact
// range goes alone (it never stops). A stopped lane's convergent is kept;
// the rest of its state is never read again.
template <int N>
[[gnu::always_inline]] inline void stepLanes(LaneSet<N>& p) {
    using D = typename Lanes<N>::D;
    D rest;
    const D t = nearestWhole(p.r, rest);
    const D h = t * p.h1 + p.h2;
    const D q = t * p.q1 + p.q2;
    const auto was = p.live;
    p.live &= greater(magnitudes(h), magnitudes(q)) < kLaneExact;
    p.h2 = p.h1;
    p.q2 = p.q1;
    p.h1 = select(was, h, p.h1);
    p.q1 = select(was, q, p.q1);
    p.r = 1 / rest;
    p.live &= ~((rest == 0) | withinTolerance(p, h, q));
}

// The results of a register whose lanes have all stopped or gone alone:
// the denominator made positive, the numerator's sign with it; a lane that
// went alone made again by the single-value function. Lanes past `count`
// hold padding.
template <int N>
[[gnu::always_inline]] inline void finishLanes(const LaneSet<N>& p, const double* x, int first,
                                               int count, double tolerance, RationalParts* out) {
    using D = typename Lanes<N>::D;
    const D flip = signs(p.q1);
    const D n = flipped(p.h1, flip);
    const D d = flipped(p.q1, flip);
    const int alone =
        laneBits(p.live | (greater(magnitudes(p.h1), magnitudes(p.q1)) >= kLaneExact));
    if (alone == 0 && first + N <= count) {
        // Both parts of each lane side by side, as RationalParts are.
        if constexpr (N == 2) {
            const D pairs[2] = {__builtin_shufflevector(n, d, 0, 2),
                                __builtin_shufflevector(n, d, 1, 3)};
            std::memcpy(out + first, pairs, sizeof pairs);
        } else {
            // Within each half first, then the halves: one shuffle each.
            const D even = __builtin_shufflevector(n, d, 0, 4, 2, 6);
            const D odd = __builtin_shufflevector(n, d, 1, 5, 3, 7);
            const D pairs[2] = {__builtin_shufflevector(even, odd, 0, 1, 4, 5),
                                __builtin_shufflevector(even, odd, 2, 3, 6, 7)};
            std::memcpy(out + first, pairs, sizeof pairs);
        }
        return;
    }
    for (int i = 0; i < N && first + i < count; ++i) {
        out[first + i] = (alone >> i & 1) != 0 ? rationalApproximation(x[first + i], tolerance)
                                               : RationalParts{n[i], d[i]};
    }
}

// startLanes of x[i] to x[i + N - 1]; padding (1, which stops at its
// first term) past the count.
template <int N>
[[gnu::always_inline]] inline void startLanesAt(LaneSet<N>& p, const double* x, int i, int count,
                                                double tolerance) {
    using D = typename Lanes<N>::D;
    D xs;
    if (i + N <= count) {
        // Straight from x: lanes put together in memory would be read back
        // before their stores could be forwarded.
        std::memcpy(&xs, x + i, sizeof xs);
    } else {
        xs = splat<D>(1);
        for (int j = 0; i + j < count; ++j) {
            xs[j] = x[i + j];
        }
    }
    startLanes(p, xs, tolerance);
}

// The expansions of the values side by side in G registers of N lanes
// (their chains of divisions overlap). A register whose lanes are done
// takes the next N values: the registers stay full, and no value waits
// on the slowest of a fixed group. The lanes of a register start
// together, so one deadline serves them all.
template <int N, int G>
[[gnu::always_inline]] inline void approximateStream(const double* x, int count, double tolerance,
                                                     RationalParts* out) {
    LaneSet<N> p[G];
    int first[G];     // the index of lane 0's value
    int deadline[G];  // the step after which a register's live lanes go alone
    int step = 0;
    int next = 0;
    unsigned busy = 0;  // a bit for each register that holds values
    const auto start = [&](int g) __attribute__((always_inline)) {
        startLanesAt(p[g], x, next, count, tolerance);
        first[g] = next;
        deadline[g] = step + kLaneTerms;
        next += N;
    };
    for (int g = 0; g < G && next < count; ++g) {
        start(g);
        busy |= 1u << g;
    }
    while (busy != 0) {
        // Every register's step written out, so that their chains
        // interleave, and one branch for all on whether any is done (a
        // branch for each would be mispredicted for each).
        unsigned done = 0;
        ++step;
#pragma GCC unroll 8
        for (int g = 0; g < G; ++g) {
            stepLanes(p[g]);
            done |= static_cast<unsigned>(!any(p[g].live) | (step == deadline[g])) << g;
        }
        for (done &= busy; done != 0; done &= done - 1) {
            const int g = std::countr_zero(done);
            finishLanes(p[g], x, first[g], count, tolerance, out);
            if (next < count) {
                start(g);
            } else {
                busy &= ~(1u << g);
            }
        }
    }
}

// Eight registers: fewer leave the divider idle, more are spilled.
constexpr int kLaneRegisters = 8;

void approximatePairs(const double* x, int count, double tolerance, RationalParts* out) {
    approximateStream<2, kLaneRegisters>(x, count, tolerance, out);
}

__attribute__((target("avx2"))) void approximateQuads(const double* x, int count,
                                                      double tolerance, RationalParts* out) {
    static_assert(4 * kLaneRegisters == kRatioGroup);
    approximateStream<4, kLaneRegisters>(x, count, tolerance, out);
}

}  // namespace

bool hasRatioLanes(RatioLanes form) {
    if (form == RatioLanes::pairs) {
        return true;
    }
    // The processor's facts are read by a constructor that may not have
    // run yet when another library's start-up displays a value.
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}

void rationalApproximations(const double* x, int count, double tolerance, RationalParts* out,
                            RatioLanes form) {
    (form == RatioLanes::quads ? approximateQuads : approximatePairs)(x, count, tolerance, out);
}

void rationalApproximations(const double* x, int count, double tolerance, RationalParts* out) {
    // Chosen once: the processor does not change.
    static const auto stream =
        hasRatioLanes(RatioLanes::quads) ? approximateQuads : approximatePairs;
    stream(x, count, tolerance, out);
}

#else

bool hasRatioLanes(RatioLanes form) {
    return form == RatioLanes::pairs;
}

void rationalApproximations(const double* x, int count, double tolerance, RationalParts* out,
                            RatioLanes) {
    for (int i = 0; i < count; ++i) {
        out[i] = rationalApproximation(x[i], tolerance);
    }
}

void rationalApproximations(const double* x, int count, double tolerance, RationalParts* out) {
    rationalApproximations(x, count, tolerance, out, RatioLanes::pairs);
}

#endif

}  // namespace services::io
