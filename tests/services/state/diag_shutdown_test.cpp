// The shutdown protocol: order of the walk, vetoes, ownership of
// participants, and changes of the registry during a step.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <new>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <foundation/log/capture.hpp>
#include <foundation/log/diagnostic_logger.hpp>
#include <foundation/usm/Detail.hpp>
#include <services/state/ShutdownRegistryImpl.hpp>

#include "support/sanitizers.hpp"
#include "support/vm.hpp"

namespace {

namespace log = foundation::log;
using ::testing::ElementsAre;
using testsupport::ActiveVm;
using Journal = std::vector<std::string>;

// By default a participant agrees to everything, so a test names only the answer that matters, as
// in {.okToExit = false}.
struct Answers {
    bool okToExit = true;
    bool exitState = true;
    bool closeAllWindows = true;
};

class Participant;

// The participants alive now: those the process's registry still holds when
// a test ends are taken out of it then, before their journal goes.
std::set<const Participant*>& liveParticipants() {
    // Kept up to date by the constructor and destructor of Participant, so it also holds
    // participants that were refused by a registry or belong to a machine.
    static std::set<const Participant*> live;
    return live;
}

// A participant that writes every call into a journal and answers as told.
class Participant : public ShutdownObject {
  public:
    // The answers are copied, but the journal is held by reference: it must outlive the
    // participant, which still writes to it while being destroyed.
    Participant(const char* name, Journal& journal, Answers answers = {})
        : ShutdownObject(name), fJournal(journal), fAnswers(answers) {
        liveParticipants().insert(this);
    }
    ~Participant() override {
        // Leaves the set before anything else, so the cleanup never meets a participant that is
        // already being destroyed. The name is still readable because the base class is destroyed
        // later.
        liveParticipants().erase(this);
        note("destroyed");
    }

    bool isOkToExit() const override {
        note("isOkToExit");
        return fAnswers.okToExit;
    }
    bool exitState(bool flag) const override {
        // The flag goes into the entry so that a test can see that the registry passed it on
        // unchanged.
        note(flag ? "exitState(1)" : "exitState(0)");
        return fAnswers.exitState;
    }
    bool closeAllWindows() const override {
        note("closeAllWindows");
        return fAnswers.closeAllWindows;
    }
    void preTerminate() const override {
        note("preTerminate");
        // Runs after the entry is written, so whatever the hook causes follows it in the journal.
        // The hook may change the registry and even unregister this very participant.
        if (onPreTerminate) {
            onPreTerminate();
        }
    }
    void terminate() const override { note("terminate"); }

    std::function<void()> onPreTerminate;

  private:
    // An entry is the name, a colon and the call, such as "B:terminate"; a participant with an
    // empty name writes ":terminate".
    void note(const std::string& what) const { fJournal.push_back(getName() + ":" + what); }

    Journal& fJournal;
    Answers fAnswers;
};

// The caller owns the result until a registry accepts it. After a refusal it stays with the
// caller.
Participant* make(const char* name, Journal& journal, Answers answers = {}) {
    return new Participant(name, journal, answers);
}

// At the end of a test (declared after its journal), unregisters from the
// process's registry every participant it still holds, so that no later test
// of the same process reaches them.
class ProcessParticipantsGone {
  public:
    ProcessParticipantsGone() = default;
    ProcessParticipantsGone(const ProcessParticipantsGone&) = delete;
    ProcessParticipantsGone& operator=(const ProcessParticipantsGone&) = delete;
    ~ProcessParticipantsGone() {
        // The names are copied out first because unregistering destroys participants, and that
        // would change the live set while it is being walked.
        std::set<std::string> names;
        for (const Participant* p : liveParticipants()) {
            names.insert(p->getName());
        }
        for (const std::string& name : names) {
            // Each call takes out the oldest of the name; refused duplicates
            // stay the test's own and are not in the registry.
            for (std::size_t n = liveParticipants().size(); n > 0; --n) {
                // A call that destroys nobody means that the registry has no more participants of
                // this name. With two unnamed ones left, the calls bring the count from 2 to 1 to
                // 0. Participants of a machine are in the live set too, but the process's registry
                // does not know them, so their names stop after one call.
                const std::size_t before = liveParticipants().size();
                ShutdownRegistry::UnregisterObject(name.c_str(), false);
                if (liveParticipants().size() == before) {
                    break;
                }
            }
        }
    }
};

// Every test runs twice, once on the registry of the active machine (true) and once on that of the
// process (false); both must behave alike. The parameter goes into each call as its last argument.
class Shutdown : public ::testing::TestWithParam<bool> {
  protected:
    bool perVM() const { return GetParam(); }
    // Registering hands the new object over, so a test that uses this never deletes it. Later
    // calls add newer participants, which the steps reach first.
    void add(const char* name, Answers answers = {}) {
        ASSERT_TRUE(ShutdownRegistry::TryRegisterObject(make(name, journal, answers), perVM()));
    }

