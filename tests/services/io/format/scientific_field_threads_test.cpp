#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "services/io/format/scientific_field.hpp"

namespace {

namespace fast_detail = services::io::printf_detail;

// The exponent fields of two displays on two threads at once, alone and in
// groups: both read the constant tables and write their own texts, which
// are snprintf's.
TEST(ScientificFieldThreads, FieldsOnTwoThreadsAtOnce) {
    const auto run = [](unsigned seed, std::string* mismatch) {
        std::mt19937_64 random(seed);
        std::uniform_real_distribution<double> values(-999.0, 999.0);
        const int shortPre = fast_detail::scientificFieldPre(13, 4);
        const int longPre = fast_detail::scientificFieldPre(26, 15);
        char text[128];
        char expected[128];
        for (int i = 0; i < 20000; ++i) {
            const double x = values(random);
            const int n4 = fast_detail::writeScientificField<4>(text, x, shortPre);
            std::snprintf(expected, sizeof expected, "%13.4e", x);
            if (n4 >= 0 && std::string(text, static_cast<std::size_t>(n4)) != expected) {
                *mismatch = expected;
                return;
            }
            const int n15 = fast_detail::writeScientificField<15>(text, x, longPre);
            std::snprintf(expected, sizeof expected, "%26.15e", x);
            if (n15 < 0 || std::string(text, static_cast<std::size_t>(n15)) != expected) {
                *mismatch = expected;
                return;
            }
            // The value among others in a line's group of three (within the
            // groups' reach from 2^-12 on).
            if (std::fabs(x) < 0x1p-12) {
                continue;
            }
            const double group[3] = {x, -2 * x, 7 * x};
            const int n3 = fast_detail::writeScientificFields<15, 3>(text, group, longPre);
            std::string line;
            for (const double y : group) {
                std::snprintf(expected, sizeof expected, "%26.15e", y);
                line += expected;
            }
            if (n3 < 0 || std::string(text, static_cast<std::size_t>(n3)) != line) {
                *mismatch = line;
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
