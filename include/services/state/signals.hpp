#pragma once

// The two hooks through which the host's signal handling is delegated: a
// first-crack handler that gets the first chance at a signal, and the
// signal set-up function. The library installs no signal handler itself.

#include <boost/function.hpp>

#include <services/export.hpp>

using svFirstCrackSignalHandler = int (*)(int code, void* first, void* second);

// Stores the handler (null empties the slot) and returns the one stored
// before, or a handler that does nothing and returns 0 when there was none,
// so that the caller can always chain to what it got back.
SERVICES_API svFirstCrackSignalHandler
svRegisterFirstCrackSignalHandler(svFirstCrackSignalHandler handler);
// Calls the stored handler with the arguments and returns its result; 0
// with an empty slot.
SERVICES_API int svRunFirstCrackSignalHandler(int code, void* first, void* second);

// Stores the signal set-up function (an empty one empties the slot) and
// returns the one stored before. Safe on any thread.
SERVICES_API boost::function<void()> svRegisterSigInitFcn(boost::function<void()> function);
// Runs the stored set-up function, if any.
SERVICES_API void svSigInit();
