#pragma once
// Subsystem: the system layer.
// What a message about a failed call shows: the reason in the user's words (the few
// reasons a file, a lock or a port of this program can fail for have a Russian text
// of their own; any other error number is named by the system's own text), and the
// path written as the system writes it. On Windows the number is the errno that
// platform::ErrnoOf gave for the Win32 error.

#include <string>

namespace platform {

// The reason for the system's error number `error` (an errno), as a clause that
// follows a colon: "нет прав доступа".
std::string ErrorReason(int error);

// A path as a message shows it: on Windows with the system's separator only (a path
// built with '/' names the same file, but reads as two systems' at once); elsewhere
// as it is.
std::string PathText(const std::string& path);

}  // namespace platform
