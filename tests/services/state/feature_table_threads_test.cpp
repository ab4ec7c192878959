// Switch tables on several threads at once: lookups and stores in the
// shared fallback table while no machine is active.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include <ox/matrix.hpp>
#include <services/feature_control.hpp>
#include <services/state/feature_command.hpp>

#include "support/start_line.hpp"

TEST(FeatureLookup, ConcurrentLookupsWithoutMachineKeepExactCounts) {
    constexpr int kThreads = 8;
    constexpr int kLookups = 2000;
    static std::vector<std::string> names;
    for (int i = 0; i < 16; ++i) {
        names.push_back("concurrent" + std::to_string(i));
    }
    for (const auto& n : names) {
        svRegisterFeature(n.c_str(), 0, nullptr, nullptr);
    }
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            while (!go) {
            }
            for (int i = 0; i < kLookups; ++i) {
                // Each thread touches every name, so first copies race too.
                ASSERT_NE(svFindFeatureEntry(names[(i + t) % names.size()].c_str()), nullptr);
            }
        });
    }
    go = true;
    for (auto& th : threads) {
        th.join();
    }
    std::uint64_t total = 0;
    for (const auto& n : names) {
        total += svFindFeatureEntry(n.c_str())->callCount - 1;
    }
    EXPECT_EQ(total, static_cast<std::uint64_t>(kThreads) * kLookups);
}

// The feature command's store of a value on one thread, svIsFeatureEnabled on
// another, both in the fallback table: every read sees a value that was
// stored, and no lookup's count is lost.
TEST(FeatureLookup, StoreAndReadOfAFallbackRecordOnTwoThreads) {
    constexpr int kRounds = 5000;
    svRegisterFeature("sharedStore", 1, nullptr, nullptr);
    ASSERT_EQ(svIsFeatureEnabled("sharedStore"), 1);  // copied into the fallback table
    testsupport::StartLine start(2);
    std::atomic<int> foreign{0};
    std::thread writer([&] {
        start.arrive();
        for (int i = 0; i < kRounds; ++i) {
            matrix::array_ptr name = matrix::create(std::string_view("sharedStore"));
            matrix::array_ptr value = matrix::create(static_cast<double>(i % 2 == 0 ? 2 : 3));
            oxArray* in[2] = {name.get(), value.get()};
            Dunmarrow::services::state::featureFcn(0, nullptr, 2, in);
        }
    });
    std::thread reader([&] {
        start.arrive();
        for (int i = 0; i < kRounds; ++i) {
            const int v = svIsFeatureEnabled("sharedStore");
            if (v != 1 && v != 2 && v != 3) {
                foreign.fetch_add(1);
            }
        }
    });
    writer.join();
    reader.join();
    EXPECT_EQ(foreign.load(), 0);
    EXPECT_EQ(svIsFeatureEnabled("sharedStore"), 3);
    // The first read, both threads' lookups, the read above and this one.
    EXPECT_EQ(svFindFeatureEntry("sharedStore")->callCount, 2u * kRounds + 3u);
}
