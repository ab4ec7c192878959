// The per-machine input requester, the character-at-a-time flag and the
// guard that sets a requester for a scope and announces it.

#include <gtest/gtest.h>

#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include <boost/make_shared.hpp>
#include <boost/none.hpp>

#include <foundation/msg_svc/eventmgr/EventMgr.hpp>
#include <foundation/usm/Detail.hpp>
#include <ovutil/eventmgr/EventMgrAccess.hpp>
#include <ovutil/utils/ScopedInputRequestEvent.hpp>
#include <services/state/input_requester.hpp>

#include "support/vm.hpp"

using foundation::msg_svc::eventmgr::EventMgr;
using foundation::msg_svc::eventmgr::ScopedConnection;
using foundation::msg_svc::exchange::IDType;
using ovutil::prompt::InputRequester;
using ovutil::utils::ReturnedFromNestedPromptEvent;
using ovutil::utils::ScopedInputRequestEvent;
using services::prompt::getInputRequester;
using services::prompt::InputRequesterGuard;
using services::prompt::setInputRequester;
using services::prompt::detail::isInCharBufferMode;
using testsupport::ActiveVm;
using Log = std::vector<std::string>;

namespace {

// The cast lets the tests write requesters as plain numbers, including negative ones such as -4.
InputRequester req(int value) {
    return static_cast<InputRequester>(value);
}

// Records the announcements made on event managers, as "where:begin:4",
// "where:end:0" and "where:returned". A begin announcement of requester
// `failOnBegin` on the watched manager throws after it was recorded.
class Announcements {
  public:
    // The handlers capture this, so the object must stay in place while it is connected. The
    // default of -1 matches none of the requesters announced here, so by default no handler
    // refuses.
    void watch(EventMgr& manager, const std::string& where, int failOnBegin = -1) {
        fConnections.emplace_back(std::make_unique<ScopedConnection>(
            foundation::msg_svc::eventmgr::subscribe<ScopedInputRequestEvent>(
                manager, [this, where, failOnBegin](const ScopedInputRequestEvent& e) {
                    EXPECT_EQ(e.getID(), IDType());
                    const bool begin = e.getMode() == ScopedInputRequestEvent::Begin;
                    add(where + (begin ? ":begin:" : ":end:") +
                        std::to_string(static_cast<int>(e.getRequester())));
                    // Only begin announcements can be refused, and the entry is already in the log
                    // by then. An end announcement that carries the same number passes.
                    if (begin && e.getRequester() == failOnBegin) {
                        throw std::runtime_error("refused");
                    }
                })));
        fConnections.emplace_back(std::make_unique<ScopedConnection>(
            foundation::msg_svc::eventmgr::subscribe<ReturnedFromNestedPromptEvent>(
                manager, [this, where](const ReturnedFromNestedPromptEvent&) {
                    add(where + ":returned");
                })));
    }
    // Taking the log also empties it, so each check sees just what was announced since the
    // previous one.
    Log take() {
        std::lock_guard lock(fMutex);
        return std::exchange(fLog, {});
    }

  private:
    void add(std::string entry) {
        std::lock_guard lock(fMutex);
        fLog.push_back(std::move(entry));
    }
    std::mutex fMutex;
    Log fLog;
    // Declared last and so destroyed first: the handlers are disconnected while the log and its
    // mutex still exist.
    std::vector<std::unique_ptr<ScopedConnection>> fConnections;
};

EventMgr& localManager() {
    return *ovutil::eventmgr::createLocalEventMgr(boost::none);
}

// Makes a fresh manager the active one for a scope.
class ActiveManager {
  public:
    ActiveManager() : fManager(boost::make_shared<EventMgr>()) {
        ovutil::eventmgr::setActiveEventMgr(fManager);
    }
    // This sets no manager and does not bring back an earlier one, so two of these objects must
    // not be nested.
    ~ActiveManager() { ovutil::eventmgr::setActiveEventMgr(nullptr); }
    EventMgr& get() { return *fManager; }

