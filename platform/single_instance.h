#pragma once
// At most one running program per user. The entry takes an exclusive flock on
// "TVIMK_MainForm.Orlimax.lock" in the user's runtime directory and keeps it for the
// life of the process; the kernel lets it go when the process ends, however it ends.
// Unlike a search for an existing window, two programs started at the same moment
// cannot both pass. Main thread, before anything else.

#include <string>

namespace platform {

inline constexpr const char* kSingleInstanceLockName = "TVIMK_MainForm.Orlimax.lock";

// True when this process is now the one instance (also when the lock file cannot be
// made at all: a program that cannot tell runs rather than refusing to start);
// false when another process holds the lock.
bool AcquireSingleInstance();

// The building block: opens (creating) path and takes an exclusive lock on it without
// waiting. Returns the descriptor that holds the lock, -1 when another holder has it,
// -2 when the file cannot be opened.
int TryExclusiveLock(const std::string& path);

}  // namespace platform
