// SIGINT, SIGTERM and SIGHUP during a run, and SIGPIPE from a write to a
// pipe that is closed (standard output or standard error): every temporary
// file is removed and the process ends with 128 + the signal's number.
#pragma once

namespace zazid::rfxdump {

// Blocks SIGINT, SIGTERM and SIGHUP in the calling thread (and so in every
// thread it starts later), starts a thread that waits for them, and hands
// SIGPIPE on to that thread from whichever thread a write raises it in.
// Call it before any other thread starts.
void GuardAgainstSignals();

}  // namespace zazid::rfxdump