    Journal journal;  // outlives the machine, whose participants write to it when destroyed
    ActiveVm vm;
    // Members are destroyed in reverse order: first this cleanup empties the process's registry,
    // then the machine goes with its own participants, and the journal they all write to goes
    // last.
    ProcessParticipantsGone processGone;
};

INSTANTIATE_TEST_SUITE_P(Registries, Shutdown, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "PerVM" : "Process"; });

TEST_P(Shutdown, IsOkToExitAsksNewestFirstAndStopsAtARefusal) {
    add("A");
    // B is newer, so it is asked first. Its refusal settles the result, and A must not appear in
    // the journal.
    add("B", {.okToExit = false});
    EXPECT_FALSE(ShutdownRegistry::IsOkToExit(perVM()));
    EXPECT_THAT(journal, ElementsAre("B:isOkToExit"));

    journal.clear();
    // Outside a step, unregistering destroys the participant at once, which is why "B:destroyed"
    // comes before the next question.
    ShutdownRegistry::UnregisterObject("B", perVM());
    EXPECT_TRUE(ShutdownRegistry::IsOkToExit(perVM()));
    EXPECT_THAT(journal, ElementsAre("B:destroyed", "A:isOkToExit"));
}

TEST_P(Shutdown, ExitStateAsksEveryoneAfterAVeto) {
    add("A");
    add("B", {.exitState = false});
    add("C");
    // B's veto makes the result false, but unlike isOkToExit the walk goes on and A is still told.
    EXPECT_FALSE(ShutdownRegistry::ExitState(true, perVM()));
    EXPECT_THAT(journal, ElementsAre("C:exitState(1)", "B:exitState(1)", "A:exitState(1)"));
    journal.clear();
    ShutdownRegistry::UnregisterObject("B", perVM());
    EXPECT_TRUE(ShutdownRegistry::ExitState(false, perVM()));
    EXPECT_THAT(journal, ElementsAre("B:destroyed", "C:exitState(0)", "A:exitState(0)"));
}

TEST_P(Shutdown, CloseAllAppWindowsStopsAtAFailureUnlessForced) {
    add("A", {.closeAllWindows = false});
    add("B", {.closeAllWindows = false});
    add("C");
    // C succeeds and B fails, so the walk ends there and A is not asked.
    EXPECT_FALSE(ShutdownRegistry::CloseAllAppWindows(false, perVM()));
    EXPECT_THAT(journal, ElementsAre("C:closeAllWindows", "B:closeAllWindows"));
    journal.clear();
    // When forced, the failures of B and A neither stop the walk nor change the result.
    EXPECT_TRUE(ShutdownRegistry::CloseAllAppWindows(true, perVM()));
    EXPECT_THAT(journal,
                ElementsAre("C:closeAllWindows", "B:closeAllWindows", "A:closeAllWindows"));
}

TEST_P(Shutdown, EmptyRegistryAnswersYes) {
    // With nobody to object every question is answered with true, and the steps without a result
    // simply do nothing.
    EXPECT_TRUE(ShutdownRegistry::IsOkToExit(perVM()));
    EXPECT_TRUE(ShutdownRegistry::ExitState(true, perVM()));
    EXPECT_TRUE(ShutdownRegistry::CloseAllAppWindows(false, perVM()));
    EXPECT_TRUE(ShutdownRegistry::CloseAllAppWindows(true, perVM()));
    EXPECT_NO_THROW(ShutdownRegistry::PreTerminateApps(perVM()));
    EXPECT_NO_THROW(ShutdownRegistry::TerminateApps(perVM()));
}

