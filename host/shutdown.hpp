#pragma once

#include "host/commands.hpp"

namespace host {

// Takes the shutdown participants through the steps of the exit: is it OK
// to exit, exit state, close all windows, pre-terminate, terminate. Each step
// asks the registry of the current machine first (when a machine is current
// on this thread), then the process-wide one. Call it on the interpreter
// thread while the machine's context is still current.
//
// Without force, a refusal (is it OK to exit answering no, a veto of the
// exit state, windows that could not be closed, or an error of a
// participant in one of those steps) cancels the exit: participants are
// told the exit state false (the session goes on), nothing is terminated,
// the reason goes to io.err and the result is false. With force (the input
// has ended), refusals are reported and the exit goes on. The exit state
// passed is true for "the session is ending". Errors of participants during
// pre-terminate and terminate are reported and the steps go on. Returns true
// when the termination steps ran.
bool runShutdownProtocol(Output& io, bool force);

}  // namespace host
