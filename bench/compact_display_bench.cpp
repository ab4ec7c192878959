// The compact one-line display at width 80 (terminal, short): a 1-by-10 and
// a 1-by-10,000,000 double vector (the cost must be the same: bounded by the
// width, not the length; 1-by-1000 visits as many elements as the long one),
// the same lengths as sparse vectors with three stored values, and 100,000
// small (1-by-3) vectors one after another. BM_ToCharsJoin10 is the
// baseline of the 1-by-10: the same ten values written by std::to_chars in
// the short format's fixed form and joined by blanks into a UTF-16 text.

#include <charconv>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include <ox/matrix.hpp>
#include <services/io/display/compact_display.hpp>
#include <services/state/java.hpp>

#include "tests/support/arrays.hpp"

namespace {

services::io::ContainerDisplayContract contract() {
    services::io::ContainerDisplayContract c;
    c.elementSeparatorWidth = 1.0;
    return c;
}

matrix::array_ptr fractions(std::size_t n) {
    matrix::array_ptr a = matrix::from_orvane(oxCreateNumericMatrix(1, n, oxDOUBLE_CLASS, oxREAL));
    double* data = static_cast<double*>(oxGetData(a.get()));
    for (std::size_t i = 0; i < n; ++i) {
        data[i] = 0.25 + static_cast<double>(i % 7);
    }
    return a;
}

void Dense(benchmark::State& state) {
    svJavaSetSupport(JOI_None);
    const matrix::array_ptr a = fractions(static_cast<std::size_t>(state.range(0)));
    const auto c = contract();
    for (auto _ : state) {
        benchmark::DoNotOptimize(services::io::impl::ioTryToWriteVectorHelper(a.get(), 80, c));
    }
}
BENCHMARK(Dense)->Arg(10)->Arg(1000)->Arg(10000000)->Unit(benchmark::kMicrosecond);

void BM_ToCharsJoin10(benchmark::State& state) {
    const matrix::array_ptr a = fractions(10);
    const double* data = static_cast<const double*>(oxGetData(a.get()));
    for (auto _ : state) {
        std::u16string text;
        for (std::size_t i = 0; i < 10; ++i) {
            char digits[32];
            const char* end =
                std::to_chars(digits, digits + sizeof digits, data[i], std::chars_format::fixed, 4)
                    .ptr;
            if (i > 0) {
                text += u' ';
            }
            text.append(static_cast<const char*>(digits), end);
        }
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(BM_ToCharsJoin10)->Unit(benchmark::kMicrosecond);

void Sparse(benchmark::State& state) {
    svJavaSetSupport(JOI_None);
    const std::size_t n = static_cast<std::size_t>(state.range(0));
    const matrix::array_ptr a =
        testsupport::sparse<double>(1, n, {{0, 3, 1.5}, {0, n / 2, 2.0}, {0, n - 1, 3.0}});
    const auto c = contract();
    for (auto _ : state) {
        benchmark::DoNotOptimize(services::io::impl::ioTryToWriteVectorHelper(a.get(), 80, c));
    }
}
BENCHMARK(Sparse)->Arg(10)->Arg(1000)->Arg(10000000)->Unit(benchmark::kMicrosecond);

void ManySmall(benchmark::State& state) {
    svJavaSetSupport(JOI_None);
    const matrix::array_ptr a = testsupport::dense<double>({1, 2.5, 3});
    const auto c = contract();
    for (auto _ : state) {
        for (int i = 0; i < 100000; ++i) {
            benchmark::DoNotOptimize(services::io::impl::ioTryToWriteVectorHelper(a.get(), 80, c));
        }
    }
}
BENCHMARK(ManySmall)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