TEST_P(Shutdown, TerminationStepsCallEveryoneAndKeepThemRegistered) {
    add("A");
    add("B");
    ShutdownRegistry::PreTerminateApps(perVM());
    ShutdownRegistry::TerminateApps(perVM());
    // Nothing marks a participant as already terminated: a second call reaches both again. No
    // "destroyed" entry appears, so the registry still owns them.
    ShutdownRegistry::TerminateApps(perVM());
    EXPECT_THAT(journal, ElementsAre("B:preTerminate", "A:preTerminate", "B:terminate",
                                     "A:terminate", "B:terminate", "A:terminate"));
}

TEST_P(Shutdown, ADuplicateNameStaysWithTheCaller) {
    add("CloseDiary");
    // Both duplicates would refuse the exit, so if either had been taken in, or had replaced the
    // first, the later question would return false.
    Participant* second = make("CloseDiary", journal, {.okToExit = false});
    ShutdownRegistry::RegisterObject(second, perVM());  // refused, silently
    Participant* third = make("CloseDiary", journal, {.okToExit = false});
    EXPECT_FALSE(ShutdownRegistry::TryRegisterObject(third, perVM()));
    // Names are compared exactly: another case is another participant.
    Participant* other = make("closediary", journal);
    EXPECT_TRUE(ShutdownRegistry::TryRegisterObject(other, perVM()));

    // True, with a single "CloseDiary" entry, shows that only the first participant of that name
    // is in the registry.
    EXPECT_TRUE(ShutdownRegistry::IsOkToExit(perVM()));
    EXPECT_THAT(journal, ElementsAre("closediary:isOkToExit", "CloseDiary:isOkToExit"));
    // Both refused objects are still ours to delete (and only ours).
    journal.clear();
    // If the registry had kept or deleted either object, this would delete it twice. Exactly two
    // "destroyed" entries are expected.
    delete second;
    delete third;
    EXPECT_THAT(journal, ElementsAre("CloseDiary:destroyed", "CloseDiary:destroyed"));
    // Null is refused by the call that reports a result and ignored by the one that does not; the
    // registry must still work afterwards.
    EXPECT_FALSE(ShutdownRegistry::TryRegisterObject(nullptr, perVM()));
    ShutdownRegistry::RegisterObject(nullptr, perVM());
    EXPECT_TRUE(ShutdownRegistry::IsOkToExit(perVM()));
}

TEST_P(Shutdown, EmptyNamesAreNeverDuplicatesAndUnregisterTakesTheOlder) {
    add("");
    add("", {.okToExit = false});
    Participant* nullName = new Participant(nullptr, journal);
    // A null name is stored as an empty one, so this is the third participant without a name.
    EXPECT_EQ(nullName->getName(), "");
    EXPECT_TRUE(ShutdownRegistry::TryRegisterObject(nullName, perVM()));
    // The walk starts at the newest, which agrees, and ends at the second, which refuses. The
    // first is not reached, hence two entries for three participants.
    EXPECT_FALSE(ShutdownRegistry::IsOkToExit(perVM()));  // the refusing one was asked
    EXPECT_THAT(journal, ElementsAre(":isOkToExit", ":isOkToExit"));

    journal.clear();
    ShutdownRegistry::UnregisterObject("", perVM());  // the oldest only
    ShutdownRegistry::UnregisterObject("unknown", perVM());
    // A null name does not stand for the empty one here: if it did, another unnamed participant
    // would be gone and only one "terminate" would follow.
    ShutdownRegistry::UnregisterObject(nullptr, perVM());
    ShutdownRegistry::TerminateApps(perVM());
    EXPECT_THAT(journal, ElementsAre(":destroyed", ":terminate", ":terminate"));
}

TEST_P(Shutdown, AParticipantUnregisteringItselfDiesAfterItsCall) {
    add("A");
    add("B");
    Participant* c = make("C", journal);
    c->onPreTerminate = [this] {
        // The registry lets go of the participant at once but must keep it alive until its call
        // returns. The running hook is a member of that participant, so destroying it here would
        // pull the hook away while it runs.
        ShutdownRegistry::UnregisterObject("C", perVM());
        journal.push_back("C:unregistered");
    };
    ASSERT_TRUE(ShutdownRegistry::TryRegisterObject(c, perVM()));
    ShutdownRegistry::PreTerminateApps(perVM());
    // "C:unregistered" before "C:destroyed" shows the delay, and the walk then goes on with the
    // older B and A.
    EXPECT_THAT(journal, ElementsAre("C:preTerminate", "C:unregistered", "C:destroyed",
                                     "B:preTerminate", "A:preTerminate"));
    journal.clear();
    ShutdownRegistry::PreTerminateApps(perVM());
    EXPECT_THAT(journal, ElementsAre("B:preTerminate", "A:preTerminate"));
}

