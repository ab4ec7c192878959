#pragma once

#include <string>

#include "host/commands.hpp"

namespace host {

// Reads a line as an array assignment, a stored name or an expression and
// displays the value; false when the line is none of these (then it is an
// unknown command). A malformed expression prints one error line.
bool arrayLine(const std::string& line, Output& io);

}  // namespace host
