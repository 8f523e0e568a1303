// At most one running program per settings file and per session, on POSIX: lock files
// held by flock (platform/single_instance.h), and the session lock in the user's runtime
// directory (platform/linux/lock_file.h).

#include "platform/single_instance.h"

#include "platform/follow_links.h"
#include "platform/linux/lock_file.h"
#include "platform/linux/root_run.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

using Problem = LockFileAttempt::Problem;

LockFileAttempt Failed(LockFileAttempt attempt, int error, Problem problem = Problem::none) {
    if (attempt.fd >= 0) ::close(attempt.fd);
    attempt.fd = -1;
    attempt.outcome = LockFileAttempt::Outcome::failed;
    attempt.error = problem != Problem::none ? 0 : error;
    attempt.problem = problem;
    return attempt;
}

// A directory in which this user can make no file: no save can happen there either.
bool TakesNoNewFile(const std::string& dir) {
    return ::faccessat(AT_FDCWD, dir.c_str(), W_OK | X_OK, AT_EACCESS) != 0;
}

bool IsLink(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

}  // namespace

LockFileAttempt TryExclusiveLock(const std::string& path) {
    using Outcome = LockFileAttempt::Outcome;
    LockFileAttempt attempt;
    attempt.path = path;

    const std::string dir_path = platform::DirectoryOf(path);
    struct stat dir {};
    if (::stat(dir_path.c_str(), &dir) != 0) return Failed(attempt, errno);
    auto unwritable = [&](int error) {
        attempt.outcome = Outcome::unwritable_directory;
        attempt.error = error;
        return attempt;
    };

    // Made here, or there already: never through a link, and never waiting on
    // something that is no file (a fifo, a device).
    bool created = true;
    attempt.fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600);
    if (attempt.fd < 0 && errno == EEXIST) {
        created = false;
        attempt.fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        if (attempt.fd < 0) {
            const int error = errno;
            if (IsLink(path)) return Failed(attempt, error, Problem::symbolic_link);
            // Someone else's file where this user could not save anyway.
            if (error == EACCES && TakesNoNewFile(dir_path)) return unwritable(error);
            return Failed(attempt, error);
        }
    } else if (attempt.fd < 0) {
        const int error = errno;
        if (error == EROFS || ((error == EACCES || error == EPERM) && TakesNoNewFile(dir_path)))
            return unwritable(error);
        return Failed(attempt, error);
    }

    // Root makes it the directory owner's, so that owner's own runs can open it later.
    if (created && ::geteuid() == 0 && dir.st_uid != 0 && ::fchown(attempt.fd, dir.st_uid, dir.st_gid) != 0) {
        const int error = errno;
        ::unlink(path.c_str());
        return Failed(attempt, error);
    }

    struct stat file {};
    if (::fstat(attempt.fd, &file) != 0) return Failed(attempt, errno);
    if (!S_ISREG(file.st_mode)) return Failed(attempt, 0, Problem::not_regular_file);
    // Another user's file is theirs to hold or to replace: no lock of ours. A second
    // name (a backup made with `cp -al`) is the same file, locked by everyone on the
    // same inode, and was made by someone who may write here anyway.
    if (file.st_uid != ::geteuid() && file.st_uid != dir.st_uid)
        return Failed(attempt, 0, Problem::other_users_file);
    // Whoever may open it may hold it: a file of ours that others may open is closed
    // to them again. FAT, exFAT, NTFS and CIFS mounts show the mount's mode for every
    // file and keep no other, so there the attempt changes nothing and is no failure.
    if ((file.st_mode & 077) != 0 && file.st_uid == ::geteuid()) (void)::fchmod(attempt.fd, 0600);

    int rc;
    do {
        rc = ::flock(attempt.fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        if (errno != EWOULDBLOCK) return Failed(attempt, errno);
        ::close(attempt.fd);
        attempt.fd = -1;
        attempt.outcome = Outcome::held;
        return attempt;
    }

    // Still the file of that name: one put in its place meanwhile would be another lock.
    struct stat now {};
    if (::lstat(path.c_str(), &now) != 0 || now.st_dev != file.st_dev || now.st_ino != file.st_ino)
        return Failed(attempt, 0, Problem::replaced);

    attempt.outcome = Outcome::taken;
    return attempt;
}

SessionLock TakeSessionLock(const std::string& settings_path, const std::string& name) {
    using Outcome = LockFileAttempt::Outcome;
    // Before any lock is made: a run as root where another user could have planted links.
    if (std::string refusal = RootRunRefusal(settings_path); !refusal.empty())
        return {{SingleInstance::Outcome::failed, {}, std::move(refusal)}};

    // A lock file of that name in the user's runtime directory; none without one.
    const std::string path = LockFilePath(name);
    if (path.empty()) return {{SingleInstance::Outcome::first, {}}};
    LockFileAttempt session = TryExclusiveLock(path);
    if (session.outcome == Outcome::held) return {{SingleInstance::Outcome::another_running, {}}};
    if (session.outcome != Outcome::taken) {
        session.outcome = Outcome::failed;  // a runtime directory of ours takes new files
        return {{SingleInstance::Outcome::failed, std::move(session)}};
    }
    return {{SingleInstance::Outcome::first, {}}, session.fd};
}

void ReleaseSessionLock(int handle) {
    if (handle >= 0) ::close(handle);
}

}  // namespace platform
