#pragma once

// Redraw hooks of the current language virtual machine and the two redraw
// passes: the commit pass and the expose pass.

#include <chrono>
#include <functional>
#include <string>

#include <services/export.hpp>

namespace sysq {

// Hooks of the current machine (an empty function adds nothing; without an
// active machine nothing is added). Each kind runs in the order added.
// Predicates that answer whether the updates handed off earlier are complete:
SERVICES_API void addPreviousUpdatesCompleteFcn(const std::function<bool()>& predicate);
// Commit-display-updates hooks, given the pass's flag:
SERVICES_API void addCommitDatabaseUpdateHook(const std::function<void(bool)>& hook);
// Expose hooks, given the pass's flag:
SERVICES_API void addProcessExposeEventsHook(const std::function<void(bool)>& hook);

// The current machine's named-callback dequeue functions: `dequeue` is given
// a queue name; `dequeueUntil` a queue name and a predicate telling it when
// to stop. Replaces both (empty ones are stored empty).
SERVICES_API void setDequeueWithNameFunctions(
    std::function<void(const std::u16string&)> dequeue,
    std::function<void(const std::u16string&, const std::function<bool()>&)> dequeueUntil);
// Runs the dequeue function with "drawnowNoCallbacks", when one is set.
SERVICES_API void dequeueNamedCallbacks();
// "drawnowNoCallbacks".
SERVICES_API std::u16string getDrawnowNoCallbacksDispatchName();

// The steady clock's time now.
SERVICES_API std::chrono::steady_clock::time_point getDrawTime();
// When the current machine's last commit pass ended; the clock's epoch before
// the first one (and without an active machine).
SERVICES_API std::chrono::steady_clock::time_point getLastDrawTime();

}  // namespace sysq

namespace services::system_events {

using DequeueWithNameFcn = void (*)(const std::u16string&, const std::function<bool()>&);

namespace detail {
// The process-wide dequeue-with-name function (null until set).
SERVICES_API DequeueWithNameFcn getDequeueWithNameOnCurrentIqm();
}  // namespace detail

namespace friendAccess {
// Sets it; a second, different function (or null after one) breaks the
// invariant and ends the process with a fatal diagnostic.
SERVICES_API void setDequeueWithNameOnCurrentIqm(DequeueWithNameFcn fcn);
}  // namespace friendAccess

}  // namespace services::system_events

// The commit pass: runs every commit hook of the current machine with the
// flag (true for a plain drawnow, false for drawnow('update')), then records
// the time as the machine's last draw. Profiled as "drawnow - update" (true)
// or "drawnow('update')" (false). A hook's exception passes to the caller;
// the remaining hooks are not run and the time is not recorded. Without an
// active machine it does nothing.
SERVICES_API void svWS_CommitDatabaseUpdates(bool flag);

// The expose pass: waits until the updates handed off earlier are complete
// (through the machine's dequeue-until function, committing with true while it
// waits), runs the expose hooks with the flag, and for a plain drawnow (true)
// waits again.
SERVICES_API void svWS_ProcessExposeEvents(bool flag);

namespace services::system_events::detail {
// Whether every previous-updates-complete predicate answers true (true with
// none); stops at the first false.
SERVICES_API bool arePreviousUpdatesComplete();
}  // namespace services::system_events::detail
