#pragma once

#include <services/io/text/wrapped_printing.hpp>

#include <ox/ox.hpp>

namespace services::io::detail {

// The process-wide warning-wrapping flag (true at load), read by the wrapped
// printing of warnings and errors.
bool isWarningWrappingEnabled();
// The value "WrapWarningsAndErrors" keeps (on at load).
bool isWrapWarningsAndErrorsOn();
// The switch's handler: one optional input (the new value, a real scalar of
// logical or numeric class), one optional output (1.0 or 0.0).
void wrapWarningsAndErrorsHandler(int nlhs, oxArray** plhs, int nrhs, oxArray** prhs);

}  // namespace services::io::detail
