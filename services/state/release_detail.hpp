#pragma once

// Test aid of the release facts; not exported (the tests link the library's
// objects).

#include <services/state/release.hpp>

// Reads the facts afresh (the buffers stay as they are) and prints them to
// the standard output; returns true.
bool _svReadVersionInfoTestHook();
