#pragma once
// Subsystem: the lock.
// Locks shared by name across processes. A lock held under a name keeps out every
// other holder of that name, in this process or another, until it is let go; the
// system lets it go when its holder dies. A name is any text and never a place: no
// name reaches outside the room the system keeps for these locks, which only this
// user controls (a lock in a place another user controls is no lock).
//
// Any thread; one handle is locked and unlocked by one thread at a time (threads
// that share a handle keep apart by other means).

#include <string>

namespace platform {

// OpenNamedLock where the system has no room for named locks that only this user
// controls: a lock of that name can only be kept within the process.
inline constexpr int kNamedLockUnshared = -1;
// OpenNamedLock where the lock cannot be opened.
inline constexpr int kNamedLockFailed = -2;

// The handle of the lock called name (>= 0), or one of the two values above.
int OpenNamedLock(const std::string& name);
// Waits until the lock is this handle's.
void LockNamedLock(int lock);
void UnlockNamedLock(int lock);
void CloseNamedLock(int lock);

}  // namespace platform
