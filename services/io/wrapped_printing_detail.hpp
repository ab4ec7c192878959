#pragma once

#include <services/io/wrapped_printing.hpp>

namespace services::io::detail {

// The process-wide warning-wrapping flag (true at load), read by the wrapped
// printing of warnings and errors.
bool isWarningWrappingEnabled();

}  // namespace services::io::detail
