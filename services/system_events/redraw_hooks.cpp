// Redraw hooks, the commit pass and the expose pass.

#include <services/system_events/redraw_hooks.hpp>

#include <atomic>
#include <vector>

#include <foundation/log/fatal.hpp>
#include <services/system_events/profiling.hpp>
#include <ut/interrupt.hpp>

#include "services/common/per_machine.hpp"
#include "services/io/text/host_hooks_internal.hpp"

namespace sysq {

// Hooks of one kind, in the order added. Passes run over a snapshot, so a
// hook may add hooks while it runs; those run from the next pass on.
template <class F>
class HookContainer {
  public:
    virtual ~HookContainer() = default;

    // Empty functions are dropped here, because calling one in a pass would throw
    // bad_function_call.
    void add(const F& hook) {
        if (hook) {
            fHooks.push_back(hook);
        }
    }

    template <class... Args>
    void callAll(Args... args) const {
        // The copy keeps the loop valid when a hook adds another one: push_back on the member may
        // reallocate, but the snapshot does not move.
        const std::vector<F> snapshot = fHooks;
        for (const F& hook : snapshot) {
            hook(args...);
        }
    }

    std::vector<F> snapshot() const { return fHooks; }

  private:
    std::vector<F> fHooks;
};

// Separate classes rather than aliases, because per-machine objects are looked up by type: the
// commit and expose hooks have the same signature and would otherwise share one container.
class AreUpdatesCompleteHooks : public HookContainer<std::function<bool()>> {};
class CommitAllDatabaseUpdatesHooks : public HookContainer<std::function<void(bool)>> {};
class ExposeHooks : public HookContainer<std::function<void(bool)>> {};

namespace {

using services::system_events::WSPPEInstrumentation;
using services::system_events::WSPPEIScopeGuard;

struct DequeueWithNameFunctionHolder {
    std::function<void(const std::u16string&)> dequeue;
    std::function<void(const std::u16string&, const std::function<bool()>&)> dequeueUntil;
};

struct LastDrawTimeHolder {
    std::chrono::steady_clock::time_point time{};
};

const char16_t kDrawnowNoCallbacks[] = u"drawnowNoCallbacks";

std::atomic<services::system_events::DequeueWithNameFcn> gDequeueWithName{nullptr};

template <class Container, class F>
void addTo(const F& hook) {
    if (services::common::hasMachine()) {
        services::common::perMachine<Container>().add(hook);
    }
}

// Waits, through the machine's dequeue-until function, until the updates
// handed off earlier are complete, committing while it waits.
void waitForPreviousUpdates() {
    if (services::system_events::detail::arePreviousUpdatesComplete()) {
        return;
    }
    const DequeueWithNameFunctionHolder& holder =
        services::common::perMachine<DequeueWithNameFunctionHolder>();
    // With no dequeue-until function there is no way to wait, so the caller goes on although
    // updates may still be open.
    if (!holder.dequeueUntil) {
        return;
    }
    // The copy keeps the function alive if setDequeueWithNameFunctions replaces it during the
    // wait.
    const auto dequeueUntil = holder.dequeueUntil;
    // The condition commits first and then tests, so progress made by that commit is seen at once.
    // A pending interrupt also ends the wait, so returning does not prove that the updates are
    // complete.
    dequeueUntil(kDrawnowNoCallbacks, [] {
        svWS_CommitDatabaseUpdates(true);
        return services::system_events::detail::arePreviousUpdatesComplete() ||
               utIsInterruptPending();
    });
}

}  // namespace

void addPreviousUpdatesCompleteFcn(const std::function<bool()>& predicate) {
    addTo<AreUpdatesCompleteHooks>(predicate);
}

void addCommitDatabaseUpdateHook(const std::function<void(bool)>& hook) {
    addTo<CommitAllDatabaseUpdatesHooks>(hook);
}

void addProcessExposeEventsHook(const std::function<void(bool)>& hook) {
    addTo<ExposeHooks>(hook);
}

// Both functions are replaced together; passing empty ones turns off dequeueNamedCallbacks and the
// waiting in the expose pass.
void setDequeueWithNameFunctions(
    std::function<void(const std::u16string&)> dequeue,
    std::function<void(const std::u16string&, const std::function<bool()>&)> dequeueUntil) {
    if (!services::common::hasMachine()) {
        return;
    }
    DequeueWithNameFunctionHolder& holder =
        services::common::perMachine<DequeueWithNameFunctionHolder>();
    holder.dequeue = std::move(dequeue);
    holder.dequeueUntil = std::move(dequeueUntil);
}

void dequeueNamedCallbacks() {
    if (!services::common::hasMachine()) {
        return;
    }
    // Copied before the call, so the running function survives being replaced from inside the
    // callbacks it runs.
    const auto dequeue = services::common::perMachine<DequeueWithNameFunctionHolder>().dequeue;
    if (dequeue) {
        dequeue(kDrawnowNoCallbacks);
    }
}

std::u16string getDrawnowNoCallbacksDispatchName() {
    return kDrawnowNoCallbacks;
}

std::chrono::steady_clock::time_point getDrawTime() {
    return std::chrono::steady_clock::now();
}

// Gives the time of the last finished commit pass, or the clock's epoch if there is no machine or
// nothing has been committed yet.
std::chrono::steady_clock::time_point getLastDrawTime() {
    if (!services::common::hasMachine()) {
        return {};
    }
    return services::common::perMachine<LastDrawTimeHolder>().time;
}

}  // namespace sysq

