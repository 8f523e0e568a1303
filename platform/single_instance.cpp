#include "platform/single_instance.h"

#include "lib/lock_object.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace platform {

int TryExclusiveLock(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return -2;
    int rc;
    do {
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        const bool held = errno == EWOULDBLOCK;
        ::close(fd);
        return held ? -1 : -2;
    }
    return fd;
}

bool AcquireSingleInstance() {
    // The descriptor is deliberately never closed: the lock lasts as long as the process.
    static int held_fd = -2;
    if (held_fd >= 0) return true;
    held_fd = TryExclusiveLock(lib::LockFilePath(kSingleInstanceLockName));
    return held_fd != -1;
}

}  // namespace platform
