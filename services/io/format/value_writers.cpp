#include "services/io/format/value_writers.hpp"

#include <cmath>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace services::io {

namespace {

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
    double t = (r + 0x1.8p52) - 0x1.8p52;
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
        const double slack = (std::fabs(n) + e + b) * 0x1p-40;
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
    constexpr double kExact = 1125899906842624.0;
    const double bound = std::fabs(x) * tolerance;
    const double ax = std::fabs(x);
    const bool normal = ax >= 0x1p-900 && ax <= 0x1p900 && bound >= 0x1p-900;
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

Lanes magnitudes(Lanes v) {
    return _mm_andnot_pd(_mm_set1_pd(-0.0), v);
}
Lanes select(Lanes mask, Lanes yes, Lanes no) {
    return _mm_or_pd(_mm_and_pd(mask, yes), _mm_andnot_pd(mask, no));
}
bool any(Lanes mask) {
    return _mm_movemask_pd(mask) != 0;
}

}  // namespace

// The steps of rationalApproximation, lane by lane, while the convergents
// stay exact and the quick tolerance test applies; a lane that leaves that
// ground is made again alone. A lane that has ended keeps its state.
void rationalApproximations(const double (&x)[2], double tolerance, RationalParts (&out)[2]) {
    const Lanes exactBound = _mm_set1_pd(1125899906842624.0);
    const Lanes xs = _mm_set_pd(x[1], x[0]);
    const Lanes ax = magnitudes(xs);
    const Lanes bound = _mm_mul_pd(ax, _mm_set1_pd(tolerance));
    // NaN and the infinities fail this too.
    const Lanes normal = _mm_and_pd(_mm_and_pd(_mm_cmpge_pd(ax, _mm_set1_pd(0x1p-900)),
                                               _mm_cmple_pd(ax, _mm_set1_pd(0x1p900))),
                                    _mm_cmpge_pd(bound, _mm_set1_pd(0x1p-900)));
    const Lanes one = _mm_set1_pd(1);
    const Lanes magic = _mm_set1_pd(0x1.8p52);
    const Lanes half = _mm_set1_pd(0.5);
    Lanes n = _mm_setzero_pd();
    Lanes d = one;
    Lanes r = xs;
    Lanes h1 = one, q1 = _mm_setzero_pd();
    Lanes h2 = _mm_setzero_pd(), q2 = one;
    Lanes first = _mm_setzero_pd();
    Lanes terms = _mm_setzero_pd();
    Lanes active = normal;
    Lanes alone = _mm_cmpeq_pd(normal, _mm_setzero_pd());
    for (int k = 0; k < 24; ++k) {
        const Lanes e = magnitudes(_mm_sub_pd(n, _mm_mul_pd(d, xs)));
        const Lanes b = _mm_mul_pd(bound, magnitudes(d));
        const Lanes slack = _mm_mul_pd(_mm_add_pd(_mm_add_pd(magnitudes(n), e), b),
                                       _mm_set1_pd(0x1p-40));
        Lanes within = _mm_cmplt_pd(_mm_add_pd(e, slack), b);
        const Lanes open = _mm_andnot_pd(
            _mm_or_pd(within, _mm_cmpgt_pd(_mm_sub_pd(e, slack), b)), active);
        if (any(open)) {
            within = select(
                open, _mm_cmple_pd(magnitudes(_mm_sub_pd(_mm_div_pd(n, d), xs)), bound), within);
        }
        active = _mm_andnot_pd(within, active);
        if (!any(active)) {
            break;
        }
        Lanes t = _mm_sub_pd(_mm_add_pd(r, magic), magic);
        const Lanes tie = _mm_cmpeq_pd(magnitudes(_mm_sub_pd(r, t)), half);
        t = select(tie, _mm_add_pd(r, _mm_or_pd(_mm_and_pd(r, _mm_set1_pd(-0.0)), half)), t);
        if (k == 0) {
            first = t;
        }
        terms = _mm_add_pd(terms, _mm_and_pd(active, one));
        const Lanes rest = _mm_sub_pd(r, t);
        const Lanes th = _mm_mul_pd(t, h1);
        const Lanes tq = _mm_mul_pd(t, q1);
        const Lanes h = _mm_add_pd(th, h2);
        const Lanes q = _mm_add_pd(tq, q2);
        const Lanes big = _mm_max_pd(
            _mm_max_pd(_mm_max_pd(magnitudes(t), magnitudes(th)), magnitudes(tq)),
            _mm_max_pd(magnitudes(h), magnitudes(q)));
        const Lanes exact = _mm_cmplt_pd(big, exactBound);
        alone = _mm_or_pd(alone, _mm_andnot_pd(exact, active));
        active = _mm_and_pd(active, exact);
        h2 = select(active, h1, h2);
        q2 = select(active, q1, q2);
        h1 = select(active, h, h1);
        q1 = select(active, q, q1);
        n = select(active, h, n);
        d = select(active, q, d);
        active = _mm_and_pd(active, _mm_cmpneq_pd(rest, _mm_setzero_pd()));
        const Lanes inverse = _mm_div_pd(one, rest);
        r = select(active, inverse, r);
        active = _mm_and_pd(active, _mm_cmple_pd(magnitudes(inverse),
                                                 _mm_set1_pd(0x1.fffffffffffffp1023)));
        if (!any(active)) {
            break;
        }
    }
    const int bail = _mm_movemask_pd(alone);
    double ns[2], ds[2], firsts[2], counts[2];
    _mm_storeu_pd(ns, n);
    _mm_storeu_pd(ds, d);
    _mm_storeu_pd(firsts, first);
    _mm_storeu_pd(counts, terms);
    for (int i = 0; i < 2; ++i) {
        if ((bail >> i & 1) != 0) {
            out[i] = rationalApproximation(x[i], tolerance);
            continue;
        }
        // One term: its own sign, as the back-substitution gives it.
        double ni = counts[i] == 1 ? std::copysign(firsts[i], x[i]) : ns[i];
        double di = ds[i];
        if (di < 0) {
            ni = -ni;
            di = -di;
        }
        out[i] = {ni, di};
    }
}

#else

void rationalApproximations(const double (&x)[2], double tolerance, RationalParts (&out)[2]) {
    out[0] = rationalApproximation(x[0], tolerance);
    out[1] = rationalApproximation(x[1], tolerance);
}

#endif

}  // namespace services::io