TEST_P(Shutdown, ChangesDuringAStepAffectOnlyLaterSteps) {
    add("A");
    Participant* b = make("B", journal);
    b->onPreTerminate = [this] {
        // Unregistering an older participant skips it; a new one waits for
        // the next step; a nested step sees the registry as it is now.
        ShutdownRegistry::UnregisterObject("A", perVM());
        ASSERT_TRUE(ShutdownRegistry::TryRegisterObject(make("N", journal), perVM()));
        // A step started from inside another on the same thread must not block on the outer one.
        ShutdownRegistry::TerminateApps(perVM());
    };
    ASSERT_TRUE(ShutdownRegistry::TryRegisterObject(b, perVM()));
    ShutdownRegistry::PreTerminateApps(perVM());
    // A is destroyed immediately, since none of its calls is running, and the outer walk passes
    // over it. N takes part in the nested terminate, newest first, but gets no preTerminate from
    // the outer step.
    EXPECT_THAT(journal,
                ElementsAre("B:preTerminate", "A:destroyed", "N:terminate", "B:terminate"));
    journal.clear();
    // Without this the second step would run the hook again and register another N.
    b->onPreTerminate = nullptr;
    ShutdownRegistry::PreTerminateApps(perVM());
    EXPECT_THAT(journal, ElementsAre("N:preTerminate", "B:preTerminate"));
}

class Throwing : public ShutdownObject {
  public:
    using ShutdownObject::ShutdownObject;
    bool isOkToExit() const override { throw std::runtime_error("cannot tell"); }
};

TEST_P(Shutdown, AnExceptionEndsTheWalkAndReachesTheCaller) {
    add("A");
    ASSERT_TRUE(ShutdownRegistry::TryRegisterObject(new Throwing("T"), perVM()));
    // The throwing participant is the newest, so the exception leaves before A is asked and the
    // journal stays empty.
    EXPECT_THROW(ShutdownRegistry::IsOkToExit(perVM()), std::runtime_error);
    EXPECT_TRUE(journal.empty());
    // The step mutex was released: other steps run.
    ShutdownRegistry::TerminateApps(perVM());
    EXPECT_THAT(journal, ElementsAre("A:terminate"));
}

TEST(ShutdownRegistries, PerVmAndProcessRegistriesAreIndependent) {
    Journal journal;
    ProcessParticipantsGone processGone;
    auto first = foundation::usm::VmContext::create();
    auto second = foundation::usm::VmContext::create();
    // The process's registry needs no active machine; at this point neither of the two has been
    // made active.
    ASSERT_TRUE(ShutdownRegistry::TryRegisterObject(make("P", journal), false));
    {
        // The active context decides which machine's registry the argument true refers to, so the
        // same call in the next block reaches another one.
        foundation::usm::ScopedContext active(first);
        ASSERT_TRUE(ShutdownRegistry::TryRegisterObject(make("V1", journal), true));
        ASSERT_TRUE(
            ShutdownRegistry::TryRegisterObject(make("P", journal), true));  // not a duplicate here
    }
    {
        foundation::usm::ScopedContext active(second);
        ASSERT_TRUE(ShutdownRegistry::TryRegisterObject(make("V2", journal), true));
        ShutdownRegistry::TerminateApps(true);
    }
    // Neither the participants of the first machine nor the one of the process was called.
    EXPECT_THAT(journal, ElementsAre("V2:terminate"));
    journal.clear();
    ShutdownRegistry::TerminateApps(false);
    EXPECT_THAT(journal, ElementsAre("P:terminate"));

    // A machine's registry goes with it, releasing its participants oldest first.
    journal.clear();
    // Both scopes have ended, so this drops the last reference and the machine is destroyed. The
    // release order is the opposite of the walks, which start with the newest.
    first.reset();
    EXPECT_THAT(journal, ElementsAre("V1:destroyed", "P:destroyed"));
    // Without a machine, per-machine steps get the store's refusal.
    EXPECT_THROW(ShutdownRegistry::IsOkToExit(true), foundation::usm::NoActiveContextTypeError);
}

