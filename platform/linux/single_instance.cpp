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

LockFileAttempt Failed(LockFileAttempt attempt, int error, const char* problem = nullptr) {
    if (attempt.fd >= 0) ::close(attempt.fd);
    attempt.fd = -1;
    attempt.outcome = LockFileAttempt::Outcome::failed;
    attempt.error = problem ? 0 : error;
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
            if (IsLink(path)) return Failed(attempt, error, "это символическая ссылка");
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
    if (!S_ISREG(file.st_mode)) return Failed(attempt, 0, "это не обычный файл");
    // Another user's file is theirs to hold or to replace: no lock of ours. A second
    // name (a backup made with `cp -al`) is the same file, locked by everyone on the
    // same inode, and was made by someone who may write here anyway.
    if (file.st_uid != ::geteuid() && file.st_uid != dir.st_uid)
        return Failed(attempt, 0, "файл принадлежит другому пользователю");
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
        return Failed(attempt, 0, "файл подменили во время запуска");

    attempt.outcome = Outcome::taken;
    return attempt;
}

SingleInstance AcquireSingleInstance(const std::string& settings_path) {
    using Outcome = LockFileAttempt::Outcome;
    // The descriptors are deliberately never closed: the locks last as long as the process.
    static bool first = false;
    if (first) return {SingleInstance::Outcome::first, {}};
    // Before any lock is made: a run as root where another user could have planted links.
    if (std::string refusal = RootRunRefusal(settings_path); !refusal.empty())
        return {SingleInstance::Outcome::failed, {}, std::move(refusal)};

    int session_fd = -1;
    auto give_up = [&](SingleInstance::Outcome outcome, LockFileAttempt failure = {}) {
        if (session_fd >= 0) ::close(session_fd);
        return SingleInstance{outcome, std::move(failure)};
    };

    if (const std::string runtime = platform::RuntimeDirectory(); !runtime.empty()) {
        LockFileAttempt session = TryExclusiveLock(runtime + "/" + kSingleInstanceLockName);
        if (session.outcome == Outcome::held) return give_up(SingleInstance::Outcome::another_running);
        if (session.outcome != Outcome::taken) {
            session.outcome = Outcome::failed;  // a runtime directory of ours takes new files
            return give_up(SingleInstance::Outcome::failed, std::move(session));
        }
        session_fd = session.fd;
    }

    SingleInstance settings = TakeSettingsLock(settings_path);
    if (settings.outcome != SingleInstance::Outcome::first)
        return give_up(settings.outcome, std::move(settings.failure));
    first = true;
    return settings;
}

}  // namespace platform
