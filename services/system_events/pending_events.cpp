// Dispatch hooks and the processing of pending events.

#include <services/system_events/pending_events.hpp>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

#include <boost/core/demangle.hpp>
#include <boost/function.hpp>
#include <boost/make_shared.hpp>
#include <boost/operators.hpp>
#include <boost/shared_ptr.hpp>

#include <foundation/log/diagnostic_logger.hpp>
#include <foundation/log/trace.hpp>
#include <resource_core/BaseMsgID.hpp>
#include <services/system_events/profiling.hpp>
#include <services/system_events/redraw_hooks.hpp>
#include <ut/interrupt.hpp>

#include "services/common/per_machine.hpp"
#include "services/common/user_error.hpp"

namespace ORVANE::services {
struct NoTimedWaitFunction : resource_core::BaseMsgID {
    NoTimedWaitFunction() : BaseMsgID("ORVANE:services", "NoTimedWaitFunction") {}
};
}  // namespace ORVANE::services

namespace services::system_events {

PpeDispatchHook::PpeDispatchHook() = default;
PpeDispatchHook::~PpeDispatchHook() = default;
// Fallback for hooks that cannot dispatch a single event: they do a full dispatch instead, and the
// answer of dispatchAll is dropped because AdaptDispatchHook counts a single dispatch as done
// anyway.
void PpeDispatchHook::dispatchOne() {
    dispatchAll();
}

PpeGuiDispatchHook::PpeGuiDispatchHook() = default;
PpeGuiDispatchHook::~PpeGuiDispatchHook() = default;

namespace {

const foundation::log::basic_diagnostic_logger& channel() {
    // Built on first use, so code that runs during static initialization can already log through
    // it.
    static const foundation::log::basic_diagnostic_logger logger(
        "services::system_events::ProcessPendingEvents");
    return logger;
}

constexpr const char* kSource = "services/system_events/ProcessPendingEvents";

std::atomic<std::uint32_t> gSequence{0};

// Gives both hook kinds one interface, ordered by creation.
class AdaptHook : boost::less_than_comparable<AdaptHook>, boost::equality_comparable<AdaptHook> {
  public:
    // The counter is shared by both lists and by all machines, so numbers are unique in the
    // process but may have gaps within one list. The first adapter gets 0 + 1 = 1.
    AdaptHook() : fSequence(gSequence.fetch_add(1) + 1) {}
    virtual ~AdaptHook() = default;
    virtual bool dispatchEvents(bool waitForWindows, bool single) const = 0;
    // Hooks without a start or end step accept every mask, so they never make startUnstartedHooks
    // report a refusal.
    virtual bool startProcessing(int /*eventMask*/) const { return true; }
    virtual void endProcessing(int /*eventMask*/) const {}
    std::uint32_t sequence() const { return fSequence; }
    friend bool operator<(const AdaptHook& a, const AdaptHook& b) {
        return a.fSequence < b.fSequence;
    }
    friend bool operator==(const AdaptHook& a, const AdaptHook& b) {
        return a.fSequence == b.fSequence;
    }

  private:
    std::uint32_t fSequence;
};

using HookPtr = boost::shared_ptr<AdaptHook>;
using HookList = std::vector<HookPtr>;

void noteHookType(const std::type_info& type) {
    if (channel().is_enabled(4)) {
        channel().write(
            4, std::string(" fl::diag::demangle( typeid( *rawHook ).name() )=") + type.name());
    }
}

class AdaptDispatchHook final : public AdaptHook {
  public:
    explicit AdaptDispatchHook(boost::shared_ptr<PpeDispatchHook> hook) : fHook(std::move(hook)) {}
    bool dispatchEvents(bool, bool single) const override {
        bool done = false;
        const foundation::log::ScopedReturnValueTrace<bool> trace(
            channel(), "AdaptDispatchHook::dispatchEvents", kSource, __LINE__, "( is_done )", done);
        noteHookType(typeid(*fHook));
        // A single dispatch has no result to pass on, so it counts as done; otherwise the loop in
        // processEvents would come back and dispatch a second event.
        if (single) {
            fHook->dispatchOne();
            done = true;
        } else {
            done = fHook->dispatchAll();
        }
        return done;
    }

