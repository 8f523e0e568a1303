#include "lib/lock_object.h"

#include "platform/lock_file.h"

#include <cassert>
#include <map>

namespace lib {

namespace {

// The in-process stand-in for lock files where there is no safe directory: one
// mutex per name, alive while some lock object of that name is.
std::shared_ptr<std::mutex> LocalMutex(const std::string& file_name) {
    static std::mutex table_mutex;
    static std::map<std::string, std::weak_ptr<std::mutex>> table;
    std::lock_guard<std::mutex> guard(table_mutex);
    for (auto it = table.begin(); it != table.end();) it = it->second.expired() ? table.erase(it) : std::next(it);
    std::weak_ptr<std::mutex>& slot = table[file_name];
    std::shared_ptr<std::mutex> mutex = slot.lock();
    if (!mutex) {
        mutex = std::make_shared<std::mutex>();
        slot = mutex;
    }
    return mutex;
}

}  // namespace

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
    const std::string dir = platform::RuntimeDirectory();
    return dir.empty() ? std::string() : dir + "/" + LockFileName(name);
}

lock_object::lock_object(const char* name) {
    if (name == nullptr) {
        lo_kind = kind::critical_section;
        return;
    }
    lo_kind = kind::named_mutex;
    const std::string path = LockFilePath(name);
    if (path.empty()) {
        lo_local = LocalMutex(LockFileName(name));
        return;
    }
    lo_mutex = platform::OpenLockFile(path);
    assert(lo_mutex >= 0 && "lo_mutex");
}

lock_object::~lock_object() {
    if (lo_kind == kind::named_mutex && lo_mutex >= 0) platform::CloseLockFile(lo_mutex);
}

void lock_object::lock() {
    // A flock belongs to the open file, so threads sharing one named object are
    // kept apart by the section; the flock keeps out other objects and processes.
    lo_section.lock();
    if (lo_kind == kind::critical_section) return;
    if (lo_local) {
        lo_local->lock();
        return;
    }
    platform::LockFile(lo_mutex);
}

void lock_object::unlock() {
    if (lo_kind == kind::named_mutex) {
        if (lo_local)
            lo_local->unlock();
        else
            platform::UnlockFile(lo_mutex);
    }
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
