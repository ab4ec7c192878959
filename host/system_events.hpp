#pragma once

namespace host {

// Registers the host's wait between dispatch cycles and runs a first
// pending-event pass (which also registers the redraw-profile switches).
void startSystemEvents();

// Processes the machine's pending events; called while the host waits for
// input.
void processPendingEvents();

}  // namespace host
