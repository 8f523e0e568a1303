#pragma once
// Subsystem: the system layer.
// The contracts report a failed call by the system's error number (errno), and the
// messages built on them name it by strerror. On Windows a call fails with a Win32
// error code instead: this gives the errno that stands for it.

namespace platform {

// The errno for the Win32 error code (GetLastError()); EIO for one without a
// counterpart, so that no failure reads as success.
int ErrnoOf(unsigned long win32_error);

}  // namespace platform
