#include "services/io/format/value_writers.hpp"

#include <cmath>
#include <cstdint>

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

}  // namespace services::io