  private:
    boost::shared_ptr<PpeDispatchHook> fHook;
};

class AdaptGuiDispatchHook final : public AdaptHook {
  public:
    explicit AdaptGuiDispatchHook(boost::shared_ptr<PpeGuiDispatchHook> hook)
        : fHook(std::move(hook)) {}
    // The single flag is ignored here: even with an event count of 1 the hook runs its normal
    // dispatch, and its own answer decides whether processEvents goes round again.
    bool dispatchEvents(bool waitForWindows, bool) const override {
        bool done = false;
        const foundation::log::ScopedReturnValueTrace<bool> trace(
            channel(), "AdaptGuiDispatchHook::dispatchEvents", kSource, __LINE__, "( is_done )",
            done);
        noteHookType(typeid(*fHook));
        done = fHook->dispatchEvents(waitForWindows);
        return done;
    }
    bool startProcessing(int eventMask) const override {
        bool accepted = false;
        const foundation::log::ScopedReturnValueTrace<bool> trace(
            channel(), "AdaptGuiDispatchHook::startProcessing", kSource, __LINE__, "( is_done )",
            accepted);
        noteHookType(typeid(*fHook));
        accepted = fHook->startProcessing(eventMask);
        return accepted;
    }
    void endProcessing(int eventMask) const override {
        noteHookType(typeid(*fHook));
        fHook->endProcessing(eventMask);
    }

  private:
    boost::shared_ptr<PpeGuiDispatchHook> fHook;
};

// The hooks of one machine: the event list and the callbacks-only list, each
// in sequence order.
struct HookSequence {
    HookList events;
    HookList callbacksOnly;

    HookList& list(bool callbacks) { return callbacks ? callbacksOnly : events; }

