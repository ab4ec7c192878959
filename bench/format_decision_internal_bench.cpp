// The format decision over a 1000-by-1000 double matrix (one pass over the
// data) against a bare loop that finds the largest magnitude of the same data.

#include <cmath>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include <ox/matrix.hpp>

#include "services/io/format/FormatTypeAndScale.hpp"

namespace {

constexpr std::size_t kSide = 1000;

// Values with fractions from the first element on, as displayed data mostly
// has; the fraction test then stops at once and both loops read every value.
matrix::array_ptr makeMatrix() {
    matrix::array_ptr a(oxCreateNumericMatrix(kSide, kSide, oxDOUBLE_CLASS, oxREAL));
    double* data = oxGetDoubles(a.get());
    std::mt19937_64 random(42);
    std::uniform_real_distribution<double> values(-1000.0, 1000.0);
    for (std::size_t i = 0; i < kSide * kSide; ++i) {
        data[i] = values(random);
    }
    return a;
}

const matrix::array_ptr& data() {
    static const matrix::array_ptr a = makeMatrix();
    return a;
}

void BM_FormatDecision(benchmark::State& state) {
    const auto* view = matrix::array_cast<matrix::typed_array<double>>(data().get());
    const services::io::DetermineFormatTypeAndScale decide;
    for (auto _ : state) {
        services::io::FormatTypeAndScale r = decide(view, services::io::PrintFormatShort);
        benchmark::DoNotOptimize(r);
    }
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}
BENCHMARK(BM_FormatDecision);

void BM_BareLargestMagnitude(benchmark::State& state) {
    const double* first = oxGetDoubles(data().get());
    const double* last = first + kSide * kSide;
    for (auto _ : state) {
        double m = 0;
        for (const double* p = first; p != last; ++p) {
            const double a = std::fabs(*p);
            m = a > m ? a : m;
        }
        benchmark::DoNotOptimize(m);
    }
    state.SetItemsProcessed(state.iterations() * kSide * kSide);
}
BENCHMARK(BM_BareLargestMagnitude);

}  // namespace

BENCHMARK_MAIN();
