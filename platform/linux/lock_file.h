#pragma once
// Subsystem: the settings file.
// Lock files, the named locks of POSIX: an exclusive flock on a file, shared by
// name across processes and let go by the kernel when its holder dies. A lock file
// is only as good as its directory (whoever may write there may replace the file,
// or hold it first), so the place for the user's lock files is a runtime directory
// that is this user's alone. Any thread; one descriptor is for one thread at a time.

#include <string>

namespace platform {

// The user's runtime directory, resolved to a path without links: $XDG_RUNTIME_DIR,
// else /run/user/<uid>, whichever is first a directory owned by this user that no
// one else can write, below directories that only this user or root can change.
// Empty when neither is: a directory under /tmp could have been made first by
// someone else.
std::string RuntimeDirectory();

// The file name of a named lock: the name with every character that could leave a
// directory replaced.
std::string LockFileName(const std::string& name);
// The path of a named lock's file: the runtime directory, then LockFileName(name);
// empty when there is no safe runtime directory.
std::string LockFilePath(const std::string& name);

// Opens (creating, mode 0600) the lock file at path without following a link and
// without blocking; -1 when it cannot be opened.
int OpenLockFile(const std::string& path);
// Waits until the lock on the open file is this descriptor's.
void LockFile(int fd);
void UnlockFile(int fd);
void CloseLockFile(int fd);

}  // namespace platform
