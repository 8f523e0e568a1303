// Subsystem: the system layer.
// Opening a D-Bus connection within a bound, for every bus the program talks to
// (the session bus of the front-end, the system bus of logind, and the toolkit's
// check of its own bus). A bus daemon that has stopped (a hung boot, a frozen
// session) still accepts connections, and libdbus's own openings then wait without
// a bound for the authentication and up to 25 s for the bus's greeting; here both
// together take at most the bound. Any thread; blocks it for at most the bound.

#pragma once

#include <chrono>
#include <string>

struct DBusConnection;

namespace platform {

// A private connection to the bus at `address` (a D-Bus address such as
// "unix:path=/run/bus"), authenticated and greeted (Hello answered) within `bound`,
// that does not end the process when it is lost; null otherwise. The caller closes
// and unrefs it. `accepted`, when given, tells whether the bus took the connection
// at all: a null with it true is a daemon that is there but does not answer.
DBusConnection* OpenBusWithin(const std::string& address, std::chrono::milliseconds bound,
                              bool* accepted = nullptr);

// The session bus's address as D-Bus clients find it, without their last resort
// (autolaunch would start a bus daemon of its own): DBUS_SESSION_BUS_ADDRESS, else
// the user's bus socket in XDG_RUNTIME_DIR. Empty when there is none.
std::string SessionBusAddress();

// True when the daemon at `address` takes a connection, authenticates it and answers
// its greeting within `bound`. The connection is closed again.
bool BusAnswers(const std::string& address, std::chrono::milliseconds bound);

}  // namespace platform
