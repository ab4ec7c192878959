#pragma once

#include <string_view>

namespace services::io::detail {

// Narrow text to the command window: the calling machine's output stream,
// flushed at once so that it keeps its place among UTF-16 writers.
void printToCommandWindow(std::string_view text);

}  // namespace services::io::detail
