// Writing one million values in short through the value writer into a
// memory stream, against a bare snprintf loop and std::to_chars into a
// buffer: doubles ("%10.4f", precision 4) and int32 in its integer field.

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <random>
#include <streambuf>
#include <vector>

#include <benchmark/benchmark.h>

#include "services/io/format/value_writers.hpp"

namespace {

// Elements in each data set. The buffers are sized and the item rates are computed from it too.
constexpr std::size_t kCount = 1000000;

// A stream buffer over a fixed area that starts again at each pass.
class MemoryBuffer : public std::streambuf {
  public:
    explicit MemoryBuffer(std::size_t size) : fArea(size) { rewind(); }
    // Moves the write position back to the start without clearing or reallocating. overflow is not
    // overridden, so a character past the end is refused and the stream goes bad.
    void rewind() { setp(fArea.data(), fArea.data() + fArea.size()); }
    std::size_t used() const { return static_cast<std::size_t>(pptr() - pbase()); }

  private:
    std::vector<char> fArea;
};

// The fixed seed gives each run the same values. Within -999 to 999 the longest text at four
// decimals is "-999.0000", nine characters, so the field of 10 holds them all.
const std::vector<double>& doubles() {
    static const std::vector<double> values = [] {
        std::vector<double> v(kCount);
        std::mt19937_64 random(7);
        std::uniform_real_distribution<double> d(-999.0, 999.0);
        for (double& x : v) {
            x = d(random);
        }
        return v;
    }();
    return values;
}

const std::vector<std::int32_t>& ints() {
    static const std::vector<std::int32_t> values = [] {
        std::vector<std::int32_t> v(kCount);
        std::mt19937 random(7);
        // Both ends are included, so a value has at most five digits and a sign.
        std::uniform_int_distribution<std::int32_t> d(-99999, 99999);
        for (std::int32_t& x : v) {
            x = d(random);
        }
        return v;
    }();
    return values;
}

template <class T>
services::io::WriteValue writerFor(const std::vector<T>& values) {
    // The decision comes from one scan of the whole data. runWriter asks for it before its loop,
    // so only the writing is timed.
    const services::io::FormatTypeAndScale decision =
        services::io::DetermineFormatTypeAndScale().computeForRange(
            values.data(), values.data() + values.size(), static_cast<const void*>(nullptr),
            services::io::PrintFormatShort);
    return {services::io::PrintFormatShort, services::io::multiColumn, decision, 1.0, false};
}

template <class T>
void runWriter(benchmark::State& state, const std::vector<T>& values) {
    const services::io::WriteValue writer = writerFor(values);
    // Room for 16 characters a value, more than the fields of 10 and 8 need.
    MemoryBuffer buffer(kCount * 16);
    std::ostream out(&buffer);
    for (auto _ : state) {
        // Without this the second pass over the doubles would run out of room: one pass fills
        // about 10 of the 16 million characters.
        buffer.rewind();
        for (T x : values) {
            writer(out, x);
        }
        benchmark::DoNotOptimize(buffer.used());
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}

// The bare loops: `format` writes one value into at most 16 characters.
template <class T, class Format>
void runBare(benchmark::State& state, const std::vector<T>& values, Format format) {
    // `format` returns the position after its text and the next value starts there, so the values
    // lie end to end as they do in the stream.
    std::vector<char> area(kCount * 16);
    for (auto _ : state) {
        char* p = area.data();
        for (T x : values) {
            p = format(p, x);
        }
        benchmark::DoNotOptimize(p);
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}

void BM_WriterDoubleShort(benchmark::State& state) {
    runWriter(state, doubles());
}
void BM_SnprintfDouble(benchmark::State& state) {
    // snprintf returns the length without the terminator, so the next value overwrites it. Ten
    // characters and the terminator fit the limit of 16.
    runBare(state, doubles(),
            [](char* p, double x) { return p + std::snprintf(p, 16, "%10.4f", x); });
}
void BM_ToCharsDouble(benchmark::State& state) {
    runBare(state, doubles(), [](char* p, double x) {
        // to_chars neither pads nor terminates: 1.5 becomes the six characters "1.5000" where the
        // other two loops fill ten.
        return std::to_chars(p, p + 16, x, std::chars_format::fixed, 4).ptr;
    });
}
// int32 data of up to 5 digits: the field of 5 + 3 characters, "%8ld".
void BM_WriterInt32Field(benchmark::State& state) {
    runWriter(state, ints());
}
void BM_SnprintfInt32(benchmark::State& state) {
    runBare(state, ints(), [](char* p, std::int32_t x) {
        // The cast matches the "l" in the format; passing an int32 there would be undefined where
        // long is wider.
        return p + std::snprintf(p, 16, "%8ld", static_cast<long>(x));
    });
}
void BM_ToCharsInt32(benchmark::State& state) {
    // No field here either: 42 takes two characters, against eight with "%8ld".
    runBare(state, ints(), [](char* p, std::int32_t x) { return std::to_chars(p, p + 16, x).ptr; });
}

BENCHMARK(BM_WriterDoubleShort)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SnprintfDouble)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ToCharsDouble)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriterInt32Field)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SnprintfInt32)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ToCharsInt32)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
