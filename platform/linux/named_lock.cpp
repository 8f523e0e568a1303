// Named locks on POSIX: lock files in the user's runtime directory.

#include "platform/named_lock.h"

#include "platform/linux/lock_file.h"

namespace platform {

int OpenNamedLock(const std::string& name) {
    const std::string path = LockFilePath(name);
    if (path.empty()) return kNamedLockUnshared;
    const int fd = OpenLockFile(path);
    return fd >= 0 ? fd : kNamedLockFailed;
}

void LockNamedLock(int lock) { LockFile(lock); }
void UnlockNamedLock(int lock) { UnlockFile(lock); }
void CloseNamedLock(int lock) { CloseLockFile(lock); }

}  // namespace platform
