#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "services/io/format/engineering_field.hpp"

namespace {

// The long engineering fields of two displays on two threads at once, in
// groups of three: both read the constant tables and write their own
// texts, which are printf's ("%20.<14, 13 or 12>f" by the count of whole
// digits, and the exponent text of 1 to 999.999).
TEST(EngineeringFieldThreads, LongGroupsOnTwoThreadsAtOnce) {
    const auto run = [](unsigned seed, std::string* mismatch, int* made) {
        std::mt19937_64 random(seed);
        std::uniform_real_distribution<double> values(1.0, 999.0);
        std::bernoulli_distribution negative(0.5);
        char text[128];
        char expected[64];
        for (int i = 0; i < 20000; ++i) {
            double group[3];
            std::string line;
            for (double& x : group) {
                x = negative(random) ? -values(random) : values(random);
                const double a = std::fabs(x);
                const int decimals = 14 - (a >= 10 ? 1 : 0) - (a >= 100 ? 1 : 0);
                std::snprintf(expected, sizeof expected, "%20.*fe+000", decimals, x);
                line += expected;
            }
            const int n = services::io::writeLongEngineeringFields<3>(text, group);
            // A rounding into one more whole digit is declined.
            if (n < 0) {
                continue;
            }
            ++*made;
            if (std::string(text, static_cast<std::size_t>(n)) != line) {
                *mismatch = line;
                return;
            }
        }
    };
    std::string first;
    std::string second;
    int firstMade = 0;
    int secondMade = 0;
    std::thread t1(run, 1u, &first, &firstMade);
    std::thread t2(run, 2u, &second, &secondMade);
    t1.join();
    t2.join();
    EXPECT_EQ(first, "");
    EXPECT_EQ(second, "");
    EXPECT_GT(firstMade, 19000);
    EXPECT_GT(secondMade, 19000);
}

}  // namespace
