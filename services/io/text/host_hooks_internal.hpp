#pragma once

// Forwarders of the hook table that only the library calls.

#include <ox/ox.hpp>

namespace services::io::detail {

void sysBeep();                                // the beep hook
int flushReadHook();                           // the flush-read hook (-1 by default)
void deleteLineHook();                         // the delete-line hook
int sleepHook(double seconds);                 // the sleep hook
oxArray* svCallSizeFcn(const oxArray* array);  // null by default; the caller owns the result

// The commit pass of pending display updates that the wait loops run; the
// system-events area installs it at load (until then they commit nothing).
void installCommitDatabaseUpdates(void (*commit)(bool));

}  // namespace services::io::detail
