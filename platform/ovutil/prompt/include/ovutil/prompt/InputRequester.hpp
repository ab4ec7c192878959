#pragma once

#include <cstdint>

namespace ovutil::prompt {

// The kind of input request under way while the interpreter waits for input.
// The values belong to the platform; the services library stores, compares
// and passes them without giving them names (0 is "none yet"; 4, 5 and 8 are
// requests that read one character at a time).
enum InputRequester : std::int32_t {};

}  // namespace ovutil::prompt
