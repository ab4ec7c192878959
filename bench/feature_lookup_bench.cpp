// A warm switch lookup against a bare hash search of the same folded key.

#include <benchmark/benchmark.h>

#include <string>
#include <unordered_map>

#include <foundation/usm/Detail.hpp>
#include <services/feature_control.hpp>

namespace {

constexpr const char* kName = "BenchmarkLookupSwitch";

struct Machine {
    Machine() : context(foundation::usm::VmContext::create()), active(context) {
        svRegisterFeature(kName, 1, nullptr, nullptr);
        for (int i = 0; i < 200; ++i) {
            // A realistic table: a few hundred names beside the one looked up.
            static std::string names[200];
            names[i] = "benchFiller" + std::to_string(i);
            svRegisterFeature(names[i].c_str(), i, nullptr, nullptr);
        }
        svFindFeatureEntry(kName);  // the copy is made here; later lookups are warm
    }
    std::shared_ptr<foundation::usm::VmContext> context;
    foundation::usm::ScopedContext active;
};

Machine& machine() {
    static Machine m;
    return m;
}

void BM_WarmFeatureLookup(benchmark::State& state) {
    machine();
    for (auto _ : state) {
        benchmark::DoNotOptimize(svFindFeatureEntry(kName));
    }
}
BENCHMARK(BM_WarmFeatureLookup);

void BM_WarmIsFeatureEnabled(benchmark::State& state) {
    machine();
    for (auto _ : state) {
        benchmark::DoNotOptimize(svIsFeatureEnabled(kName));
    }
}
BENCHMARK(BM_WarmIsFeatureEnabled);

void BM_BareUnorderedMapFind(benchmark::State& state) {
    std::unordered_map<std::string, int> map;
    map.emplace("benchmarklookupswitch", 1);
    for (int i = 0; i < 200; ++i) {
        map.emplace("benchfiller" + std::to_string(i), i);
    }
    const std::string key = "benchmarklookupswitch";
    for (auto _ : state) {
        benchmark::DoNotOptimize(map.find(key));
    }
}
BENCHMARK(BM_BareUnorderedMapFind);

}  // namespace

BENCHMARK_MAIN();
