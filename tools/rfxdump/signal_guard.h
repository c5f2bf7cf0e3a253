// SIGINT, SIGTERM and SIGHUP during a run: every temporary file is removed
// and the process ends with 128 + the signal's number.
#pragma once

namespace zazid::rfxdump {

// Blocks the three signals in the calling thread (and so in every thread it
// starts later) and starts a thread that waits for them. Call it before any
// other thread starts.
void GuardAgainstSignals();

}  // namespace zazid::rfxdump
