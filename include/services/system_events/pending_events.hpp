#pragma once

// Dispatch hooks that other libraries register per machine, and the
// processing of pending system events through them.

#include <chrono>
#include <functional>
#include <memory>

#include <boost/noncopyable.hpp>

#include <services/export.hpp>

namespace services::system_events {

// A source of events that only dispatches.
class SERVICES_API PpeDispatchHook : private boost::noncopyable {
  public:
    PpeDispatchHook();
    virtual ~PpeDispatchHook();
    // Dispatches what is pending; true when nothing more is to do.
    virtual bool dispatchAll() = 0;
    // Dispatches one event; by default dispatchAll, its answer ignored.
    virtual void dispatchOne();
};

// A window-system source: told when a processing call starts and ends.
class SERVICES_API PpeGuiDispatchHook : private boost::noncopyable {
  public:
    PpeGuiDispatchHook();
    virtual ~PpeGuiDispatchHook();
    // Whether the hook takes part in this call.
    virtual bool startProcessing(int eventMask) = 0;
    // Once at the end of a call whose start it accepted.
    virtual void endProcessing(int eventMask) = 0;
    // Dispatches pending events; true when done.
    virtual bool dispatchEvents(bool waitForWindows) = 0;
};

}  // namespace services::system_events

namespace sysq {

// Registers a hook for the current machine: into the callbacks-only list
// (processed by svWS_ProcessCallbacks) or the event list (by
// svWS_ProcessPendingEvents). The library takes the hook out of `hook` and
// owns it. An empty `hook` is refused (std::invalid_argument), nothing stored.
SERVICES_API void addProcessPendingEventsHook(
    std::unique_ptr<services::system_events::PpeDispatchHook>& hook, bool callbacksOnly);
SERVICES_API void addProcessPendingEventsHook(
    std::unique_ptr<services::system_events::PpeGuiDispatchHook>& hook, bool callbacksOnly);
// Registers a hook that is always done.
SERVICES_API void addProcessPendingEventsUnitTestHook(bool callbacksOnly);

// The host's wait between dispatch cycles (called with 1 ms), per machine.
SERVICES_API void registerTimedWaitFunction(
    std::function<void(const std::chrono::milliseconds&)> wait);

}  // namespace sysq

// Processes the event list of the current machine: commits redraw updates
// (unless the mask is 1), starts the hooks, then dispatches cycle after cycle
// with the timed wait between, until all are done, an interrupt is pending
// or the keep-going test stops; the started hooks are always ended.
SERVICES_API void svWS_ProcessPendingEvents();
SERVICES_API void svWS_ProcessPendingEvents(int eventMask);
SERVICES_API void svWS_ProcessPendingEvents(int eventMask, int eventCount);
SERVICES_API void svWS_ProcessPendingEvents(int eventMask, int eventCount, bool waitForWindows);
// The same over the callbacks-only list, committing nothing.
SERVICES_API void svWS_ProcessCallbacks();
// Whether every previous-updates-complete predicate answers true.
SERVICES_API bool svWS_IsCommitDatabaseUpdatesReady();
