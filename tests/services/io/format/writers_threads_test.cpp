/*
 * Checks that rationalApproximations, run on two threads at once, gives byte for byte what
 * rationalApproximation gives for one value at a time. Each thread has its own generator, inputs,
 * expected results and mismatch counter, so the only state the two can share lies inside the
 * functions under test.
 */
#include <cstring>
#include <optional>
#include <random>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "services/io/format/value_writers.hpp"

namespace {

using namespace services::io;

// Two threads expand streams of ratios at once, each through the stream as
// first chosen (both may be the first to ask which form this processor
// has) and through each form, against the single-value expansion.
TEST(WritersThreads, RatioStreamsOnTwoThreadsAtOnce) {
    const auto run = [](unsigned seed, int* mismatches) {
        std::mt19937_64 random(seed);
        std::uniform_real_distribution<double> values(-999.0, 999.0);
        // An odd length: 257 leaves one value over after groups of two or of four.
        std::vector<double> xs(257);
        for (double& x : xs) {
            x = values(random);
        }
        std::vector<RationalParts> expected(xs.size());
        for (std::size_t i = 0; i < xs.size(); ++i) {
            expected[i] = rationalApproximation(xs[i], kRatioTolerance);
        }
        // The empty optional stands for the call that names no form.
        std::vector<std::optional<RatioLanes>> forms = {std::nullopt, RatioLanes::pairs};
        // Quads are asked for only where hasRatioLanes reports them.
        if (hasRatioLanes(RatioLanes::quads)) {
            forms.push_back(RatioLanes::quads);
        }
        for (int round = 0; round < 50; ++round) {
            for (const auto form : forms) {
                // A fresh vector for each call, so results of an earlier form cannot pass for this
                // one's.
                std::vector<RationalParts> side(xs.size());
                const int count = static_cast<int>(xs.size());
                if (form) {
                    rationalApproximations(xs.data(), count, kRatioTolerance, side.data(), *form);
                } else {
                    rationalApproximations(xs.data(), count, kRatioTolerance, side.data());
                }
                *mismatches += std::memcmp(side.data(), expected.data(),
                                           side.size() * sizeof(RationalParts)) != 0;
            }
        }
    };
    // Read only after both joins, so plain ints are enough.
    int mismatches[2] = {};
    std::thread first(run, 1u, &mismatches[0]);
    std::thread second(run, 2u, &mismatches[1]);
    first.join();
    second.join();
    EXPECT_EQ(mismatches[0], 0);
    EXPECT_EQ(mismatches[1], 0);
}

}  // namespace
