// Dispatch hooks and the processing of pending events.

#include <services/system_events/pending_events.hpp>

#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include <foundation/log/admin.hpp>
#include <foundation/log/capture.hpp>
#include <services/system_events/profiling.hpp>
#include <services/system_events/redraw_hooks.hpp>
#include <ut/interrupt.hpp>

#include "support/errors.hpp"
#include "support/vm.hpp"

namespace {

using services::system_events::PpeDispatchHook;
using services::system_events::PpeGuiDispatchHook;

// Everything the hooks are told, in order.
std::string gLog;

// Logs its name with "a" for dispatchAll, "1" for dispatchOne and "~" in front on destruction, so
// the log shows order, kind of dispatch and lifetime.
class Plain : public PpeDispatchHook {
  public:
    Plain(std::string name, int notDoneFor = 0) : fName(std::move(name)), fNotDone(notDoneFor) {}
    ~Plain() override { gLog += "~" + fName; }
    bool dispatchAll() override {
        gLog += fName + "a";
        // Reports unfinished for the first notDoneFor calls and finished afterwards. With 1, the
        // first call compares 1 <= 0 and returns false, the second compares 0 <= 0 and returns
        // true.
        return fNotDone-- <= 0;
    }
    void dispatchOne() override { gLog += fName + "1"; }

  private:
    std::string fName;
    int fNotDone;
};

// Overrides only dispatchAll.
class AllOnly : public PpeDispatchHook {
  public:
    // Never reports finished, so a call that dispatches everything would keep cycling with this
    // hook registered.
    bool dispatchAll() override {
        gLog += "A";
        return false;
    }
};

// Logs "s" and "e" with the mask for start and end, and "d" for dispatch, followed by "w" if
// waiting is allowed. The end is logged before the optional throw, so a failing end still shows.
class Gui : public PpeGuiDispatchHook {
  public:
    Gui(std::string name, bool accept = true, bool throwAtEnd = false)
        : fName(std::move(name)), fAccept(accept), fThrowAtEnd(throwAtEnd) {}
    bool startProcessing(int mask) override {
        gLog += fName + "s" + std::to_string(mask);
        return fAccept;
    }
    void endProcessing(int mask) override {
        gLog += fName + "e" + std::to_string(mask);
        if (fThrowAtEnd) {
            throw std::runtime_error("end");
        }
    }
    bool dispatchEvents(bool wait) override {
        gLog += fName + "d" + (wait ? "w" : "");
        return true;
    }