namespace services::system_events {

namespace detail {

// True when no predicate objects, which includes having no machine or no predicates. The first
// false answer ends the search, so later predicates may not be called and should not be relied on
// for side effects.
bool arePreviousUpdatesComplete() {
    if (!common::hasMachine()) {
        return true;
    }
    for (const auto& predicate : common::perMachine<sysq::AreUpdatesCompleteHooks>().snapshot()) {
        if (!predicate()) {
            return false;
        }
    }
    return true;
}

DequeueWithNameFcn getDequeueWithNameOnCurrentIqm() {
    return sysq::gDequeueWithName.load(std::memory_order_acquire);
}

}  // namespace detail

namespace friendAccess {

// May be set once per process. Setting the same function again is accepted, but a different one,
// or null after a real one, terminates the process. The exchange makes the test atomic, so two
// competing callers cannot both pass with different functions.
void setDequeueWithNameOnCurrentIqm(DequeueWithNameFcn fcn) {
    const DequeueWithNameFcn old = sysq::gDequeueWithName.exchange(fcn, std::memory_order_acq_rel);
    if (old != nullptr && old != fcn) {
        foundation::log::detail::terminate(
            "oldfcn == nullptr || oldfcn == fcn", "services/system_events/Packet", __LINE__,
            "void services::system_events::friendAccess::setDequeueWithNameOnCurrentIqm("
            "DequeueWithNameFcn)");
    }
}

}  // namespace friendAccess
}  // namespace services::system_events

// Runs the commit hooks in the order added and then records the draw time. The flag is handed to
// each hook and also picks the profile section: true counts as an update within a redraw, false as
// an update on its own.
void svWS_CommitDatabaseUpdates(bool flag) {
    using services::system_events::WSPPEInstrumentation;
    if (!services::common::hasMachine()) {
        return;
    }
    const services::system_events::WSPPEIScopeGuard section(
        flag ? WSPPEInstrumentation::DRAWNOW_UPDATE : WSPPEInstrumentation::DRAWNOW_UPDATE_ONLY,
        false);
    services::common::perMachine<sysq::CommitAllDatabaseUpdatesHooks>().callAll(flag);
    // Stamped after the hooks, so a hook that throws leaves the previous draw time in place.
    services::common::perMachine<sysq::LastDrawTimeHolder>().time =
        std::chrono::steady_clock::now();
}

// Waits for earlier updates, runs the expose hooks and, if the flag is set, waits again for the
// updates those hooks caused. The flag also books the time under the full redraw sections instead
// of the expose ones.
void svWS_ProcessExposeEvents(bool flag) {
    using services::system_events::WSPPEInstrumentation;
    using services::system_events::WSPPEIScopeGuard;
    if (!services::common::hasMachine()) {
        return;
    }
    const WSPPEIScopeGuard whole(
        flag ? WSPPEInstrumentation::DRAWNOW : WSPPEInstrumentation::DRAWNOW_EXPOSE, false);
    {
        const WSPPEIScopeGuard wait(WSPPEInstrumentation::DRAWNOW_EXPOSE_WAIT, false);
        sysq::waitForPreviousUpdates();
    }
    {
        const WSPPEIScopeGuard update(flag ? WSPPEInstrumentation::DRAWNOW_UPDATE
                                           : WSPPEInstrumentation::DRAWNOW_EXPOSE_UPDATE,
                                      false);
        services::common::perMachine<sysq::ExposeHooks>().callAll(flag);
    }
    if (flag) {
        const WSPPEIScopeGuard wait(WSPPEInstrumentation::DRAWNOW_WAIT, false);
        sysq::waitForPreviousUpdates();
    }
}

namespace {

// The command window's wait loops run the commit pass through this.
const bool gCommitInstalled = [] {
    services::io::detail::installCommitDatabaseUpdates(&svWS_CommitDatabaseUpdates);
    return true;
}();

}  // namespace
