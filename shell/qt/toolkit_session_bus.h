#pragma once
// Subsystem: the program entry.
// Qt's own use of the session bus, kept from holding the program up.
//
// On X11 Qt's accessibility bridge connects to the session bus on the main thread
// the first time a widget announces itself, and waits for the bus daemon without a
// bound worth the name (the greeting alone up to 25 s, then more calls): a session
// bus whose daemon has stopped would hold the window's construction, and with it
// the first tick and every termination signal, for half a minute or more.
//
// So the bridge is made here, before any window, after a bounded check that the
// session bus answers. A bus that does not answer within the bound is hidden from
// Qt while the bridge is made: Qt then runs without the bridge (and, since libdbus
// keeps the address it first read, without the session bus), so screen readers get
// nothing from this run. The program's own export to the front-end finds the bus
// by itself, later, as it always does.
//
// Main thread, once the application object exists and before any other thread of
// the program runs: it changes the environment for a moment.

#include <chrono>

namespace platform {

inline constexpr std::chrono::milliseconds kToolkitSessionBusBound{1000};

void StartToolkitAccessibility(std::chrono::milliseconds bound = kToolkitSessionBusBound);

}  // namespace platform
