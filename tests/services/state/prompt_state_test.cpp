// The prompt state and its guard.

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <services/state/prompt.hpp>

using services::PromptGuard;
using services::PromptHolder;

// Checks the prompt text and the two tests that go with the prompt state, which is held statically
// and so shared by all threads and cases. The state is changed either directly with setState or by
// the lifetime of a PromptGuard, and is then read back through the static getters. This first case
// needs a process in which nothing has set the state yet.
TEST(PromptState, NormalAtLoad) {
    EXPECT_STREQ(PromptHolder::getString(), ">>");
    EXPECT_FALSE(PromptHolder::isEmergency());
    EXPECT_FALSE(PromptHolder::isQuestion());
}

TEST(PromptState, TextsAndTestsOfEachState) {
    struct Case {
        int state;
        const char* text;
        bool emergency;
        bool question;
    };
    // State 2 counts as an emergency as well as a question. The values 3 and -1 are cast in from
    // outside the listed states and read just like state 0.
    const Case cases[] = {
        {0, ">>", false, false},
        {1, "[Please exit and restart ORVANE]>>", true, false},
        {2, "Attempt to restart ORVANE? [y or n]>>", true, true},
        {3, ">>", false, false},
        {-1, ">>", false, false},
    };
    for (const Case& c : cases) {
        PromptHolder::setState(static_cast<PromptHolder::State>(c.state));
        EXPECT_STREQ(PromptHolder::getString(), c.text) << c.state;
        EXPECT_EQ(PromptHolder::isEmergency(), c.emergency) << c.state;
        EXPECT_EQ(PromptHolder::isQuestion(), c.question) << c.state;
    }
}

TEST(PromptState, GuardAsksThenLeavesTheEmergencyState) {
    PromptHolder::setState(PromptHolder::Normal);
    {
        PromptGuard guard;
        EXPECT_STREQ(PromptHolder::getString(), "Attempt to restart ORVANE? [y or n]>>");
        EXPECT_TRUE(PromptHolder::isEmergency());
        EXPECT_TRUE(PromptHolder::isQuestion());
    }
    // Destroying the guard doesn't restore the state it found: the case began at Normal and ends
    // in state 1, the emergency without a question.
    EXPECT_STREQ(PromptHolder::getString(), "[Please exit and restart ORVANE]>>");
    EXPECT_TRUE(PromptHolder::isEmergency());
    EXPECT_FALSE(PromptHolder::isQuestion());
}

// The readers start before the first setState, so the state on entry must already give one of the
// two accepted texts. The writer then alternates between those two, and any other text counts as
// bad.
TEST(PromptState, ReadersSeeOnlyWholeStates) {
    std::vector<std::thread> readers;
    std::atomic<bool> stop{false};
    std::atomic<int> bad{0};
    for (int i = 0; i < 4; ++i) {
        readers.emplace_back([&] {
            while (!stop.load()) {
                const std::string text = PromptHolder::getString();
                if (text != ">>" && text != "Attempt to restart ORVANE? [y or n]>>") {
                    ++bad;
                }
            }
        });
    }
    for (int i = 0; i < 2000; ++i) {
        PromptHolder::setState(i % 2 ? PromptHolder::Question : PromptHolder::Normal);
    }
    // Must come before the joins, because the readers loop until they see it.
    stop = true;
    for (auto& t : readers) {
        t.join();
    }
    EXPECT_EQ(bad.load(), 0);
}
