#pragma once

namespace host {

// Gives standard output a large buffer when it is no terminal (a display of
// a big array then takes a few writes to the system, not one per 4 KiB). A
// terminal keeps its line buffering. Called before anything is written.
void bufferConsoleOutput();

// Makes the calling thread's virtual machine write its output and error text
// to the process's standard output and standard error: a plain platform sink
// per stream, chosen through the sink handle's factories.
void installConsoleSinks();

// Passes on what standard output's sink holds back (and flushes standard
// output); does nothing for a terminal, where nothing is held back.
void flushConsoleOutput();

// The system's reason (an errno value) for the first write to standard
// output through its console sink that failed; 0 while none did.
int consoleOutputError();

// The same for standard error (0 while no write to it failed).
int consoleErrorOutputError();

}  // namespace host
