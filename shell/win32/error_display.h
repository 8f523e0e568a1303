#pragma once
// Subsystem: the program entry.
// The error display of the Win32 program: a message box with a stop icon, an OK
// button and the program's title. Every message also goes to the debugger's output
// (OutputDebugString), where a car PC without anyone at the screen can keep it.

#include <string>

// The box, waiting until it is closed: for errors outside the message loop and for
// the errors of the final saves.
void ShowException(const std::string& message);
// The same box on a thread of its own, so the caller returns at once and the message
// loop, and with it the main cycle, goes on under it; nobody may be there to click
// it for a whole drive. The box goes with the process once the window is closed.
void ShowExceptionWithoutWaiting(const std::string& message);
