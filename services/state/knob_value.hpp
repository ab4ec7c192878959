#pragma once

// The environment knobs of the thread count: read, and converted the way
// std::stoi converts (leading blanks, a sign, digits up to the first other
// character), with the texts this system reports.

#include <optional>
#include <string>

namespace services::threading::detail {

// Throws std::invalid_argument or std::out_of_range as std::stoi does.
int parseKnob(const std::string& text);

// An environment variable; unset and empty are both absent.
std::optional<std::string> knob(const char* name);

}  // namespace services::threading::detail
