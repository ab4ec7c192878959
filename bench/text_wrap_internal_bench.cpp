// Wrapping 1 MiB of mixed text (UTF-16: 524288 units of ASCII prose, CJK,
// tabs and hyperlinks) to 80 columns, against a bare ICU line-break iteration
// over the same text in the same run; and making a line-break iterator
// against taking one from the pool (and giving it back). "bytes" counts
// UTF-16 bytes of text.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include <unicode/brkiter.h>
#include <unicode/utext.h>

#include <services/io/text/wrap.hpp>
#include <ut/hotlinks.hpp>

#include "services/io/text/wrap_internal.hpp"

namespace {

// Counted in char16_t units; mixedText cuts its result to exactly this length, so the benchmarks
// that read it all work on the same amount of text.
constexpr std::size_t kUnits = 512 * 1024;

// Built on the first call and then shared by reference. The benchmarks fetch it before their
// loops, so building it is not timed.
const std::u16string& mixedText() {
    static const std::u16string text = [] {
        const std::u16string pieces[] = {
            u"The quick brown fox jumps over the lazy dog, and then it runs away again. ",
            u"\u4e00\u4e01\u4e02\u4e03\u4e04\u4e05\u4e06\u4e07\u4e08\u4e09\u3002",
            u"\tcolumn\tvalues\t1.5\t2.25\n",
            u"See <a href=\"orvane:helpPopup('plot')\">plot</a> and <strong>Note</strong> here. ",
            u"Indented continuation text follows after a line end.\n    ",
        };
        std::u16string t;
        // Pieces are appended whole, so the last may run past kUnits by less than its own length.
        // The longest is under 128 units, so the string does not reallocate.
        t.reserve(kUnits + 128);
        for (std::size_t i = 0; t.size() < kUnits; ++i) {
            t += pieces[i % 5];
        }
        // Drops the overrun. The cut may fall inside a piece, even inside a tag, but no piece
        // holds a surrogate pair that it could split.
        t.resize(kUnits);
        return t;
    }();
    return text;
}

void BM_WrapMixedTextTo80Columns(benchmark::State& state) {
    const std::u16string& text = mixedText();
    // Switched on outside the timed loop and off again after it, so that benchmarks run later do
    // not inherit the setting.
    utSetHotLinks(true);
    for (auto _ : state) {
        std::u16string wrapped = ioWrapString(text, 80, false, false);
        benchmark::DoNotOptimize(wrapped.data());
    }
    utSetHotLinks(false);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size() * 2));
}
BENCHMARK(BM_WrapMixedTextTo80Columns)->Unit(benchmark::kMillisecond);

void BM_WrapNoLinks(benchmark::State& state) {
    const std::u16string& text = mixedText();
    for (auto _ : state) {
        std::u16string wrapped = ioWrapString(text, 80, false, false);
        benchmark::DoNotOptimize(wrapped.data());
    }
}
BENCHMARK(BM_WrapNoLinks)->Unit(benchmark::kMillisecond);

void BM_BareIcuLineBreakIteration(benchmark::State& state) {
    const std::u16string& text = mixedText();
    // Made once before the loop, so a pass pays for setText and the walk but not for creation,
    // which BM_CreateBreakIterator measures.
    std::unique_ptr<icu::BreakIterator> iterator = services::io::detail::createBreakIterator();
    for (auto _ : state) {
        UErrorCode status = U_ZERO_ERROR;
        // The null first argument makes ICU allocate the UText, so each pass must close it. It
        // refers to the characters without copying them, and the static text outlives it.
        UText* view =
            utext_openUChars(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
        iterator->setText(view, status);
        int32_t count = 0;
        // first() answers boundary 0, so the count includes the start of the text.
        for (int32_t b = iterator->first(); b != icu::BreakIterator::DONE; b = iterator->next()) {
            ++count;
        }
        benchmark::DoNotOptimize(count);
        utext_close(view);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size() * 2));
}
BENCHMARK(BM_BareIcuLineBreakIteration)->Unit(benchmark::kMillisecond);

void BM_CreateBreakIterator(benchmark::State& state) {
    for (auto _ : state) {
        // Destroyed at the end of each pass, so the time covers deletion as well as creation.
        std::unique_ptr<icu::BreakIterator> iterator = services::io::detail::createBreakIterator();
        benchmark::DoNotOptimize(iterator.get());
    }
}
BENCHMARK(BM_CreateBreakIterator);

void BM_TakePooledBreakIterator(benchmark::State& state) {
    // The temporary dies at the end of this statement and goes back at once, so the first timed
    // pass does not pay for making an iterator.
    services::io::detail::takeBreakIterator();  // the pool holds one from here on
    for (auto _ : state) {
        services::io::detail::PooledBreakIterator iterator =
            services::io::detail::takeBreakIterator();
        benchmark::DoNotOptimize(iterator.get());
    }
}
BENCHMARK(BM_TakePooledBreakIterator);

}  // namespace

BENCHMARK_MAIN();
