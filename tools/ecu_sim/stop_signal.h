#pragma once
// How the simulator is told to stop: SIGTERM, SIGINT, SIGHUP or the `quit` command.
// The handler only sets a flag and writes one byte to a pipe, so the main loop's
// poll wakes up and every blocking wait (a sleep, a read with a deadline) ends early.

namespace ecusim {

// Installs the handlers (without SA_RESTART, so blocked calls return EINTR) and
// ignores SIGPIPE. Returns false when the wake-up pipe cannot be made.
bool InstallStopSignals();
void RequestStop();
bool StopRequested();
// Read end of the wake-up pipe: readable once a stop was requested.
int StopWakeFd();

}  // namespace ecusim
