#pragma once

namespace host {

// Starts the message thread with the task runner, registers the host's wait
// between dispatch cycles and runs a first pending-event pass (which also
// registers the redraw-profile switches).
void startSystemEvents();
// Stops the task runner and its message thread.
void stopSystemEvents();

// Processes the machine's pending events; called while the host waits for
// input.
void processPendingEvents();

}  // namespace host
