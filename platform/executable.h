#pragma once
// Subsystem: the program entry.
// What the system says about the running program itself. Any thread.

#include <string>

namespace platform {

// The full path of the running executable; empty when it cannot be told.
std::string ExecutablePath();
// The separator of the system's paths: '/' on POSIX, '\\' on Windows. The paths the
// program builds and shows use it, so each message names a file the system's way.
extern const char kPathSeparator;
// The directory part of ExecutablePath without a trailing separator, so that a
// file beside the program is the directory, kPathSeparator and its name: empty for
// a program in the root, "." when the path cannot be told.
std::string ExecutableDirectory();

}  // namespace platform
