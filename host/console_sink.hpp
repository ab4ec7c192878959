#pragma once

namespace host {

// Makes the calling thread's virtual machine write its output and error text
// to the process's standard output and standard error: a plain platform sink
// per stream, chosen through the sink handle's factories.
void installConsoleSinks();

}  // namespace host
