#include "lib/lock_object.h"

#include "platform/named_lock.h"

#include <cassert>
#include <map>

namespace lib {

namespace {

// The in-process stand-in for named locks where the system has no safe room for
// them: one mutex per name, alive while some lock object of that name is.
std::shared_ptr<std::mutex> LocalMutex(const std::string& name) {
    static std::mutex table_mutex;
    static std::map<std::string, std::weak_ptr<std::mutex>> table;
    std::lock_guard<std::mutex> guard(table_mutex);
    for (auto it = table.begin(); it != table.end();) it = it->second.expired() ? table.erase(it) : std::next(it);
    std::weak_ptr<std::mutex>& slot = table[name];
    std::shared_ptr<std::mutex> mutex = slot.lock();
    if (!mutex) {
        mutex = std::make_shared<std::mutex>();
        slot = mutex;
    }
    return mutex;
}

}  // namespace

lock_object::lock_object(const char* name) {
    if (name == nullptr) {
        lo_kind = kind::critical_section;
        return;
    }
    lo_kind = kind::named_mutex;
    const int lock = platform::OpenNamedLock(name);
    if (lock == platform::kNamedLockUnshared) {
        lo_local = LocalMutex(name);
        return;
    }
    lo_mutex = lock;
    assert(lo_mutex >= 0 && "lo_mutex");
}

lock_object::~lock_object() {
    if (lo_kind == kind::named_mutex && lo_mutex >= 0) platform::CloseNamedLock(lo_mutex);
}

void lock_object::lock() {
    // A named lock belongs to its handle, not to a thread, so threads sharing one
    // named object are kept apart by the section; the named lock keeps out other
    // objects and processes.
    lo_section.lock();
    if (lo_kind == kind::critical_section) return;
    if (lo_local) {
        lo_local->lock();
        return;
    }
    platform::LockNamedLock(lo_mutex);
}

void lock_object::unlock() {
    if (lo_kind == kind::named_mutex) {
        if (lo_local)
            lo_local->unlock();
        else
            platform::UnlockNamedLock(lo_mutex);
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
