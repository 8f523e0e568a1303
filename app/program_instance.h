#pragma once
// Subsystem: the program entry.
// The program's single instance as the entry asks the system for it
// (platform/single_instance.h): the name of its session lock, and what the user is
// told when a start is refused.

#include "platform/single_instance.h"

#include <string>

// The session lock: named after the window that a search for the running program
// looks for, its class and its title. On POSIX a lock file of this name in the
// user's runtime directory, on Windows a mutex of the session ("Local\" and this).
inline constexpr const char* kSessionLockName = "TVIMK_MainForm.Orlimax.lock";

// What the user is told of a failed lock: the file and the reason in the user's
// words (platform/error_reason.h for an errno).
std::string LockFailureText(const platform::LockFileAttempt& failure);

// What the user is told of a start that AcquireSingleInstance refused: the system's
// refusal when it gives one, else LockFailureText of the failed lock.
std::string StartRefusalText(const platform::SingleInstance& instance);
