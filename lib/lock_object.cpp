#include "lib/lock_object.h"

#include <cassert>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lib {

namespace {

bool IsOwnDirectory(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
           st.st_uid == ::getuid() && ::access(path.c_str(), W_OK) == 0;
}

}  // namespace

std::string RuntimeDirectory() {
    if (const char* xdg = std::getenv("XDG_RUNTIME_DIR"); xdg && IsOwnDirectory(xdg)) return xdg;
    const std::string run_user = "/run/user/" + std::to_string(::getuid());
    if (IsOwnDirectory(run_user)) return run_user;
    // No runtime directory (a service, a bare root shell): a private one under /tmp,
    // used only when it is a real directory of this user's that no one else may enter,
    // so another user cannot plant it (and hold our locks) first.
    const std::string fallback = "/tmp/vimk-" + std::to_string(::getuid());
    ::mkdir(fallback.c_str(), 0700);
    struct stat st {};
    if (::lstat(fallback.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() &&
        (st.st_mode & 077) == 0)
        return fallback;
    return "/tmp";
}

std::string LockFilePath(const std::string& name) {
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
    return RuntimeDirectory() + "/" + file;
}

lock_object::lock_object(const char* name) {
    if (name == nullptr) {
        lo_kind = kind::critical_section;
        return;
    }
    const std::string path = LockFilePath(name);
    lo_mutex = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    assert(lo_mutex >= 0 && "lo_mutex");
    lo_kind = kind::named_mutex;
}

lock_object::~lock_object() {
    if (lo_kind == kind::named_mutex && lo_mutex >= 0) ::close(lo_mutex);
}

void lock_object::lock() {
    // A flock belongs to the open file, so threads sharing one named object are
    // kept apart by the section; the flock keeps out other objects and processes.
    lo_section.lock();
    if (lo_kind == kind::critical_section) return;
    while (::flock(lo_mutex, LOCK_EX) != 0 && errno == EINTR) {
    }
}

void lock_object::unlock() {
    if (lo_kind == kind::named_mutex) ::flock(lo_mutex, LOCK_UN);
    lo_section.unlock();
}

Locker::Locker(lock_object* lock) : obj(lock) {
    assert(obj && "obj");
    obj->lock();
}

Locker::~Locker() {
    if (obj) obj->unlock();
}

}  // namespace lib
