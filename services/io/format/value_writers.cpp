#include "services/io/format/value_writers.hpp"

#include <bit>
#include <cmath>
#include <cstdint>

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

// Two lanes of doubles; a mask has all bits set in a lane where it holds.
using Lanes = __m128d;

// (The mask on the right: no copy of it where v is not needed again.)
Lanes magnitudes(Lanes v) {
    return _mm_and_pd(v, _mm_castsi128_pd(_mm_set1_epi64x(0x7FFFFFFFFFFFFFFF)));
}
Lanes select(Lanes mask, Lanes yes, Lanes no) {
    return _mm_or_pd(_mm_and_pd(mask, yes), _mm_andnot_pd(mask, no));
}
bool any(Lanes mask) {
    return _mm_movemask_pd(mask) != 0;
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

// One register of two expansions: x, its bound, the quick test's limits,
// the remainder, the last two convergents, the result (all bits zero until
// the lane stops: a lane stops once, and its denominator is not zero) and
// the lane masks.
struct LanePair {
    Lanes x, bound, below, above, r, h1, q1, h2, q2, n, d;
    Lanes live;  // still expanding
};

// roundHalfAway of each lane (below 2^51; a lane above leaves the exact
// range by its term), and r minus it in `rest`. Ties are rare: mended
// behind a branch, off the path of the next term.
[[gnu::always_inline]] inline Lanes nearestWhole(Lanes r, Lanes& rest) {
    const Lanes magic = _mm_set1_pd(kMagic);
    Lanes t = _mm_sub_pd(_mm_add_pd(r, magic), magic);
    rest = _mm_sub_pd(r, t);
    const Lanes tie = _mm_cmpeq_pd(magnitudes(rest), _mm_set1_pd(0.5));
    if (any(tie)) {
        t = select(tie,
                   _mm_add_pd(r, _mm_or_pd(_mm_and_pd(r, _mm_set1_pd(-0.0)), _mm_set1_pd(0.5))), t);
        rest = _mm_sub_pd(r, t);
    }
    return t;
}

// The first term: the lanes the quick forms cover (normal x and bound,
// the convergent 0/1 outside the tolerance, the term below 2^49) start;
// the others get a value that ends at once, and go alone.
[[gnu::always_inline]] inline void startPair(LanePair& p, Lanes xs, double tolerance) {
    const Lanes least = _mm_set1_pd(kLeastNormal);
    const Lanes ax = magnitudes(xs);
    const Lanes bound = _mm_mul_pd(ax, _mm_set1_pd(tolerance));
    // NaN and the infinities fail this too; 0/1 is within when |x| <= bound.
    const Lanes covered = _mm_and_pd(
        _mm_and_pd(_mm_cmpge_pd(ax, least), _mm_cmple_pd(ax, _mm_set1_pd(kGreatestNormal))),
        _mm_and_pd(_mm_cmpge_pd(bound, least), _mm_cmpgt_pd(ax, bound)));
    p.x = select(covered, xs, _mm_set1_pd(1));
    p.bound = select(covered, bound, _mm_set1_pd(kLeastNormal));
    const Lanes slack = _mm_mul_pd(_mm_add_pd(magnitudes(p.x), p.bound), _mm_set1_pd(kLaneSlack));
    p.below = _mm_sub_pd(p.bound, slack);
    p.above = _mm_add_pd(p.bound, slack);
    Lanes rest;
    const Lanes t = nearestWhole(p.x, rest);
    // One term keeps the sign of x ("-0" too), as the back-substitution
    // gives it; the next convergent is the same with either zero.
    const Lanes sign = _mm_set1_pd(-0.0);
    p.h1 = _mm_or_pd(_mm_andnot_pd(sign, t), _mm_and_pd(sign, p.x));
    p.q1 = _mm_set1_pd(1);
    p.h2 = _mm_set1_pd(1);
    p.q2 = _mm_setzero_pd();
    p.live = _mm_and_pd(covered, _mm_cmplt_pd(magnitudes(t), _mm_set1_pd(kLaneExact)));
    // The test of the first convergent t/1 needs no quick form: t - x is
    // exact, so |t/1 - x| is |rest|; a rest of zero is within too.
    const Lanes stop = _mm_and_pd(p.live, _mm_cmple_pd(magnitudes(rest), p.bound));
    p.n = _mm_and_pd(stop, p.h1);
    p.d = _mm_and_pd(stop, p.q1);
    p.live = _mm_andnot_pd(stop, p.live);
    p.r = _mm_div_pd(_mm_set1_pd(1), rest);
}

// Whether |n/d - x| <= bound for the last convergent, as that expression
// computes it: from |n - d x| against d times the limits, the division
// only between them.
[[gnu::always_inline]] inline Lanes withinTolerance(const LanePair& p) {
    const Lanes e = magnitudes(_mm_sub_pd(p.h1, _mm_mul_pd(p.q1, p.x)));
    const Lanes d = magnitudes(p.q1);
    Lanes within = _mm_cmplt_pd(e, _mm_mul_pd(d, p.below));
    const Lanes open =
        _mm_andnot_pd(_mm_or_pd(within, _mm_cmpgt_pd(e, _mm_mul_pd(d, p.above))), p.live);
    if (any(open)) {
        within =
            select(open, _mm_cmple_pd(magnitudes(_mm_sub_pd(_mm_div_pd(p.h1, p.q1), p.x)), p.bound),
                   within);
    }
    return within;
}

// The next term of the live lanes, then the test of its convergent. A
// lane stops with that convergent where it is within the tolerance or the
// remainder of the term is zero; one whose convergent leaves the exact
// range goes alone (it never stops). A stopped lane's state is never read
// again.
[[gnu::always_inline]] inline void stepPair(LanePair& p) {
    Lanes rest;
    const Lanes t = nearestWhole(p.r, rest);
    const Lanes h = _mm_add_pd(_mm_mul_pd(t, p.h1), p.h2);
    const Lanes q = _mm_add_pd(_mm_mul_pd(t, p.q1), p.q2);
    p.live = _mm_and_pd(
        p.live, _mm_cmplt_pd(_mm_max_pd(magnitudes(h), magnitudes(q)), _mm_set1_pd(kLaneExact)));
    p.h2 = p.h1;
    p.q2 = p.q1;
    p.h1 = h;
    p.q1 = q;
    p.r = _mm_div_pd(_mm_set1_pd(1), rest);
    const Lanes stop =
        _mm_and_pd(_mm_or_pd(_mm_cmpeq_pd(rest, _mm_setzero_pd()), withinTolerance(p)), p.live);
    p.n = _mm_or_pd(p.n, _mm_and_pd(stop, h));
    p.d = _mm_or_pd(p.d, _mm_and_pd(stop, q));
    p.live = _mm_andnot_pd(stop, p.live);
}

// The results of a register whose lanes have all stopped or gone alone:
// the denominator made positive, the numerator's sign with it; a lane that
// went alone (its denominator still zero) made again by the single-value
// function. Lanes past `count` hold padding.
void finishPair(const LanePair& p, const double* x, int first, int count, double tolerance,
                RationalParts* out) {
    const Lanes flip = _mm_and_pd(p.d, _mm_set1_pd(-0.0));
    double ns[2], ds[2];
    _mm_storeu_pd(ns, _mm_xor_pd(p.n, flip));
    _mm_storeu_pd(ds, _mm_xor_pd(p.d, flip));
    const int alone = _mm_movemask_pd(_mm_cmpeq_pd(p.d, _mm_setzero_pd()));
    for (int i = 0; i < 2 && first + i < count; ++i) {
        out[first + i] = (alone >> i & 1) != 0 ? rationalApproximation(x[first + i], tolerance)
                                               : RationalParts{ns[i], ds[i]};
    }
}

// startPair of x[i] and x[i + 1]; padding (1, which stops at its first
// term) past the count.
[[gnu::always_inline]] inline void startPairAt(LanePair& p, const double* x, int i, int count,
                                               double tolerance) {
    // Straight from x: a pair put together in memory would be read back
    // before its stores could be forwarded.
    startPair(p, i + 1 < count ? _mm_loadu_pd(x + i) : _mm_setr_pd(x[i], 1), tolerance);
}

// The expansions of the values side by side in G registers of two lanes
// (their chains of divisions overlap). A register whose lanes are done
// takes the next two values: the registers stay full, and no value waits
// on the slowest of a fixed group. Both lanes of a register start
// together, so one count of steps serves both.
template <int G>
void approximateStream(const double* x, int count, double tolerance, RationalParts* out) {
    LanePair p[G];
    int first[G];  // the index of lane 0's value
    int steps[G] = {};
    int next = 0;
    unsigned busy = 0;  // a bit for each register that holds values
    // Inlined where it is used: as a call it costs a tenth of the stream.
    const auto start = [&](int g) __attribute__((always_inline)) {
        startPairAt(p[g], x, next, count, tolerance);
        first[g] = next;
        steps[g] = 0;
        next += 2;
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
#pragma GCC unroll 8
        for (int g = 0; g < G; ++g) {
            stepPair(p[g]);
            done |= static_cast<unsigned>(!any(p[g].live) | (++steps[g] == kLaneTerms)) << g;
        }
        for (done &= busy; done != 0; done &= done - 1) {
            const int g = std::countr_zero(done);
            finishPair(p[g], x, first[g], count, tolerance, out);
            if (next < count) {
                start(g);
            } else {
                busy &= ~(1u << g);
            }
        }
    }
}

}  // namespace

void rationalApproximations(const double* x, int count, double tolerance, RationalParts* out) {
    approximateStream<kRatioGroup / 2>(x, count, tolerance, out);
}

#else

void rationalApproximations(const double* x, int count, double tolerance, RationalParts* out) {
    for (int i = 0; i < count; ++i) {
        out[i] = rationalApproximation(x[i], tolerance);
    }
}

#endif

}  // namespace services::io
