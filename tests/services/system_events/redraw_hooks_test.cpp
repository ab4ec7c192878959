// The machine's commit-display-updates hooks and the commit pass.

#include <services/system_events/profiling.hpp>
#include <services/system_events/redraw_hooks.hpp>

#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "support/vm.hpp"

namespace {

TEST(RedrawCommitPass, HooksRunInOrderWithTheFlagAndTheTimeIsRecorded) {
    testsupport::ActiveVm vm;
    // Until a pass has finished, the time is the clock's epoch, which the other tests use to
    // recognise that none was recorded.
    EXPECT_EQ(sysq::getLastDrawTime(), std::chrono::steady_clock::time_point{});
    std::string calls;
    sysq::addCommitDatabaseUpdateHook([&](bool flag) { calls += flag ? "A1" : "A0"; });
    // An empty hook is accepted and skipped; calling it would throw and end the pass before the
    // next hook.
    sysq::addCommitDatabaseUpdateHook({});
    sysq::addCommitDatabaseUpdateHook([&](bool flag) {
        calls += flag ? "B1" : "B0";
        // Added during a pass: runs from the next pass on.
        sysq::addCommitDatabaseUpdateHook([&](bool) { calls += "C"; });
    });
    // Taken from the same source as the recorded time. The check allows equality because two
    // readings close together may be the same.
    const auto before = sysq::getDrawTime();
    svWS_CommitDatabaseUpdates(false);
    EXPECT_EQ(calls, "A0B0");
    EXPECT_GE(sysq::getLastDrawTime(), before);
    svWS_CommitDatabaseUpdates(true);
    // The first pass ran A and B and added C, which joins in the second pass after B. That pass
    // adds another C, which would run from a third pass on.
    EXPECT_EQ(calls, "A0B0A1B1C");
}

TEST(RedrawCommitPass, APassWithoutHooksStillRecordsTheTime) {
    testsupport::ActiveVm vm;
    const auto before = sysq::getDrawTime();
    svWS_CommitDatabaseUpdates(false);
    EXPECT_GE(sysq::getLastDrawTime(), before);
}

TEST(RedrawCommitPass, AFailingHookStopsThePassAndKeepsTheTime) {
    testsupport::ActiveVm vm;
    bool second = false;
    sysq::addCommitDatabaseUpdateHook([](bool) { throw std::runtime_error("hook"); });
    sysq::addCommitDatabaseUpdateHook([&](bool) { second = true; });
    EXPECT_THROW(svWS_CommitDatabaseUpdates(false), std::runtime_error);
    EXPECT_FALSE(second);
    // The time is stored only after the hooks have finished, so an exception leaves the old value,
    // here the epoch.
    EXPECT_EQ(sysq::getLastDrawTime(), std::chrono::steady_clock::time_point{});
}

TEST(RedrawCommitPass, EachMachineHasItsOwnHooks) {
    int first = 0;
    {
        testsupport::ActiveVm vm;
        // The counter lives outside the block, so it can still be checked once the machine holding
        // the hook is gone.
        sysq::addCommitDatabaseUpdateHook([&](bool) { ++first; });
    }
    testsupport::ActiveVm other;
    svWS_CommitDatabaseUpdates(false);
    EXPECT_EQ(first, 0);
}

TEST(RedrawCommitPass, WithoutAMachineNothingRuns) {
    // Registering without a machine has no effect and does not fail. If the hook were kept and
    // run, FAIL would report it.
    sysq::addCommitDatabaseUpdateHook([](bool) { FAIL(); });
    svWS_CommitDatabaseUpdates(false);
    EXPECT_EQ(sysq::getLastDrawTime(), std::chrono::steady_clock::time_point{});
}

}  // namespace

