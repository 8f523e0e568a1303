#include "platform/linux/lock_file.h"

#include "platform/linux/root_run.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// A directory that only this user (and root) can change: it is ours, we may make
// files in it, and nobody else may write in it or in any directory above it that
// could rename it away or put another in its place (an ancestor open to others
// must be sticky, as /tmp is): the walk of a run as root, for this user.
bool IsSafeDirectory(const std::string& path) {
    const uid_t me = ::geteuid();
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == me &&
           ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0 && !FindForeignPlace(path, me);
}

// The candidate without links (so it cannot be pointed elsewhere after the check),
// when it is safe.
std::string SafeResolved(const char* candidate) {
    if (candidate == nullptr || candidate[0] != '/') return {};
    char resolved[PATH_MAX];
    if (::realpath(candidate, resolved) == nullptr) return {};
    const std::string path(resolved);
    return IsSafeDirectory(path) ? path : std::string();
}

}  // namespace

std::string RuntimeDirectory() {
    if (std::string dir = SafeResolved(std::getenv("XDG_RUNTIME_DIR")); !dir.empty()) return dir;
    return SafeResolved(("/run/user/" + std::to_string(::geteuid())).c_str());
}

std::string LockFileName(const std::string& name) {
    // The name is a file name inside the runtime directory, never a path: every
    // character outside a safe set becomes '_', and a leading dot is replaced, so
    // "..", "/etc/x" or "a/../../b" cannot leave the directory.
    std::string file;
    for (char c : name) {
        const bool safe = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                          c == '.' || c == '_' || c == '-';
        file += safe ? c : '_';
    }
    if (file.empty() || file[0] == '.') file.insert(file.begin(), '_');
    return file;
}

std::string LockFilePath(const std::string& name) {
    const std::string dir = RuntimeDirectory();
    return dir.empty() ? std::string() : dir + "/" + LockFileName(name);
}

int OpenLockFile(const std::string& path) {
    return ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK, 0600);
}

void LockFile(int fd) {
    while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
    }
}

void UnlockFile(int fd) { ::flock(fd, LOCK_UN); }

void CloseLockFile(int fd) { ::close(fd); }

}  // namespace platform
