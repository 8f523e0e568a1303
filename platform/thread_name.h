#pragma once
// Subsystem: the system layer.
// The name of a thread as the system's tools show it (ps, top, gdb; a debugger on
// Windows). Any thread, for itself.

namespace platform {

// Gives the calling thread a name that the system's tools show (at most 15 bytes
// are kept on Linux); nothing where names are not supported.
void NameThisThread(const char* name);

}  // namespace platform
