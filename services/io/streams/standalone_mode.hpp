#pragma once

// Whether the process runs standalone, as the sink handle asks when it
// changes sinks. state owns the program mode and prints through these
// streams, so it installs the answer when the library loads instead of the
// streams including state.

namespace services::io {

// The installed answer; until state installs it, true (the program mode
// starts standalone).
bool standaloneMode();
void installStandaloneMode(bool (*query)());

}  // namespace services::io
