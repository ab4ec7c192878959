#include "services/io/format/value_writers.hpp"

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
    // the convergent's). Past that each is made again by back-substitution;
    // the result is always made by back-substitution.
    constexpr double kExact = 1125899906842624.0;
    double n = 0;
    double d = 1;
    double r = x;
    double terms[24];
    double h1 = 1, q1 = 0;  // the previous convergent
    double h2 = 0, q2 = 1;  // the one before
    bool exact = true;
    int last = -1;
    for (int k = 0;; ++k) {
        if (std::fabs(n / d - x) <= std::fabs(x) * tolerance) {
            break;
        }
        const double t = std::round(r);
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
    if (last >= 0) {
        convergent(terms, last, n, d);
    }
    if (d < 0) {
        n = -n;
        d = -d;
    }
    return {n, d};
}

}  // namespace services::io
