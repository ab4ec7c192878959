// Displaying a 1000-by-1000 matrix through ioPrintMatrix into a string sink
// (short, compact, 80 columns: 143 blocks with headers), against bare loops
// that format the same elements into a buffer: snprintf and std::to_chars.
// Doubles of -999 to 999 with fractions ("%10.4f"), int32 of -99 to 99 in
// their field of 6 ("%6ld"). BM_DisplayFormat_<name> displays the same
// doubles in each format; BM_ScaledIntegerFixed is the "%10.4f" text made
// by rounding x * 10^4 to an integer and writing its digits.

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>
#include <boost/make_shared.hpp>

#include <foundation/core/io/uostream.hpp>
#include <ox/matrix.hpp>
#include <services/io/streams/OVStringSink.hpp>
#include <services/io/printmat/print_matrix.hpp>
#include <ut/interrupt.hpp>

namespace {

constexpr std::size_t kSide = 1000;
constexpr std::size_t kCount = kSide * kSide;

// T must be the element type that id stands for, because the data pointer is simply cast to it.
// The fixed seed gives the same values on every run, so the benchmarks of one element type work on
// equal data.
template <class T, class Distribution>
matrix::array_ptr filled(oxClassID id, Distribution d) {
    matrix::array_ptr a(oxCreateNumericMatrix(kSide, kSide, id, oxREAL));
    T* data = static_cast<T*>(oxGetData(a.get()));
    std::mt19937_64 random(7);
    for (std::size_t i = 0; i < kCount; ++i) {
        data[i] = static_cast<T>(d(random));
    }
    return a;
}

// Built on the first call and kept until exit, so all the double benchmarks share one matrix. The
// static holds the ownership; callers get a plain pointer and must not free it. The call is made
// before the timed loop starts, so filling is not measured.
const oxArray* doubles() {
    static const matrix::array_ptr a =
        filled<double>(oxDOUBLE_CLASS, std::uniform_real_distribution<double>(-999.0, 999.0));
    return a.get();
}

const oxArray* ints() {
    static const matrix::array_ptr a =
        filled<std::int32_t>(oxINT32_CLASS, std::uniform_int_distribution<int>(-99, 99));
    return a.get();
}

// Times whole displays of the array. The stream writes straight into the buffer that the sink
// shares, and both are built once, outside the timing.
void runDisplay(benchmark::State& state, const oxArray* array,
                services::io::PrintFormat format = services::io::PrintFormatShort) {
    auto buffer = boost::make_shared<services::io::OVStringSink::StringBuffer>();
    services::io::OVStringSink sink(buffer);
    foundation::core::io::uostream out(buffer.get());
    const std::size_t width = 80;
    // The sink's string keeps its room from pass to pass: it is moved in and
    // out, never copied.
    std::u16string text;
    // 28 million UTF-16 units, or 56 MB, taken before timing so that growing the string does not
    // count.
    text.reserve(kCount * 28);  // the widest format's text
    for (auto _ : state) {
        // clear() drops the last pass's text but keeps the capacity, which the move below then
        // gives to the buffer.
        text.clear();
        buffer->str(std::move(text));
        services::io::impl::ioPrintMatrix(out, "x", array, format,
                                          services::io::FormatSpacingCompact, utGetInterruptState(),
                                          width);
        // std::move on the buffer itself selects the str() overload that moves the string out; on
        // a plain lvalue str() would copy the whole text within the timed loop.
        text = std::move(*buffer).str();
        benchmark::DoNotOptimize(text.size());
    }
    // Items are matrix elements, here and in runBare, so items/s can be compared directly between
    // a display and its bare loops.
    state.SetItemsProcessed(state.iterations() * kCount);
}

// format(p, x) writes one value at p and returns the position just after it, where the next value
// starts. It may touch at most 16 characters, the room set aside for each element.
template <class T, class Format>
void runBare(benchmark::State& state, const oxArray* array, Format format) {
    const T* data = static_cast<const T*>(oxGetData(array));
    std::vector<char> area(kCount * 16);
    for (auto _ : state) {
        // Each pass writes over the same area from its start, so only the first can meet memory
        // not yet in the cache.
        char* p = area.data();
        for (std::size_t i = 0; i < kCount; ++i) {
            p = format(p, data[i]);
        }
        benchmark::DoNotOptimize(p);
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}

void BM_DisplayDoubleShort(benchmark::State& state) {
    runDisplay(state, doubles());
}
void BM_SnprintfDouble(benchmark::State& state) {
    // snprintf's result leaves out the terminating null, so p moves on by 10 and the next value
    // overwrites that null. A value takes 11 of its 16 characters.
    runBare<double>(state, doubles(),
                    [](char* p, double x) { return p + std::snprintf(p, 16, "%10.4f", x); });
}
// to_chars writes neither padding nor a null, so values run together and take less room than
// "%10.4f". The longest, "-999.0000", has 9 characters, so the 16 given are enough and the error
// code need not be looked at.
void BM_ToCharsDouble(benchmark::State& state) {
    runBare<double>(state, doubles(), [](char* p, double x) {
        return std::to_chars(p, p + 16, x, std::chars_format::fixed, 4).ptr;
    });
}
// "%10.4f" of |x| < 10^5 without printf: the value rounded to a multiple of
// 10^-4 (half away from zero, which differs from printf only on exact ties,
// rare in these data) and its digits written right to left.
void BM_ScaledIntegerFixed(benchmark::State& state) {
    runBare<double>(state, doubles(), [](char* p, double x) {
        const bool negative = x < 0;
        // For x = -12.34567 the sum is 123457.2 and n becomes 123457. The loops below write 7543
        // from the right, the point, then 21, giving "12.3457"; the sign and two blanks fill the
        // field of 10.
        std::uint64_t n = static_cast<std::uint64_t>((negative ? -x : x) * 10000.0 + 0.5);
        // The field is filled backwards from its end. These data need at most 9 characters, sign
        // included, so q does not pass p.
        char* end = p + 10;
        char* q = end;
        // Always four digits, so that zeros after the point are kept: 0.0012 gives n = 12 and the
        // fraction "0012".
        for (int i = 0; i < 4; ++i) {
            *--q = static_cast<char>('0' + n % 10);
            n /= 10;
        }
        *--q = '.';
        // A do loop, because a value below 1 has n = 0 by now and still needs its one zero before
        // the point: 0.5 becomes "0.5000".
        do {
            *--q = static_cast<char>('0' + n % 10);
            n /= 10;
        } while (n != 0);
        // The sign comes from x, not from n, so -0.00001, which rounds to n = 0, still gives
        // "-0.0000" as printf does.
        if (negative) {
            *--q = '-';
        }
        while (q > p) {
            *--q = ' ';
        }
        return end;
    });
}
void BM_DisplayInt32(benchmark::State& state) {
    runDisplay(state, ints());
}
// The cast matches the l in "%6ld", as int32_t need not be a long. -99 comes out as three blanks
// and "-99".
void BM_SnprintfInt32(benchmark::State& state) {
    runBare<std::int32_t>(state, ints(), [](char* p, std::int32_t x) {
        return p + std::snprintf(p, 16, "%6ld", static_cast<long>(x));
    });
}
// No field width here: -99 takes 3 characters against 6 from "%6ld", so this is the cost of the
// digits alone.
void BM_ToCharsInt32(benchmark::State& state) {
    runBare<std::int32_t>(state, ints(),
                          [](char* p, std::int32_t x) { return std::to_chars(p, p + 16, x).ptr; });
}

// The same work as BM_DisplayDoubleShort, whose format is runDisplay's default; it is repeated
// under this name so that the series by format is complete.
void BM_DisplayFormat_short(benchmark::State& state) {
    runDisplay(state, doubles(), services::io::PrintFormatShort);
}
void BM_DisplayFormat_long(benchmark::State& state) {
    runDisplay(state, doubles(), services::io::PrintFormatLong);
}
void BM_DisplayFormat_shortE(benchmark::State& state) {
    runDisplay(state, doubles(), services::io::PrintFormatShortE);
}
void BM_DisplayFormat_longE(benchmark::State& state) {
    runDisplay(state, doubles(), services::io::PrintFormatLongE);
}
void BM_DisplayFormat_shortG(benchmark::State& state) {
    runDisplay(state, doubles(), services::io::PrintFormatShortG);
}
void BM_DisplayFormat_longG(benchmark::State& state) {
    runDisplay(state, doubles(), services::io::PrintFormatLongG);
}
void BM_DisplayFormat_shortEng(benchmark::State& state) {
    runDisplay(state, doubles(), services::io::PrintFormatShortEng);
}
void BM_DisplayFormat_longEng(benchmark::State& state) {
    runDisplay(state, doubles(), services::io::PrintFormatLongEng);
}
// The text's length differs from format to format, but items/s still counts elements, so the rates
// in this series compare like with like.
void BM_DisplayFormat_hex(benchmark::State& state) {
    runDisplay(state, doubles(), services::io::PrintFormatHex);
}
void BM_DisplayFormat_plus(benchmark::State& state) {
    runDisplay(state, doubles(), services::io::PrintFormatPlus);
}
void BM_DisplayFormat_bank(benchmark::State& state) {
    runDisplay(state, doubles(), services::io::PrintFormatBank);
}
void BM_DisplayFormat_rational(benchmark::State& state) {
    runDisplay(state, doubles(), services::io::PrintFormatRational);
}
void BM_DisplayFormat_debug(benchmark::State& state) {
    runDisplay(state, doubles(), services::io::PrintFormatDebug);
}

// Benchmarks run in the order they are registered, so each display is reported next to the bare
// loops over the same data, and the series by format follows.
BENCHMARK(BM_DisplayDoubleShort)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScaledIntegerFixed)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SnprintfDouble)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ToCharsDouble)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DisplayInt32)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SnprintfInt32)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ToCharsInt32)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DisplayFormat_short)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DisplayFormat_long)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DisplayFormat_shortE)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DisplayFormat_longE)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DisplayFormat_shortG)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DisplayFormat_longG)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DisplayFormat_shortEng)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DisplayFormat_longEng)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DisplayFormat_hex)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DisplayFormat_plus)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DisplayFormat_bank)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DisplayFormat_rational)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DisplayFormat_debug)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
