// SIGINT, SIGTERM and SIGHUP during a run, and SIGPIPE from a write to a
// pipe that is closed (standard output or standard error): every temporary
// file is removed and the process ends with 128 + the signal's number.
#pragma once

#include <functional>
#include <string>

namespace zazid::rfxdump {

// Blocks SIGINT, SIGTERM and SIGHUP in the calling thread (and so in every
// thread it starts later), starts a thread that waits for them, and hands
// SIGPIPE on to that thread from whichever thread a write raises it in.
// Call it before any other thread starts.
void GuardAgainstSignals();

// What the guard does when a signal other than SIGPIPE arrives, before the
// temporary files are removed (on the guard's thread, while the others go
// on); an empty action for none. Setting one waits for an action that is running to end, so the
// caller may let go of what the earlier action used once this returns.
void OnSignal(std::function<void(int signal)> action);

// "SIGINT", "SIGTERM" or "SIGHUP"; "signal N" for any other.
std::string SignalName(int signal);

}  // namespace zazid::rfxdump
