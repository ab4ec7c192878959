// The machine's commit-display-updates hooks and the commit pass.

#include <services/system_events/redraw_hooks.hpp>

#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "support/vm.hpp"

namespace {

// Registers hooks on the active machine, runs svWS_CommitDatabaseUpdates and checks which hooks
// ran and whether the draw time moved. A pass calls the hooks in the order they were added and
// records the time after the last one, so a hook that throws leaves the old time. Without an
// active machine neither a hook nor a time is kept.
TEST(TextCommitPass, HooksRunInOrderWithTheFlagAndTheTimeIsRecorded) {
    testsupport::ActiveVm vm;
    EXPECT_EQ(sysq::getLastDrawTime(), std::chrono::steady_clock::time_point{});
    std::string calls;
    sysq::addCommitDatabaseUpdateHook([&](bool flag) { calls += flag ? "A1" : "A0"; });
    // An empty hook is accepted and must not raise bad_function_call during the pass.
    sysq::addCommitDatabaseUpdateHook({});
    sysq::addCommitDatabaseUpdateHook([&](bool flag) {
        calls += flag ? "B1" : "B0";
        // Added during a pass: runs from the next pass on.
        sysq::addCommitDatabaseUpdateHook([&](bool) { calls += "C"; });
    });
    const auto before = sysq::getDrawTime();
    svWS_CommitDatabaseUpdates(false);
    EXPECT_EQ(calls, "A0B0");
    EXPECT_GE(sysq::getLastDrawTime(), before);
    svWS_CommitDatabaseUpdates(true);
    // B adds another C in this pass too, but it would wait for a third pass, so just one C
    // appears.
    EXPECT_EQ(calls, "A0B0A1B1C");
}

TEST(TextCommitPass, APassWithoutHooksStillRecordsTheTime) {
    testsupport::ActiveVm vm;
    const auto before = sysq::getDrawTime();
    svWS_CommitDatabaseUpdates(false);
    EXPECT_GE(sysq::getLastDrawTime(), before);
}

TEST(TextCommitPass, AFailingHookStopsThePassAndKeepsTheTime) {
    testsupport::ActiveVm vm;
    bool second = false;
    sysq::addCommitDatabaseUpdateHook([](bool) { throw std::runtime_error("hook"); });
    sysq::addCommitDatabaseUpdateHook([&](bool) { second = true; });
    EXPECT_THROW(svWS_CommitDatabaseUpdates(false), std::runtime_error);
    EXPECT_FALSE(second);
    // The default time point is still there, since the exception left the pass before the time was
    // taken.
    EXPECT_EQ(sysq::getLastDrawTime(), std::chrono::steady_clock::time_point{});
}

TEST(TextCommitPass, EachMachineHasItsOwnHooks) {
    int first = 0;
    {
        // The hook goes with this machine, so the next one starts with an empty list.
        testsupport::ActiveVm vm;
        sysq::addCommitDatabaseUpdateHook([&](bool) { ++first; });
    }
    testsupport::ActiveVm other;
    svWS_CommitDatabaseUpdates(false);
    EXPECT_EQ(first, 0);
}

TEST(TextCommitPass, WithoutAMachineNothingRuns) {
    sysq::addCommitDatabaseUpdateHook([](bool) { FAIL(); });
    svWS_CommitDatabaseUpdates(false);
    EXPECT_EQ(sysq::getLastDrawTime(), std::chrono::steady_clock::time_point{});
}

}  // namespace