namespace {

using services::system_events::WSPPEInstrumentation;

TEST(RedrawPredicates, NoneAnswerTrueAndTheFirstFalseStops) {
    testsupport::ActiveVm vm;
    EXPECT_TRUE(services::system_events::detail::arePreviousUpdatesComplete());
    std::string asked;
    sysq::addPreviousUpdatesCompleteFcn([&] {
        asked += "1";
        return true;
    });
    sysq::addPreviousUpdatesCompleteFcn([&] {
        asked += "2";
        return false;
    });
    sysq::addPreviousUpdatesCompleteFcn([&] {
        asked += "3";
        return true;
    });
    EXPECT_FALSE(services::system_events::detail::arePreviousUpdatesComplete());
    // The predicates are asked in order of registration and the second answers false, so the third
    // is not asked.
    EXPECT_EQ(asked, "12");
}

TEST(RedrawExposePass, WithFalseOneWaitThenTheHooksProfiledAs14_16_15) {
    testsupport::ActiveVm vm;
    WSPPEInstrumentation::getInstance().setEnabled(true);
    std::string calls;
    sysq::addProcessExposeEventsHook([&](bool flag) { calls += flag ? "E1" : "E0"; });
    sysq::addPreviousUpdatesCompleteFcn([&] {
        calls += "?";
        return true;
    });
    svWS_ProcessExposeEvents(false);
    // The predicate is asked once before the expose hooks and, with false, not again after them.
    EXPECT_EQ(calls, "?E0");
    const WSPPEInstrumentation& p = WSPPEInstrumentation::getInstance();
    // Going through every section also proves that no other one was opened.
    for (int id = 0; id < WSPPEInstrumentation::kSectionCount; ++id) {
        const bool expected = id == 14 || id == 16 || id == 15;
        EXPECT_EQ(p.calls(static_cast<WSPPEInstrumentation::ID>(id)), expected ? 1 : 0) << id;
    }
    calls.clear();
    svWS_ProcessExposeEvents(true);
    // With true a second wait follows the hooks, so the predicate is asked on both sides of them.
    // The counts below run on from the first call, as nothing clears them in between.
    EXPECT_EQ(calls, "?E1?");
    EXPECT_EQ(p.calls(WSPPEInstrumentation::DRAWNOW), 1);
    EXPECT_EQ(p.calls(WSPPEInstrumentation::DRAWNOW_EXPOSE_WAIT), 2);
    EXPECT_EQ(p.calls(WSPPEInstrumentation::DRAWNOW_UPDATE), 1);
    EXPECT_EQ(p.calls(WSPPEInstrumentation::DRAWNOW_WAIT), 1);
}

TEST(RedrawExposePass, IncompleteUpdatesWithoutADequeueFunctionRunTheHooksAtOnce) {
    testsupport::ActiveVm vm;
    int exposed = 0;
    sysq::addPreviousUpdatesCompleteFcn([] { return false; });
    sysq::addProcessExposeEventsHook([&](bool) { ++exposed; });
    // The predicate never becomes true, and without a dequeue function nothing could change that,
    // so the pass must go on to the hooks instead of waiting forever.
    svWS_ProcessExposeEvents(false);
    EXPECT_EQ(exposed, 1);
}

TEST(RedrawExposePass, TheDequeueUntilFunctionWaitsCommittingWithTrue) {
    testsupport::ActiveVm vm;
    // Starts as false so that the expose pass has something to wait for and calls the dequeue
    // function.
    bool complete = false;
    std::string calls;
    sysq::addPreviousUpdatesCompleteFcn([&] { return complete; });
    sysq::addCommitDatabaseUpdateHook([&](bool flag) { calls += flag ? "C1" : "C0"; });
    sysq::setDequeueWithNameFunctions(
        {}, [&](const std::u16string& name, const std::function<bool()>& until) {
            EXPECT_EQ(name, u"drawnowNoCallbacks");
            // Each call of until commits with true and then asks the predicates. It is called
            // twice, before and after complete changes, which gives the two "C1" entries ahead of
            // "D". The expose hook runs once the dequeue function has returned.
            EXPECT_FALSE(until());
            complete = true;
            EXPECT_TRUE(until());
            calls += "D";
        });
    sysq::addProcessExposeEventsHook([&](bool) { calls += "E"; });
    svWS_ProcessExposeEvents(false);
    EXPECT_EQ(calls, "C1C1DE");
}

TEST(RedrawDequeue, NamedCallbacksAndTheProcessWidePointer) {
    testsupport::ActiveVm vm;
    // With no function set yet, the call must simply do nothing.
    sysq::dequeueNamedCallbacks();
    std::u16string seen;
    sysq::setDequeueWithNameFunctions([&](const std::u16string& name) { seen = name; }, {});
    sysq::dequeueNamedCallbacks();
    EXPECT_EQ(seen, u"drawnowNoCallbacks");
    EXPECT_EQ(sysq::getDrawnowNoCallbacksDispatchName(), u"drawnowNoCallbacks");

    using services::system_events::detail::getDequeueWithNameOnCurrentIqm;
    using services::system_events::friendAccess::setDequeueWithNameOnCurrentIqm;
    services::system_events::DequeueWithNameFcn fn =
        +[](const std::u16string&, const std::function<bool()>&) {};
    // Holds only if nothing earlier in the process has set the pointer, since it does not belong
    // to the machine.
    EXPECT_EQ(getDequeueWithNameOnCurrentIqm(), nullptr);
    setDequeueWithNameOnCurrentIqm(fn);
    // Setting the same pointer again is allowed. Replacing it by another value, even null, ends
    // the process; that is tried in a child process, so the pointer stays set in this one.
    setDequeueWithNameOnCurrentIqm(fn);
    EXPECT_EQ(getDequeueWithNameOnCurrentIqm(), fn);
    EXPECT_DEATH(setDequeueWithNameOnCurrentIqm(nullptr), "oldfcn == nullptr \\|\\| oldfcn == fcn");
}

}  // namespace
