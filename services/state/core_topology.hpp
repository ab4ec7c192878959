#pragma once

// What the processor tells about its cores: the count the default thread
// rule starts from, and the report of the core-count builtin.

#include <cstddef>

namespace services::threading::detail {

// The cores the default count starts from: the physical ones where
// hyper-threading doubles them, else every core.
std::size_t defaultCoreCount();

// Writes the processor's core counts to standard output; a processor that
// cannot be read is reported there too, never raised.
void printCoreReport();

}  // namespace services::threading::detail
