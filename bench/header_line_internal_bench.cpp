// 100,000 header lines into a memory stream, through the library (kind of
// array, size text, class text, catalog message) against formatting the same
// texts with a cached icu::MessageFormat: an empty 1-by-0 double (non-empty
// doubles have no header), a 2-by-3 int32 and a 3-by-3 sparse double with
// two non-zeros (its message and the non-zeros suffix). Terminal, no links.
// ChoiceOnly is the library's part before the catalog formats the text.

#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <unicode/fmtable.h>
#include <unicode/locid.h>
#include <unicode/msgfmt.h>

#include <foundation/core/io/uostream.hpp>
#include <ox/matrix.hpp>
#include <services/io/printutil/print_header.hpp>
#include <services/state/java.hpp>

#include "services/io/printutil/print_header_detail.hpp"
#include "tests/support/arrays.hpp"

namespace {

constexpr int kLines = 100000;

// A memory stream started afresh for each pass.
struct Memory {
    std::basic_stringbuf<char16_t> buffer;
    foundation::core::io::uostream stream{&buffer};
    void rewind() { buffer.str(std::u16string()); }
};

matrix::array_ptr arrayOf(int kind) {
    switch (kind) {
        case 0:
            return matrix::from_orvane(oxCreateNumericMatrix(1, 0, oxDOUBLE_CLASS, oxREAL));
        case 1:
            return matrix::from_orvane(oxCreateNumericMatrix(2, 3, oxINT32_CLASS, oxREAL));
        default:
            return testsupport::sparse<double>(3, 3, {{0, 0, 1.0}, {2, 1, 2.0}});
    }
}

void Library(benchmark::State& state) {
    svJavaSetSupport(JOI_None);
    const matrix::array_ptr a = arrayOf(static_cast<int>(state.range(0)));
    Memory out;
    for (auto _ : state) {
        out.rewind();
        for (int i = 0; i < kLines; ++i) {
            services::io::impl::ioPrintHeaderIfApplicable(out.stream, a.get(),
                                                          services::io::PrintFormatShort);
        }
        benchmark::DoNotOptimize(out.buffer.str().size());
    }
}

// The same lines' choice alone (key, size text, class text), without the
// catalog's formatting: what the library adds before ICU.
void ChoiceOnly(benchmark::State& state) {
    svJavaSetSupport(JOI_None);
    const matrix::array_ptr a = arrayOf(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        for (int i = 0; i < kLines; ++i) {
            benchmark::DoNotOptimize(services::io::impl::chooseHeader(a.get()));
        }
    }
}

struct Pattern {
    const char16_t* text;
    std::vector<std::u16string> args;
};

// The English patterns of the same keys, with the texts the library makes.
std::vector<Pattern> patternsOf(int kind) {
    switch (kind) {
        case 0:
            return {{u"{0} empty {1} row vector", {u"1x0", u"double"}}};
        case 1:
            return {{u"{0} {1} matrix", {u"2x3", u"int32"}}};
        default:
            return {{u"{0} sparse {1} matrix", {u"3x3", u"double"}}, {u"({0} nonzeros)", {u"2"}}};
    }
}

void CachedMessageFormat(benchmark::State& state) {
    const std::vector<Pattern> patterns = patternsOf(static_cast<int>(state.range(0)));
    std::vector<std::unique_ptr<icu::MessageFormat>> formats;
    std::vector<std::vector<icu::Formattable>> args;
    for (const Pattern& p : patterns) {
        UErrorCode status = U_ZERO_ERROR;
        formats.push_back(std::make_unique<icu::MessageFormat>(icu::UnicodeString(p.text),
                                                               icu::Locale("en_US_POSIX"), status));
        std::vector<icu::Formattable> values;
        for (const std::u16string& a : p.args) {
            values.emplace_back(icu::UnicodeString(a.data(), static_cast<int32_t>(a.size())));
        }
        args.push_back(std::move(values));
    }
    Memory out;
    for (auto _ : state) {
        out.rewind();
        for (int i = 0; i < kLines; ++i) {
            out.stream.write(u"  ", 2);
            for (std::size_t k = 0; k < formats.size(); ++k) {
                if (k > 0) {
                    out.stream.put(u' ');
                }
                icu::UnicodeString text;
                icu::FieldPosition position;
                UErrorCode status = U_ZERO_ERROR;
                formats[k]->format(args[k].data(), static_cast<int32_t>(args[k].size()), text,
                                   position, status);
                out.stream.write(text.getBuffer(), text.length());
            }
            out.stream.put(u'\n');
        }
        benchmark::DoNotOptimize(out.buffer.str().size());
    }
}

// 0: double 1x0, 1: int32 2x3, 2: sparse double 3x3.
BENCHMARK(Library)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(ChoiceOnly)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(CachedMessageFormat)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
