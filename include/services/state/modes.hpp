#pragma once

// How the environment was started: the program mode and the session flags,
// set by the host at start-up and read from any thread, plus the tasks-mode
// flag of each language virtual machine.

#include <ox/ox.hpp>
#include <services/export.hpp>

// Program mode: 1 commercial, 2 student, 3 standalone (the value until the
// host sets one). Any other value is kept as given.
SERVICES_API int svGetOVMode();
SERVICES_API void svSetOVMode(int mode);
SERVICES_API bool svIsCommercialMode();
SERVICES_API bool svIsStudentMode();
SERVICES_API bool svIsStandaloneMode();

SERVICES_API bool svIsQuillhostMode();
SERVICES_API void svSetQuillhostMode(bool on);

SERVICES_API bool svIsEngineEvalMode();
// Returns the previous setting, so the caller can put it back later.
SERVICES_API bool svSetEngineEvalMode(bool on);

SERVICES_API bool svIsRunningAutomationServer();
SERVICES_API void svSetRunningAutomationServer(bool on);

SERVICES_API bool svIsDOVWorkerMode();
// Sets the worker flag, then the toolbox flag to the same value.
SERVICES_API void svSetDOVWorkerMode(bool on);
SERVICES_API bool svDOVToolboxModeIsEnabled();
// Sets the toolbox flag only.
SERVICES_API void svSetDOVToolboxMode(bool on);

// The current virtual machine's tasks-mode flag; false while no machine is
// active on the calling thread.
SERVICES_API bool svIsTasksMode();
// Sets the current virtual machine's flag (the store refuses it while no
// machine is active: foundation::usm::NoActiveContextTypeError).
SERVICES_API void svSetTasksMode(bool on);

// Builtin: at most one output, no input; output 1 is a 1-by-1 logical holding
// the Quillhost flag (set even when no output is requested).
SERVICES_API void svIsQuillhostFcn(int nlhs, oxArray** plhs, int nrhs, oxArray** prhs);
