#include "services/io/format/value_writers.hpp"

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

// The steps of rationalApproximation, lane by lane (kGroups registers of
// two lanes, whose chains of divisions overlap), while the convergents stay
// exact and the quick tolerance test applies; a lane that leaves that
// ground is made again alone. A lane that has ended keeps its convergent
// and its count of terms.
void rationalApproximations(const double (&x)[kRatioGroup], double tolerance,
                            RationalParts (&out)[kRatioGroup]) {
    constexpr int kGroups = kRatioGroup / 2;
    const Lanes exactBound = _mm_set1_pd(kExact);
    const Lanes one = _mm_set1_pd(1);
    const Lanes magic = _mm_set1_pd(kMagic);
    const Lanes half = _mm_set1_pd(0.5);
    const Lanes sign = _mm_set1_pd(-0.0);
    Lanes xs[kGroups], bound[kGroups], n[kGroups], d[kGroups], r[kGroups], h1[kGroups],
        q1[kGroups], h2[kGroups], q2[kGroups], first[kGroups], terms[kGroups], active[kGroups],
        alone[kGroups];
    for (int g = 0; g < kGroups; ++g) {
        xs[g] = _mm_loadu_pd(x + 2 * g);
        const Lanes ax = magnitudes(xs[g]);
        bound[g] = _mm_mul_pd(ax, _mm_set1_pd(tolerance));
        // NaN and the infinities fail this too.
        const Lanes least = _mm_set1_pd(kLeastNormal);
        const Lanes normal = _mm_and_pd(_mm_and_pd(_mm_cmpge_pd(ax, least),
                                                   _mm_cmple_pd(ax, _mm_set1_pd(kGreatestNormal))),
                                        _mm_cmpge_pd(bound[g], least));
        n[g] = _mm_setzero_pd();
        d[g] = one;
        r[g] = xs[g];
        h1[g] = one;
        q1[g] = _mm_setzero_pd();
        h2[g] = _mm_setzero_pd();
        q2[g] = one;
        first[g] = _mm_setzero_pd();
        terms[g] = _mm_setzero_pd();
        active[g] = normal;
        alone[g] = _mm_cmpeq_pd(normal, _mm_setzero_pd());
    }
    const auto anyActive = [&] {
        Lanes a = active[0];
        for (int g = 1; g < kGroups; ++g) {
            a = _mm_or_pd(a, active[g]);
        }
        return any(a);
    };
    for (int k = 0; k < 24; ++k) {
        for (int g = 0; g < kGroups; ++g) {
            const Lanes e = magnitudes(_mm_sub_pd(n[g], _mm_mul_pd(d[g], xs[g])));
            const Lanes b = _mm_mul_pd(bound[g], magnitudes(d[g]));
            const Lanes slack = _mm_mul_pd(_mm_add_pd(_mm_add_pd(magnitudes(n[g]), e), b),
                                           _mm_set1_pd(kSlack));
            Lanes within = _mm_cmplt_pd(_mm_add_pd(e, slack), b);
            const Lanes open = _mm_andnot_pd(
                _mm_or_pd(within, _mm_cmpgt_pd(_mm_sub_pd(e, slack), b)), active[g]);
            if (any(open)) {
                within = select(open,
                                _mm_cmple_pd(magnitudes(_mm_sub_pd(_mm_div_pd(n[g], d[g]), xs[g])),
                                             bound[g]),
                                within);
            }
            active[g] = _mm_andnot_pd(within, active[g]);
        }
        if (!anyActive()) {
            break;
        }
        for (int g = 0; g < kGroups; ++g) {
            Lanes t = _mm_sub_pd(_mm_add_pd(r[g], magic), magic);
            // Ties are rare: mended behind a branch, off the path of the
            // next term.
            const Lanes tie = _mm_cmpeq_pd(magnitudes(_mm_sub_pd(r[g], t)), half);
            if (any(tie)) {
                t = select(tie, _mm_add_pd(r[g], _mm_or_pd(_mm_and_pd(r[g], sign), half)), t);
            }
            if (k == 0) {
                first[g] = t;
            }
            terms[g] = _mm_add_pd(terms[g], _mm_and_pd(active[g], one));
            const Lanes rest = _mm_sub_pd(r[g], t);
            const Lanes th = _mm_mul_pd(t, h1[g]);
            const Lanes tq = _mm_mul_pd(t, q1[g]);
            const Lanes h = _mm_add_pd(th, h2[g]);
            const Lanes q = _mm_add_pd(tq, q2[g]);
            const Lanes big = _mm_max_pd(
                _mm_max_pd(_mm_max_pd(magnitudes(t), magnitudes(th)), magnitudes(tq)),
                _mm_max_pd(magnitudes(h), magnitudes(q)));
            const Lanes exact = _mm_cmplt_pd(big, exactBound);
            alone[g] = _mm_or_pd(alone[g], _mm_andnot_pd(exact, active[g]));
            const Lanes on = _mm_and_pd(active[g], exact);
            h2[g] = select(on, h1[g], h2[g]);
            q2[g] = select(on, q1[g], q2[g]);
            h1[g] = select(on, h, h1[g]);
            q1[g] = select(on, q, q1[g]);
            n[g] = select(on, h, n[g]);
            d[g] = select(on, q, d[g]);
            const Lanes going = _mm_and_pd(on, _mm_cmpneq_pd(rest, _mm_setzero_pd()));
            // An ended lane's remainder is never read again: no select on
            // the path of the next term.
            const Lanes inverse = _mm_div_pd(one, rest);
            r[g] = inverse;
            active[g] = _mm_and_pd(going, _mm_cmple_pd(magnitudes(inverse),
                                                       _mm_set1_pd(0x1.fffffffffffffp1023)));
        }
        if (!anyActive()) {
            break;
        }
    }
    for (int g = 0; g < kGroups; ++g) {
        const int bail = _mm_movemask_pd(alone[g]);
        double ns[2], ds[2], firsts[2], counts[2];
        _mm_storeu_pd(ns, n[g]);
        _mm_storeu_pd(ds, d[g]);
        _mm_storeu_pd(firsts, first[g]);
        _mm_storeu_pd(counts, terms[g]);
        for (int i = 0; i < 2; ++i) {
            const double xi = x[2 * g + i];
            RationalParts& result = out[2 * g + i];
            if ((bail >> i & 1) != 0) {
                result = rationalApproximation(xi, tolerance);
                continue;
            }
            // One term: its own sign, as the back-substitution gives it.
            double ni = counts[i] == 1 ? std::copysign(firsts[i], xi) : ns[i];
            double di = ds[i];
            if (di < 0) {
                ni = -ni;
                di = -di;
            }
            result = {ni, di};
        }
    }
}

#else

void rationalApproximations(const double (&x)[kRatioGroup], double tolerance,
                            RationalParts (&out)[kRatioGroup]) {
    for (int i = 0; i < kRatioGroup; ++i) {
        out[i] = rationalApproximation(x[i], tolerance);
    }
}

#endif

}  // namespace services::io