  private:
    boost::shared_ptr<EventMgr> fManager;
};

TEST(InputRequester, StartsAtZeroAndSetReturnsThePreviousValue) {
    EXPECT_FALSE(services::prompt::detail::isContextActive());
    EXPECT_EQ(getInputRequester(), 0);  // no machine: the default answer
    // Reading and setting differ without a machine: a read answers 0, while a set has nowhere to
    // store the value and throws.
    EXPECT_THROW(setInputRequester(req(4)), foundation::usm::NoActiveContextTypeError);

    ActiveVm vm;
    EXPECT_TRUE(services::prompt::detail::isContextActive());
    EXPECT_EQ(getInputRequester(), 0);
    EXPECT_EQ(setInputRequester(req(4)), 0);
    EXPECT_EQ(getInputRequester(), 4);
    EXPECT_EQ(setInputRequester(req(2)), 4);
    EXPECT_EQ(getInputRequester(), 2);
}

TEST(InputRequester, KeptPerMachine) {
    ActiveVm first;
    setInputRequester(req(7));
    {
        ActiveVm second;
        EXPECT_EQ(getInputRequester(), 0);
        setInputRequester(req(3));
    }
    // The inner machine began at 0 and was set to 3. Neither value reached the outer one, which
    // gets its 7 back as the active machine.
    EXPECT_EQ(getInputRequester(), 7);
}

TEST(CharBufferMode, FollowsTheRequesterWhileOneMachineHasOne) {
    EXPECT_FALSE(isInCharBufferMode());
    ActiveVm vm;
    // Among these values 4, 5 and 8 turn the flag on. They alternate with others at first, so the
    // flag is seen both rising and falling.
    const std::pair<int, bool> cases[] = {{5, true}, {1, false}, {8, true},   {0, false},
                                          {4, true}, {6, false}, {-4, false}, {3, false}};
    for (auto [value, charMode] : cases) {
        SCOPED_TRACE(value);
        setInputRequester(req(value));
        EXPECT_EQ(isInCharBufferMode(), charMode);
    }
}

TEST(CharBufferMode, FrozenOnceASecondMachineHasMadeItsRequester) {
    ActiveVm first;
    // The flag has to be on before the second machine appears, because the value it has at that
    // moment is the one that stays.
    setInputRequester(req(4));
    ASSERT_TRUE(isInCharBufferMode());
    {
        ActiveVm second;
        EXPECT_EQ(getInputRequester(), 0);  // makes the second requester
        setInputRequester(req(1));
        EXPECT_TRUE(isInCharBufferMode());
    }
    // The second machine is gone by now, but the flag does not thaw: 1 and 0 would both have
    // turned it off in a process with one requester.
    setInputRequester(req(1));
    EXPECT_TRUE(isInCharBufferMode());
    setInputRequester(req(0));
    EXPECT_TRUE(isInCharBufferMode());
}

TEST(InputRequesterGuard, WithoutPublishAnnouncesOnlyTheReturnOnTheActiveManager) {
    ActiveVm vm;
    ActiveManager active;
    Announcements seen;
    seen.watch(localManager(), "local");
    seen.watch(active.get(), "active");
    // A starting value other than 0 shows that the guard restores what it found and not the
    // default.
    setInputRequester(req(2));
    {
        // With false there is no begin and no end. The return is still announced when the guard
        // ends, and it goes to the active manager but not to the local one.
        InputRequesterGuard guard(req(5), false);
        EXPECT_EQ(getInputRequester(), 5);
        EXPECT_TRUE(isInCharBufferMode());
        EXPECT_EQ(seen.take(), Log{});
    }
    EXPECT_EQ(getInputRequester(), 2);
    EXPECT_FALSE(isInCharBufferMode());
    EXPECT_EQ(seen.take(), Log{"active:returned"});
}

TEST(InputRequesterGuard, WithoutActiveManagerAnnouncesLocallyOnly) {
    ActiveVm vm;
    Announcements seen;
    seen.watch(localManager(), "local");
    {
        InputRequesterGuard guard(req(4), true);
        EXPECT_EQ(seen.take(), Log{"local:begin:4"});
    }
    EXPECT_EQ(getInputRequester(), 0);
    // The end announcement carries the requester that is in force again, here 0, and not the 4
    // that is being left. No return appears, as there is no active manager to receive it.
    EXPECT_EQ(seen.take(), Log{"local:end:0"});
}

TEST(InputRequesterGuard, NestedGuardsUnwindInReverseOrder) {
    ActiveVm vm;
    ActiveManager active;
    Announcements seen;
    seen.watch(localManager(), "local");
    seen.watch(active.get(), "active");
    {
        InputRequesterGuard outer(req(4), true);
        EXPECT_EQ(getInputRequester(), 4);
        {
            InputRequesterGuard inner(req(8), true);
            EXPECT_EQ(getInputRequester(), 8);
        }
        EXPECT_EQ(getInputRequester(), 4);
    }
    EXPECT_EQ(getInputRequester(), 0);
    // At each step the local manager hears first, then the active one, and the return follows both
    // ends. The inner end names 4, the value of the outer guard, and the outer end names 0.
    EXPECT_EQ(seen.take(), (Log{"local:begin:4", "active:begin:4", "local:begin:8",
                                "active:begin:8", "local:end:4", "active:end:4", "active:returned",
                                "local:end:0", "active:end:0", "active:returned"}));
}

TEST(InputRequesterGuard, EndGoesToTheManagerActiveAtTheStart) {
    ActiveVm vm;
    Announcements seen;
    seen.watch(localManager(), "local");
    auto first = boost::make_shared<EventMgr>();
    auto second = boost::make_shared<EventMgr>();
    seen.watch(*first, "first");
    seen.watch(*second, "second");
    ovutil::eventmgr::setActiveEventMgr(first);
    {
        InputRequesterGuard guard(req(8), true);
        // The guard keeps the manager it found at its start, so the end still goes to the first
        // one. The return is looked up afresh and reaches the second.
        ovutil::eventmgr::setActiveEventMgr(second);
    }
    ovutil::eventmgr::setActiveEventMgr(nullptr);
    EXPECT_EQ(seen.take(), (Log{"local:begin:8", "first:begin:8", "local:end:0", "first:end:0",
                                "second:returned"}));
}

TEST(InputRequesterGuard, FailedAnnouncementRestoresBeforeTheErrorLeaves) {
    ActiveVm vm;
    ActiveManager active;
    Announcements seen;
    seen.watch(localManager(), "local", /*failOnBegin=*/4);
    seen.watch(active.get(), "active");
    setInputRequester(req(1));
    // The requester is 4 when the local begin throws, so the active manager gets no begin. The
    // guard then puts 1 back and announces that end on both managers before the error reaches the
    // caller.
    EXPECT_THROW(InputRequesterGuard(req(4), true), std::runtime_error);
    EXPECT_EQ(getInputRequester(), 1);
    // Restored exactly once, on the local manager and the captured active one;
    // a guard that was never made announces no return.
    EXPECT_EQ(seen.take(), (Log{"local:begin:4", "local:end:1", "active:end:1"}));
}

TEST(InputRequesterGuard, FailedEndIsDroppedAndSkipsTheReturn) {
    ActiveVm vm;
    ActiveManager active;
    Announcements seen;
    seen.watch(active.get(), "active");
    // This handler refuses only the end, so the guard is built normally and the failure falls into
    // its destructor.
    ScopedConnection failing(foundation::msg_svc::eventmgr::subscribe<ScopedInputRequestEvent>(
        localManager(), [](const ScopedInputRequestEvent& e) {
            if (e.getMode() == ScopedInputRequestEvent::End) {
                throw std::runtime_error("refused");
            }
        }));
    {
        InputRequesterGuard guard(req(5), true);
        // The local manager has no recorder in this test, so its begin is missing from the log.
        EXPECT_EQ(seen.take(), Log{"active:begin:5"});
    }  // must not throw
    // The value is back at 0 although the local end was refused. The refusal also keeps the active
    // manager from hearing the end and the return.
    EXPECT_EQ(getInputRequester(), 0);
    EXPECT_EQ(seen.take(), Log{});
}

}  // namespace