  private:
    std::string fName;
    bool fAccept;
    bool fThrowAtEnd;
};

// Builds a hook and registers it through a pointer to its base type. The registration takes the
// unique_ptr by reference and needs that exact type, hence the release into a new pointer. It must
// leave the pointer empty, having taken ownership.
template <class H, class... A>
void add(bool callbacksOnly, A&&... args) {
    std::unique_ptr<H> hook = std::make_unique<H>(std::forward<A>(args)...);
    // Has to be decided at compile time, as the untaken branch would try to convert the hook to an
    // unrelated base.
    if constexpr (std::is_base_of_v<PpeGuiDispatchHook, H>) {
        std::unique_ptr<PpeGuiDispatchHook> base(hook.release());
        sysq::addProcessPendingEventsHook(base, callbacksOnly);
        EXPECT_FALSE(base);
    } else {
        std::unique_ptr<PpeDispatchHook> base(hook.release());
        sysq::addProcessPendingEventsHook(base, callbacksOnly);
        EXPECT_FALSE(base);
    }
}

class PendingEvents : public testing::Test {
  protected:
    void SetUp() override {
        gLog.clear();
        // Commits log "C" for true and "c" for false, and waits log "W" with the milliseconds, so
        // both interleave with the hooks' own entries.
        sysq::addCommitDatabaseUpdateHook([](bool flag) { gLog += flag ? "C" : "c"; });
        sysq::registerTimedWaitFunction(
            [](const std::chrono::milliseconds& d) { gLog += "W" + std::to_string(d.count()); });
    }
    testsupport::ActiveVm fVm;
};

TEST_F(PendingEvents, NoHooksCommitsTwiceOrWithMaskOneNothing) {
    svWS_ProcessPendingEvents();
    EXPECT_EQ(gLog, "CC");
    gLog.clear();
    // A mask of exactly 1 leaves out the commits, which other tests use to keep their logs short.
    // A mask of 3 still commits.
    svWS_ProcessPendingEvents(1);
    EXPECT_EQ(gLog, "");
}

TEST_F(PendingEvents, HooksInRegistrationOrderUntilAllAreDone) {
    add<Plain>(false, "A", 1);
    add<Gui>(false, "B");
    add<Plain>(false, "C");
    // One commit comes before the start and one before each cycle. A is unfinished in the first
    // cycle, so a 1 ms wait and a second full cycle follow, in which B and C are dispatched again
    // although they had finished. The last argument reaches B as the "w".
    svWS_ProcessPendingEvents(2, -1, true);
    EXPECT_EQ(gLog,
              "CBs2"
              "C"
              "AaBdwCa"
              "W1"
              "C"
              "AaBdwCa"
              "Be2");
}

TEST_F(PendingEvents, SingleEventDispatchesOneAndCountsAsDone) {
    add<Plain>(false, "A", 5);
    add<AllOnly>(false);
    for (int count : {1}) {
        svWS_ProcessPendingEvents(0, count);
    }
    // AllOnly has no dispatchOne, and its "A" shows that the base class falls back to dispatchAll.
    // Neither hook's unfinished state leads to a wait.
    EXPECT_EQ(gLog,
              "CC"
              "A1A");
    gLog.clear();
    // 0 and 2 dispatch all, like -1.
    EXPECT_THROW(
        {
            sysq::registerTimedWaitFunction({});
            svWS_ProcessPendingEvents(0, 2);
        },
        std::bad_function_call);
    // Both hooks were asked for everything and were unfinished, so the call went on to wait. The
    // empty wait function throws there, which is what ends a loop AllOnly would never let finish.
    EXPECT_EQ(gLog,
              "CC"
              "AaA");
}

TEST_F(PendingEvents, InterruptOnEntryStartsAndEndsWithoutDispatching) {
    add<Gui>(false, "G");
    utSetInterruptPending(true);
    // The first commit and the start still happen, and the started hook is ended, but the commit
    // and dispatch of a cycle are skipped. The flag stays set for the caller.
    svWS_ProcessPendingEvents(3);
    EXPECT_EQ(gLog, "CGs3Ge3");
    EXPECT_TRUE(utIsInterruptPending());
    utSetInterruptPending(false);
}

TEST_F(PendingEvents, AHookDecliningAtFirstEndsTheCallAndEndsTheAccepted) {
    add<Gui>(false, "G");
    add<Gui>(false, "N", false);
    add<Plain>(false, "P");
    svWS_ProcessPendingEvents(0);
    // N declined and so gets no end call, while G had accepted and must be ended. P is not
    // dispatched, and no cycle commit follows.
    EXPECT_EQ(gLog, "CGs0Ns0Ge0");
}

TEST_F(PendingEvents, HookRegisteredDuringACycleJoinsAfterTheWait) {
    class Adder : public PpeDispatchHook {
      public:
        // Returning false after the registration forces a second cycle. The new hook is missing
        // from the first cycle, as the log has the wait before "La". Setting fAdded first limits
        // the registration to one.
        bool dispatchAll() override {
            gLog += "X";
            if (!fAdded) {
                fAdded = true;
                add<Plain>(false, "L");
                return false;
            }
            return true;
        }
        bool fAdded = false;
    };
    add<Adder>(false);
    svWS_ProcessPendingEvents(1);
    EXPECT_EQ(gLog,
              "X"
              "W1"
              "XLa");
}

TEST_F(PendingEvents, CallbacksOnlyListIsSeparateAndNeverCommits) {
    add<Plain>(true, "K");
    add<Plain>(false, "E");
    // Only K runs, and the commit hook from SetUp stays silent.
    svWS_ProcessCallbacks();
    EXPECT_EQ(gLog, "Ka");
    gLog.clear();
    svWS_ProcessPendingEvents(1);
    EXPECT_EQ(gLog, "Ea");
}

TEST_F(PendingEvents, ExceptionsAtTheEndNeverReachTheCallerAndAreAllRecorded) {
    foundation::log::local::admin::get()->set_spec(
        "services::system_events::ProcessPendingEvents=256");
    foundation::log::CaptureSink capture;
    add<Gui>(false, "G", true, true);
    add<Gui>(false, "H", true, true);
    EXPECT_NO_THROW(svWS_ProcessPendingEvents(1));
    // H is ended although ending G threw just before it. Each swallowed exception leaves one
    // record, hence the count of two.
    EXPECT_EQ(gLog, "Gs1Hs1GdHdGe1He1");
    int ignored = 0;
    for (const auto& record : capture.records()) {
        ignored += record.text == "ignoring exception during endProcessing" ? 1 : 0;
    }
    EXPECT_EQ(ignored, 2);
    foundation::log::local::admin::get()->set_spec("");
}

TEST_F(PendingEvents, ADispatchExceptionPassesAfterTheHooksAreEnded) {
    class Thrower : public PpeDispatchHook {
        // Private here but still reachable, because the call goes through the base class, whose
        // access rules apply.
        bool dispatchAll() override { throw std::runtime_error("dispatch"); }
    };
    add<Gui>(false, "G");
    add<Thrower>(false);
    EXPECT_THROW(svWS_ProcessPendingEvents(1), std::runtime_error);
    // G's end call is logged before the exception leaves, so hooks are not left started.
    EXPECT_EQ(gLog, "Gs1GdGe1");
}

TEST(PendingEventsNoWait, MissingTimedWaitIsAnOrderlyErrorAfterEnding) {
    // Built without the fixture, whose SetUp would register a wait function. P is unfinished once,
    // so a wait is needed; with none ever registered the result is an error identifier, whereas a
    // registered empty function throws bad_function_call.
    testsupport::ActiveVm vm;
    gLog.clear();
    add<Gui>(false, "G");
    add<Plain>(false, "P", 1);
    EXPECT_EQ(testsupport::errorIdOf([] { svWS_ProcessPendingEvents(1); }),
              "ORVANE:services:NoTimedWaitFunction");
    EXPECT_EQ(gLog, "Gs1GdPaGe1");
}

TEST(PendingEventsRegistration, EmptyHooksAreRefusedAndOwnedHooksDeletedWithTheMachine) {
    gLog.clear();
    {
        // The inner block ends the machine before the last check, so "~D" can only appear if the
        // machine owned the hook and deleted it.
        testsupport::ActiveVm vm;
        std::unique_ptr<PpeDispatchHook> empty;
        EXPECT_THROW(sysq::addProcessPendingEventsHook(empty, false), std::invalid_argument);
        std::unique_ptr<PpeGuiDispatchHook> emptyGui;
        EXPECT_THROW(sysq::addProcessPendingEventsHook(emptyGui, true), std::invalid_argument);
        add<Plain>(false, "D");
        sysq::addProcessPendingEventsUnitTestHook(false);
        svWS_ProcessPendingEvents(1);
        EXPECT_EQ(gLog, "Da");
    }
    EXPECT_EQ(gLog, "Da~D");
}

TEST(PendingEventsReady, FollowsThePreviousUpdatesPredicates) {
    testsupport::ActiveVm vm;
    // With no predicates registered there is nothing to wait for, so the answer is true.
    EXPECT_TRUE(svWS_IsCommitDatabaseUpdatesReady());
    sysq::addPreviousUpdatesCompleteFcn([] { return false; });
    EXPECT_FALSE(svWS_IsCommitDatabaseUpdatesReady());
}

TEST(PendingEventsProfile, SectionsOfOneCall) {
    using services::system_events::WSPPEInstrumentation;
    testsupport::ActiveVm vm;
    WSPPEInstrumentation::getInstance().setEnabled(true);
    // The hook needs a second cycle, so a wait function must exist, even one that does nothing.
    sysq::registerTimedWaitFunction([](const std::chrono::milliseconds&) {});
    add<Plain>(false, "A", 1);
    svWS_ProcessPendingEvents(0);
    const WSPPEInstrumentation& p = WSPPEInstrumentation::getInstance();
    EXPECT_EQ(p.calls(WSPPEInstrumentation::DRAWNOW), 1);
    // Two cycles give two dispatches with one wait between them. The three updates are the commit
    // before the start and one in each cycle.
    EXPECT_EQ(p.calls(WSPPEInstrumentation::DRAWNOW_DISPATCH), 2);
    EXPECT_EQ(p.calls(WSPPEInstrumentation::DRAWNOW_WAIT), 1);
    EXPECT_EQ(p.calls(WSPPEInstrumentation::DRAWNOW_UPDATE), 3);
    svWS_ProcessCallbacks();
    EXPECT_EQ(p.calls(WSPPEInstrumentation::DRAWNOW_CALLBACKS), 1);
}

}  // namespace
