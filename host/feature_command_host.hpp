#pragma once

#include "host/commands.hpp"

namespace host {

// feature NAME and feature NAME VALUE through the library's feature command:
// the name and the value (a number when the word reads as one, else text)
// are passed as arrays. A value the command answers is printed to the
// command window as "NAME = VALUE"; an error prints its identifier and text
// to io.err and the session goes on. False for any other number of words.
bool runFeatureCommand(const Words& args, Output& io);

}  // namespace host
