#pragma once

// The paging ("more") state shared by the host's pager and the printers.
// Process-wide flags and counts, safe to set from the host's key thread while
// the interpreter reads them; suspensions are per machine.

#include <cstdint>

#include <ox/ox.hpp>
#include <services/export.hpp>

namespace services::io {

// Switches paging on or off and starts a fresh state (counts, page length and
// a pending quit cleared). On requires the client capability
// InteractiveCommandLine.
SERVICES_API void MoreControl(bool on);
// Sets the page length (0: follow the window) and switches paging on;
// returns the page length in force before. Requires the capability.
SERVICES_API std::uint64_t setTotalMoreCount(std::uint64_t lines);
// The page length: the one set, else the window's rows less 2 (at least 1).
SERVICES_API std::uint64_t getTotalMoreCount();
SERVICES_API std::uint64_t getMoreCount();
SERVICES_API void setMoreCount(std::uint64_t count);
SERVICES_API void incrementMoreCount();
// Lines shown 0 and no quit pending.
SERVICES_API void resetMoreCount();
// Returns the pending quit and clears it.
SERVICES_API bool getQPending();
SERVICES_API void setQPending(bool pending);
// The stop-printing request without clearing it.
SERVICES_API bool getStopPrintingFlag();
SERVICES_API void setStopPrintingFlag(bool stop);
// Returns the stop-printing request and clears it.
SERVICES_API bool stopPrinting();

// Suspensions nest per machine; resumeMore never goes below none.
SERVICES_API void suspendMore();
SERVICES_API void resumeMore();
class SERVICES_API SuspendMoreGuard {
  public:
    SuspendMoreGuard();
    ~SuspendMoreGuard();
    SuspendMoreGuard(const SuspendMoreGuard&) = delete;
    SuspendMoreGuard& operator=(const SuspendMoreGuard&) { return *this; }
};
// Paging is on and not suspended in this machine.
SERVICES_API bool isMoreOn();

// The pager's keys: the next line ('a'), the next page (' '), quit ('Q'),
// handed on as typed-ahead keys while paging (or a single-key answer) waits.
SERVICES_API void moreNextLineFcn();
SERVICES_API void moreNextPageFcn();
SERVICES_API void moreQuitFcn();
SERVICES_API void moreDefaultKeyHandleFcn(int nlhs, oxArray* plhs[], int nrhs, oxArray* prhs[]);

}  // namespace services::io

// The paging builtin: more('on'), more('off'), more(N); with one output it
// returns the page length in force before the call.
SERVICES_API void ioFullMoreFcn(int nlhs, oxArray* plhs[], int nrhs, oxArray* prhs[]);