    // Takes the hook over from the caller, wraps it in the adapter for its kind and files it by
    // sequence number. After a successful call the caller's pointer is null; an empty hook throws
    // before either list is touched.
    template <class Adapter, class Hook>
    void addHookImpl(std::unique_ptr<Hook>& hook, bool callbacks) {
        const foundation::log::ScopedFunctionTrace trace(channel(), "HookSequence::addHookImpl",
                                                         kSource, __LINE__);
        if (!hook) {
            // An empty hook would fail at the next dispatch: refused here.
            throw std::invalid_argument("A dispatch hook must not be empty.");
        }
        if (channel().is_enabled(4)) {
            channel().write(4, std::string(" fl::diag::demangle( typeid( *hook.get() ).name() )=") +
                                   typeid(*hook).name() +
                                   " callbacksOnly=" + (callbacks ? "1" : "0"));
        }
        // From here the shared pointer owns the hook, so it is destroyed properly if making the
        // adapter or growing the list throws.
        boost::shared_ptr<Hook> owned(hook.release());
        HookPtr adapter = boost::make_shared<Adapter>(std::move(owned));
        HookList& target = list(callbacks);
        // The usual case is an append, since a new adapter has the highest number so far. The
        // search below covers an adapter that was numbered earlier but arrives after a later one,
        // so that the list stays sorted.
        if (target.empty() || target.back()->sequence() < adapter->sequence()) {
            target.push_back(std::move(adapter));
            return;
        }
        const auto at = std::upper_bound(
            target.begin(), target.end(), adapter,
            [](const HookPtr& a, const HookPtr& b) { return a->sequence() < b->sequence(); });
        target.insert(at, std::move(adapter));
    }
};

HookSequence& hookSequence() {
    return common::perMachine<HookSequence>();
}

struct TimedWaitFunctionHolder {
    std::function<void(const std::chrono::milliseconds&)> wait;
};

using KeepGoing = boost::function<bool()>;

// Starts the hooks that are not yet in the started list and adds those that accept. Returns true
// only if each of them accepted, which includes the case of nothing to start. A hook that refuses
// stays out of the list and is asked again on the next call.
bool startUnstartedHooks(const HookList& hooks, int eventMask, HookList& started) {
    const foundation::log::ScopedFunctionTrace trace(channel(), "startUnstartedHooks", kSource,
                                                     __LINE__);
    HookList unstarted;
    for (const HookPtr& hook : hooks) {
        // This compares the shared pointers, that is, adapter identity, and not the sequence
        // operators of AdaptHook.
        if (std::find(started.begin(), started.end(), hook) == started.end()) {
            unstarted.push_back(hook);
        }
    }
    if (unstarted.empty()) {
        return true;
    }
    // Reserved up front so that push_back cannot fail on memory after a hook has accepted; such a
    // hook would be started but never ended.
    started.reserve(started.size() + unstarted.size());
    const std::size_t before = started.size();
    // Restores creation order on each way out, also when startProcessing throws. Example: with 1
    // and 5 started and 4 accepting only now, the list becomes 1, 5, 4 and is sorted to 1, 4, 5.
    struct SortOnExit {
        HookList& list;
        ~SortOnExit() {
            std::sort(list.begin(), list.end(),
                      [](const HookPtr& a, const HookPtr& b) { return *a < *b; });
        }
    } sortOnExit{started};
    for (const HookPtr& hook : unstarted) {
        if (hook->startProcessing(eventMask)) {
            started.push_back(hook);
        }
    }
    return started.size() - before == unstarted.size();
}

// Runs each started hook once, including those that were done in an earlier pass, and returns true
// while at least one is not done. With three hooks of which two are done, 2 != 3 asks for another
// pass; an empty list gives 0 != 0 and ends the loop.
bool dispatchHooks(const HookList& started, bool waitForWindows, bool single) {
    const foundation::log::ScopedFunctionTrace trace(channel(), "dispatchHooks", kSource, __LINE__);
    std::size_t done = 0;
    for (const HookPtr& hook : started) {
        if (hook->dispatchEvents(waitForWindows, single)) {
            ++done;
        }
    }
    return done != started.size();
}

// Ends each hook even if an earlier one throws, so that no started hook misses its endProcessing.
// The first exception is kept and rethrown after the last hook; later ones are only logged.
void endHooks(const HookList& started, int eventMask) {
    const foundation::log::ScopedFunctionTrace trace(channel(), "endHooks", kSource, __LINE__);
    std::exception_ptr first;
    for (const HookPtr& hook : started) {
        try {
            hook->endProcessing(eventMask);
        } catch (...) {
            // Every one is recorded, the first one too, before it is rethrown.
            if (channel().is_enabled(256)) {
                channel().write(256, "ignoring exception during endProcessing");
            }
            if (!first) {
                first = std::current_exception();
            }
        }
    }
    if (first) {
        std::rethrow_exception(first);
    }
}

// Gives the host one millisecond between two dispatch passes. The holder lookup tells two cases
// apart: no holder raises the user error, while a holder with an empty function raises
// bad_function_call.
void timedWait() {
    const TimedWaitFunctionHolder* holder = common::findPerMachine<TimedWaitFunctionHolder>();
    if (holder == nullptr) {
        // No host wait: an orderly error once the started hooks are ended.
        ::services::detail::throwUserErrorDirect(ORVANE::services::NoTimedWaitFunction());
    }
    if (!holder->wait) {
        throw std::bad_function_call();
    }
    // Called through a copy, so that a wait that registers another function does not destroy the
    // one that is running.
    const auto wait = holder->wait;
    wait(std::chrono::milliseconds(1));
}

// Starts the hooks of the chosen list, then repeats commit, dispatch and wait until all started
// hooks are done or an interrupt is pending. Exceptions from hooks or from the wait reach the
// caller, after the started hooks have been ended.
void processEvents(const KeepGoing keepGoing, const bool callbacksOnly, const int eventMask,
                   const int eventCount, const bool waitForWindows) {
    const foundation::log::ScopedFunctionTrace trace(channel(), "processEvents", kSource, __LINE__);
    if (channel().is_enabled(2)) {
        channel().write(2, " event_mask=" + std::to_string(eventMask) +
                               " event_count=" + std::to_string(eventCount) +
                               " wait_for_windows=" + (waitForWindows ? "1" : "0"));
    }
    HookList started;
    // Holds a reference, so it also ends hooks that were started in later passes. It is declared
    // after the list and therefore destroyed before it. The exception must stop inside the
    // destructor, because one that leaves it would terminate the process.
    struct EndOnExit {
        const HookList& started;
        int mask;
        ~EndOnExit() {
            try {
                endHooks(started, mask);
            } catch (...) {
                // Recorded by endHooks; never passed to the caller.
            }
        }
    } endOnExit{started, eventMask};

    HookSequence& sequence = hookSequence();
    {
        // A copy, because startProcessing may add hooks and so reallocate the list that is being
        // walked.
        const HookList snapshot = sequence.list(callbacksOnly);
        // One refusal at this first start calls off the whole run: nothing is dispatched, and the
        // hooks that did accept are ended by endOnExit.
        if (!startUnstartedHooks(snapshot, eventMask, started)) {
            return;
        }
    }
    if (channel().is_enabled(4)) {
        channel().write(4, "numHooks=" + std::to_string(started.size()));
    }
    for (;;) {
        // Tested before each pass, so a pending interrupt stops the run before any further commit
        // or dispatch.
        if (utIsInterruptPending()) {
            return;
        }
        if (!keepGoing()) {
            return;
        }
        {
            const WSPPEIScopeGuard section(WSPPEInstrumentation::DRAWNOW_DISPATCH, false);
            // An event count of 1 selects single dispatch; other values, such as the default -1,
            // dispatch everything.
            if (!dispatchHooks(started, waitForWindows, eventCount == 1)) {
                return;
            }
        }
        {
            const WSPPEIScopeGuard section(WSPPEInstrumentation::DRAWNOW_WAIT, false);
            timedWait();
        }
        // Picks up hooks added during the dispatch or the wait. The result is ignored on purpose:
        // unlike at the first start, a refusal here does not stop the hooks already running.
        const HookList snapshot = sequence.list(callbacksOnly);
        startUnstartedHooks(snapshot, eventMask, started);
    }
}

// A test hook that is always done.
class test_ppeHook final : public PpeDispatchHook {
  public:
    bool dispatchAll() override { return true; }
    void dispatchOne() override {}
};

}  // namespace
}  // namespace services::system_events

