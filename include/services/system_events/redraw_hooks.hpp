#pragma once

// Redraw hooks of the current language virtual machine and the commit pass
// that runs them.

#include <chrono>
#include <functional>

#include <services/export.hpp>

namespace sysq {

// Adds a commit-display-updates hook to the current machine's list (called
// with the flag of every commit pass, in the order added); an empty function
// adds nothing. Without an active machine nothing is added.
SERVICES_API void addCommitDatabaseUpdateHook(const std::function<void(bool)>& hook);

// The steady clock's time now.
SERVICES_API std::chrono::steady_clock::time_point getDrawTime();
// When the current machine's last commit pass ended; the clock's epoch before
// the first one (and without an active machine).
SERVICES_API std::chrono::steady_clock::time_point getLastDrawTime();

}  // namespace sysq

// The commit pass: runs every commit hook of the current machine with the
// flag (true for a plain drawnow, false for drawnow('update')), then records
// the time as the machine's last draw. A hook's exception passes to the
// caller; the remaining hooks are not run and the time is not recorded.
// Without an active machine it does nothing.
SERVICES_API void svWS_CommitDatabaseUpdates(bool flag);
