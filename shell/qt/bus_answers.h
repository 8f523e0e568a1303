#pragma once
// Whether a D-Bus daemon answers at all, within a bound: a daemon that has stopped
// (a hung boot, a frozen session) still accepts connections, and libdbus's and Qt's
// own openings then wait without a bound for the authentication, and up to 25 s for
// the greeting. Any thread; blocks it for at most the bound.

#include <chrono>
#include <string>

namespace platform {

// True when the daemon at `address` (a D-Bus address such as "unix:path=/run/bus")
// takes a connection, authenticates it and answers its greeting within `bound`.
// The connection is closed again.
bool BusAnswers(const std::string& address, std::chrono::milliseconds bound);

}  // namespace platform