namespace sysq {

using namespace services::system_events;

// Ownership moves to the current machine's list, so the passed pointer is null after a successful
// call.
void addProcessPendingEventsHook(std::unique_ptr<PpeDispatchHook>& hook, bool callbacksOnly) {
    hookSequence().addHookImpl<AdaptDispatchHook>(hook, callbacksOnly);
}

void addProcessPendingEventsHook(std::unique_ptr<PpeGuiDispatchHook>& hook, bool callbacksOnly) {
    hookSequence().addHookImpl<AdaptGuiDispatchHook>(hook, callbacksOnly);
}

void addProcessPendingEventsUnitTestHook(bool callbacksOnly) {
    const foundation::log::ScopedFunctionTrace trace(
        channel(), "sysq::addProcessPendingEventsUnitTestHook", kSource, __LINE__);
    std::unique_ptr<PpeDispatchHook> hook = std::make_unique<test_ppeHook>();
    addProcessPendingEventsHook(hook, callbacksOnly);
}

// Replaces any earlier function of this machine. An empty function still leaves a holder behind,
// so timedWait then throws bad_function_call instead of the user error.
void registerTimedWaitFunction(std::function<void(const std::chrono::milliseconds&)> wait) {
    services::common::perMachine<TimedWaitFunctionHolder>().wait = std::move(wait);
}

}  // namespace sysq

void svWS_ProcessPendingEvents() {
    svWS_ProcessPendingEvents(0, -1, false);
}

void svWS_ProcessPendingEvents(int eventMask) {
    svWS_ProcessPendingEvents(eventMask, -1, false);
}

void svWS_ProcessPendingEvents(int eventMask, int eventCount) {
    svWS_ProcessPendingEvents(eventMask, eventCount, false);
}

void svWS_ProcessPendingEvents(int eventMask, int eventCount, bool waitForWindows) {
    using namespace services::system_events;
    const WSPPEIScopeGuard section(WSPPEInstrumentation::DRAWNOW, false);
    KeepGoing keepGoing;
    // Mask 1 processes events without committing updates. Both variants return true, so here
    // keepGoing serves as a step before each pass and never ends the loop.
    if (eventMask == 1) {
        keepGoing = [] { return true; };
    } else {
        keepGoing = [] {
            svWS_CommitDatabaseUpdates(true);
            return true;
        };
    }
    // Commits once up front, so updates go out even if a hook refuses to start or an interrupt is
    // pending. A run of two dispatch passes therefore commits three times.
    keepGoing();
    processEvents(keepGoing, false, eventMask, eventCount, waitForWindows);
}

// Works on the callbacks-only list and commits nothing itself. The count of -1 means that hooks
// are never limited to a single dispatch.
void svWS_ProcessCallbacks() {
    using namespace services::system_events;
    const WSPPEIScopeGuard section(WSPPEInstrumentation::DRAWNOW_CALLBACKS, false);
    processEvents([] { return true; }, true, 0, -1, false);
}

bool svWS_IsCommitDatabaseUpdatesReady() {
    return services::system_events::detail::arePreviousUpdatesComplete();
}
