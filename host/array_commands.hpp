#pragma once

#include <string>

#include <ox/matrix.hpp>

#include "host/commands.hpp"

namespace host {

// Reads a line as an array assignment, a stored name or an expression and
// displays the value; false when the line is none of these (then it is an
// unknown command). A malformed expression prints one error line.
bool arrayLine(const std::string& line, Output& io);

// The value of an expression or of a stored name; null after one error line.
matrix::array_ptr arrayValue(const std::string& text, Output& io);

}  // namespace host
