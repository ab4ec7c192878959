#pragma once

namespace host {

// Makes the calling thread's virtual machine write its output and error text
// to the process's standard output and standard error: a plain platform sink
// per stream, chosen through the sink handle's factories.
void installConsoleSinks();

// The system's reason (an errno value) for the first write to standard
// output through its console sink that failed; 0 while none did.
int consoleOutputError();

// The same for standard error (0 while no write to it failed).
int consoleErrorOutputError();

}  // namespace host
