#pragma once

#include <iosfwd>

namespace host {

// Sets the command window's width from the command line (--width N), else
// from the terminal, else 80; false (after a usage line on `err`) for
// arguments it does not understand.
bool setWindowWidth(int argc, char** argv, std::ostream& err);

}  // namespace host
