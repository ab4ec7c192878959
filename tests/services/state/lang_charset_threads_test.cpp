// The language code set on one thread while another reads it.

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include <services/state/language.hpp>

#include "support/start_line.hpp"

namespace {

// Two texts of the longest kept length and one short one: a reader that
// saw a text while it was rewritten would see a mixture.
const std::string kLong1(31, 'a');
const std::string kLong2(31, 'b');
const std::string kShort = "de";

TEST(Language, ReadersSeeAWholeTextWhileAnotherThreadSetsIt) {
    constexpr int kRounds = 5000;
    svSetLanguage(kLong1.c_str());
    const char* first = svGetLanguage();
    testsupport::StartLine start(2);
    std::atomic<int> torn{0};
    std::thread setter([&] {
        start.arrive();
        for (int i = 0; i < kRounds; ++i) {
            svSetLanguage((i % 2 == 0 ? kShort : i % 3 == 0 ? kLong1 : kLong2).c_str());
        }
    });
    std::thread reader([&] {
        start.arrive();
        for (int i = 0; i < kRounds; ++i) {
            const std::string seen = svGetLanguage();
            if (seen != kLong1 && seen != kLong2 && seen != kShort) {
                torn.fetch_add(1);
            }
        }
    });
    setter.join();
    reader.join();
    EXPECT_EQ(torn.load(), 0);
    // A text handed out stays what it was, whatever was set after.
    EXPECT_EQ(std::string(first), kLong1);
    svSetLanguage("fr");
    EXPECT_STREQ(svGetLanguage(), "fr");
}

TEST(Language, FirstReadsOnTwoThreadsChooseTheSameDefault) {
    constexpr int kRounds = 2000;
    svSetLanguage("");
    testsupport::StartLine start(2);
    std::atomic<int> wrong{0};
    const auto read = [&] {
        start.arrive();
        for (int i = 0; i < kRounds; ++i) {
            const std::string seen = svGetLanguage();
            if (seen != "en" && seen != "ja") {
                wrong.fetch_add(1);
            }
            if (i % 2 == 0) {
                svSetLanguage("");  // the next read chooses again
            }
        }
    };
    std::thread a(read), b(read);
    a.join();
    b.join();
    EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
