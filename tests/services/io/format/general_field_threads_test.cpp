/*
 * Runs the general-format field writers on two threads at once and compares their texts with
 * snprintf's. Each thread has its own seed, buffers and mismatch string, so only the writers'
 * constant tables are shared. A thread stops at its first wrong text and leaves the expected one
 * in its string, which the main thread reads after the joins.
 */
#include <cstdio>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "services/io/format/general_field.hpp"

namespace {

namespace fast_detail = services::io::printf_detail;

// The G fields of two displays on two threads at once, one at a time and
// in groups of three: both read the binade tables (made at compile time)
// and write their own texts.
TEST(GeneralFieldThreads, FieldsOnTwoThreadsAtOnce) {
    const auto run = [](unsigned seed, std::string* mismatch) {
        std::mt19937_64 random(seed);
        std::uniform_real_distribution<double> values(-999.0, 999.0);
        char text[128];
        char expected[128];
        for (int i = 0; i < 20000; ++i) {
            const double x = values(random);
            const int n5 = fast_detail::writeGeneralField<5>(text, x, 13);
            std::snprintf(expected, sizeof expected, "%13.5g", x);
            // A negative count means the writer declined the value, which is allowed for five
            // digits; only a text that was made and differs counts as a mismatch.
            if (n5 >= 0 && std::string(text, static_cast<std::size_t>(n5)) != expected) {
                *mismatch = expected;
                return;
            }
            const int n15 = fast_detail::writeGeneralField<15>(text, x, 26);
            std::snprintf(expected, sizeof expected, "%26.15g", x);
            // With 15 digits a declined value is a mismatch too, unlike the five-digit field above
            // and the group below.
            if (n15 < 0 || std::string(text, static_cast<std::size_t>(n15)) != expected) {
                *mismatch = expected;
                return;
            }
            const double group[3] = {x, -x / 3, x / 7};
            const int n = fast_detail::writeGeneral15Fields<3>(text, group, 26);
            std::snprintf(expected, sizeof expected, "%26.15g%26.15g%26.15g", group[0], group[1],
                          group[2]);
            if (n >= 0 && std::string(text, static_cast<std::size_t>(n)) != expected) {
                *mismatch = expected;
                return;
            }
        }
    };
    std::string first;
    std::string second;
    std::thread t1(run, 1u, &first);
    std::thread t2(run, 2u, &second);
    t1.join();
    t2.join();
    EXPECT_EQ(first, "");
    EXPECT_EQ(second, "");
}

}  // namespace
