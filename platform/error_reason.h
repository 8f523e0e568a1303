#pragma once
// The reason of a failed call, in the user's words: the few reasons a file, a lock
// or a port of this program can fail for have a Russian text of their own; any other
// error number is named by the system's own text. On Windows the number is the errno
// that platform::ErrnoOf gave for the Win32 error.

#include <string>

namespace platform {

// The reason for the system's error number `error` (an errno), as a clause that
// follows a colon: "нет прав доступа".
std::string ErrorReason(int error);

}  // namespace platform
