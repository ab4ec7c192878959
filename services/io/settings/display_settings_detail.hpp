#pragma once

// Internals of the window-size and display-setting exports.

#include <ovutil/cmddistributor/RunOptions.hpp>

namespace services::io::detail {

// The options of a window-size change queued for the interpreter thread:
// dequeue choice 1, label "orvane.commandwindow".
cmddistributor::RunOptions windowSizeRequestOptions();

}  // namespace services::io::detail
