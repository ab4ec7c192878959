// Writing text through the library's streams into a string sink, against the
// raw costs of the same text: appending to a std::string and fwrite to
// /dev/null. Lines are 80 characters (79 and a line end); single characters
// are one per write. "bytes" counts characters written (a UTF-16 unit for
// uout). allocs/write counts heap allocations per write while timing; the
// sink's string is emptied (keeping its capacity) every kResetEvery writes,
// as the std::string is.

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>

#include <boost/make_shared.hpp>

#include <foundation/usm/Detail.hpp>
#include <services/io/streams/OVStream.hpp>
#include <services/io/streams/OVStringSink.hpp>
#include <services/io/streams/uout.hpp>

namespace {

std::atomic<long long> gAllocations{0};

}  // namespace

// Every allocation of the process is counted (the libraries' too).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) {
        return p;
    }
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
#pragma GCC diagnostic pop

namespace {

constexpr long long kResetEvery = 1 << 14;

const std::string& line() {
    static const std::string text = std::string(79, 'x') + '\n';
    return text;
}
const std::u16string& uline() {
    static const std::u16string text = std::u16string(79, u'x') + u'\n';
    return text;
}

// A virtual machine active on the benchmark thread, with a string sink on top
// of its output stream.
struct Machine {
    Machine()
        : context(foundation::usm::VmContext::create()),
          active(context),
          buffer(boost::make_shared<services::io::OVStringSink::StringBuffer>()),
          sink(boost::make_shared<services::io::OVStringSink>(buffer)) {
        services::io::OVStream::OVOut().push(sink);
    }
    void reset() { buffer->str(std::u16string()); }

    std::shared_ptr<foundation::usm::VmContext> context;
    foundation::usm::ScopedContext active;
    boost::shared_ptr<services::io::OVStringSink::StringBuffer> buffer;
    boost::shared_ptr<services::io::OVStringSink> sink;
};

Machine& machine() {
    static Machine m;
    return m;
}

// Runs `write` once per iteration, empties the sink now and then outside the
// timing, and reports bytes and allocations per write.
template <class Write, class Reset>
void run(benchmark::State& state, std::size_t bytesPerWrite, Write&& write, Reset&& reset) {
    long long writes = 0;
    long long allocations = 0;
    long long mark = gAllocations.load();
    for (auto _ : state) {
        write();
        if (++writes % kResetEvery == 0) {
            allocations += gAllocations.load() - mark;
            state.PauseTiming();
            reset();
            state.ResumeTiming();
            mark = gAllocations.load();
        }
    }
    allocations += gAllocations.load() - mark;
    state.SetBytesProcessed(state.iterations() * static_cast<long long>(bytesPerWrite));
    state.counters["allocs/write"] = benchmark::Counter(static_cast<double>(allocations) /
                                                        static_cast<double>(writes ? writes : 1));
}

void BM_StringAppend_Line(benchmark::State& state) {
    std::string target;
    run(
        state, 80, [&] { target.append(line()); }, [&] { target.clear(); });
}
BENCHMARK(BM_StringAppend_Line);

void BM_StringAppend_Char(benchmark::State& state) {
    std::string target;
    run(
        state, 1, [&] { target.push_back('x'); }, [&] { target.clear(); });
}
BENCHMARK(BM_StringAppend_Char);

void BM_FwriteDevNull_Line(benchmark::State& state) {
    std::FILE* f = std::fopen("/dev/null", "w");
    run(
        state, 80, [&] { std::fwrite(line().data(), 1, line().size(), f); }, [] {});
    std::fclose(f);
}
BENCHMARK(BM_FwriteDevNull_Line);

void BM_FwriteDevNull_Char(benchmark::State& state) {
    std::FILE* f = std::fopen("/dev/null", "w");
    const char c = 'x';
    run(
        state, 1, [&] { std::fwrite(&c, 1, 1, f); }, [] {});
    std::fclose(f);
}
BENCHMARK(BM_FwriteDevNull_Char);

void BM_OVOut_Line(benchmark::State& state) {
    Machine& m = machine();
    std::ostream& out = services::io::OVStream::OVOut();
    run(
        state, 80, [&] { out << line(); }, [&] { m.reset(); });
}
BENCHMARK(BM_OVOut_Line);

// Latin text: short ASCII runs between two-byte characters (80 bytes).
void BM_OVOut_Utf8Line(benchmark::State& state) {
    static const std::string text = [] {
        std::string t;
        for (int i = 0; i < 10; ++i) {
            t += std::string("\xC3\xA9") + "aaaaaa";
        }
        t.back() = '\n';
        return t;
    }();
    Machine& m = machine();
    std::ostream& out = services::io::OVStream::OVOut();
    run(
        state, text.size(), [&] { out << text; }, [&] { m.reset(); });
}
BENCHMARK(BM_OVOut_Utf8Line);

void BM_OVOut_Char(benchmark::State& state) {
    Machine& m = machine();
    std::ostream& out = services::io::OVStream::OVOut();
    run(
        state, 1, [&] { out << 'x'; }, [&] { m.reset(); });
}
BENCHMARK(BM_OVOut_Char);

// One uout for many writes: the cost of a write itself.
void BM_Uout_Line(benchmark::State& state) {
    Machine& m = machine();
    services::io::uout out;
    run(
        state, 80, [&] { out << uline(); }, [&] { m.reset(); });
}
BENCHMARK(BM_Uout_Line);

void BM_Uout_Char(benchmark::State& state) {
    Machine& m = machine();
    services::io::uout out;
    run(
        state, 1, [&] { out.put(u'x'); }, [&] { m.reset(); });
}
BENCHMARK(BM_Uout_Char);

// A uout made for each write, as writers use it.
void BM_UoutPerWrite_Line(benchmark::State& state) {
    Machine& m = machine();
    run(
        state, 80, [&] { services::io::uout() << uline(); }, [&] { m.reset(); });
}
BENCHMARK(BM_UoutPerWrite_Line);

void BM_UoutPerWrite_Char(benchmark::State& state) {
    Machine& m = machine();
    run(
        state, 1, [&] { services::io::uout().put(u'x'); }, [&] { m.reset(); });
}
BENCHMARK(BM_UoutPerWrite_Char);

}  // namespace

BENCHMARK_MAIN();
