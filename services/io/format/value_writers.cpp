#include "services/io/format/value_writers.hpp"

namespace services::io {

RationalParts rationalApproximation(double x, double tolerance) {
    if (std::isnan(x)) {
        return {0, 0};
    }
    if (std::isinf(x)) {
        return {x > 0 ? 1.0 : -1.0, 0};
    }
    double n = 0;
    double d = 1;
    double r = x;
    double terms[24];
    for (int k = 0;; ++k) {
        if (std::fabs(n / d - x) <= std::fabs(x) * tolerance) {
            break;
        }
        terms[k] = std::round(r);
        r -= terms[k];
        n = terms[k];
        d = 1;
        for (int j = k; j >= 1; --j) {
            const double next = n * terms[j - 1] + d;
            d = n;
            n = next;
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
    if (d < 0) {
        n = -n;
        d = -d;
    }
    return {n, d};
}

}  // namespace services::io