TEST(ShutdownRegistries, StepsAreTracedWithTheirVerdicts) {
    Journal journal;
    ActiveVm vm;
    log::set_logging_enabled(true);
    log::set_channel_mask("ovr::ShutdownRegistry", log::event_note | log::event_trace_entry |
                                                       log::event_trace_exit |
                                                       log::event_trace_value);
    // Capturing starts before the registrations, and the list below must match exactly, so
    // registering and unregistering leave no records under this mask.
    log::CaptureSink capture;
    ASSERT_TRUE(ShutdownRegistry::TryRegisterObject(make("A", journal), true));
    ASSERT_TRUE(
        ShutdownRegistry::TryRegisterObject(make("B", journal, {.exitState = false}), true));
    ASSERT_TRUE(ShutdownRegistry::TryRegisterObject(make("C", journal), true));
    EXPECT_FALSE(ShutdownRegistry::ExitState(true, true));
    EXPECT_TRUE(ShutdownRegistry::IsOkToExit(true));
    // Added only now, so that the two steps above end normally and the next one ends by exception
    // at its first participant.
    ASSERT_TRUE(ShutdownRegistry::TryRegisterObject(new Throwing("T"), true));
    EXPECT_THROW(ShutdownRegistry::IsOkToExit(true), std::runtime_error);
    ShutdownRegistry::UnregisterObject("T", true);
    EXPECT_TRUE(ShutdownRegistry::CloseAllAppWindows(false, true));

    using R = log::CaptureSink::Record;
    // Each expected record differs only in type, indentation and text; channel, file and line are
    // the same throughout.
    auto rec = [](int type, int indentation, std::string text) {
        return R{"ovr::ShutdownRegistry", type, indentation, std::move(text), "", 0};
    };
    const std::string exitState = "bool services::state::ShutdownRegistryImpl::exitState(bool)";
    const std::string okToExit = "bool services::state::ShutdownRegistryImpl::isOkToExit()";
    const std::string close = "bool services::state::ShutdownRegistryImpl::closeAllWindows(bool)";
    // A step opens with its signature at indentation 0, lists the participants it reaches at
    // indentation 1, newest first, and closes with the signature again. The two questions put
    // their verdict before the closing record; closing windows has none. In the step that throws,
    // okToExit is still 1 because nobody had refused yet, and its closing record ends in "
    // [throw]".
    EXPECT_THAT(capture.records(),
                ElementsAre(rec(32, 0, exitState), rec(4, 1, "C"), rec(4, 1, "B"), rec(4, 1, "A"),
                            rec(128, 1, "(vetoed)=1"), rec(64, 0, exitState), rec(32, 0, okToExit),
                            rec(4, 1, "C"), rec(4, 1, "B"), rec(4, 1, "A"),
                            rec(128, 1, "(okToExit)=1"), rec(64, 0, okToExit), rec(32, 0, okToExit),
                            rec(4, 1, "T"), rec(128, 1, "(okToExit)=1"),
                            rec(64, 0, okToExit + " [throw]"), rec(32, 0, close), rec(4, 1, "C"),
                            rec(4, 1, "B"), rec(4, 1, "A"), rec(64, 0, close)));
}

TEST(ShutdownObjects, LiveOnTheUtilityHeap) {
    // Dealloc gives raw memory back without a destructor.
    void* raw = ShutdownObject::operator new(sizeof(ShutdownObject));
    ASSERT_NE(raw, nullptr);
    // No constructor ran on this memory, so running the destructor on it would be undefined
    // behaviour; the block must only go back to the heap.
    ShutdownObject::Dealloc(static_cast<ShutdownObject*>(raw));
    // A failed allocation must be reported by exception and not by a null pointer.
    if (!testsupport::kSanitizerAllocator) {
        // A sanitizer's allocator reports an impossible request instead of failing it.
        EXPECT_THROW((void)ShutdownObject::operator new(SIZE_MAX), std::bad_alloc);
    }
    // The defaults of a plain participant.
    std::unique_ptr<ShutdownObject> plain(new ShutdownObject("plain"));
    // This object is never registered, so the unique_ptr stays its owner. The base class agrees to
    // everything, so a participant need override only the steps that concern it.
    EXPECT_EQ(plain->getName(), "plain");
    EXPECT_TRUE(plain->isOkToExit());
    EXPECT_TRUE(plain->exitState(false));
    EXPECT_TRUE(plain->closeAllWindows());
}

}  // namespace
