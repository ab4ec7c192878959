// The signal set-up hook registered on one thread while another runs it.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <services/state/signals.hpp>

#include "support/start_line.hpp"

namespace {

std::atomic<int> gFirstRuns{0};
std::atomic<int> gSecondRuns{0};
void first() {
    gFirstRuns.fetch_add(1);
}
void second() {
    gSecondRuns.fetch_add(1);
}

TEST(SigInitHook, RegisteringAndRunningOnTwoThreads) {
    constexpr int kRounds = 5000;
    svRegisterSigInitFcn(&first);
    testsupport::StartLine start(2);
    std::atomic<int> wrongPrevious{0};
    std::thread registrar([&] {
        start.arrive();
        for (int i = 0; i < kRounds; ++i) {
            // Only this thread registers: each gets back what it stored last.
            const bool odd = i % 2 != 0;
            const boost::function<void()> previous = svRegisterSigInitFcn(odd ? &first : &second);
            if (!previous || (previous.target<void (*)()>() == nullptr) ||
                *previous.target<void (*)()>() != (odd ? &second : &first)) {
                wrongPrevious.fetch_add(1);
            }
        }
    });
    std::thread runner([&] {
        start.arrive();
        for (int i = 0; i < kRounds; ++i) {
            svSigInit();
        }
    });
    registrar.join();
    runner.join();
    EXPECT_EQ(wrongPrevious.load(), 0);
    // Every run found a whole function in the slot.
    EXPECT_EQ(gFirstRuns.load() + gSecondRuns.load(), kRounds);
    svRegisterSigInitFcn({});
}

}  // namespace
