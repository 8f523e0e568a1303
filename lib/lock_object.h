#pragma once
// Subsystem: the lock.
// The system's lock: a named kind shared across processes (platform/named_lock.h)
// or an unnamed kind for the threads of this process. lib::Locker takes it for the
// length of a scope.
//
// Where the system has no room for named locks that only this user controls (on
// POSIX: no runtime directory that is this user's alone), the named kind still
// works, but only inside this process: every lock object of one name in the
// process shares one mutex, and other processes are not kept out.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace lib {

class lock_object {
public:
    // nullptr gives the unnamed kind; any other name the named kind.
    explicit lock_object(const char* name = nullptr);
    ~lock_object();
    lock_object(const lock_object&) = delete;
    lock_object& operator=(const lock_object&) = delete;

    void lock();
    void unlock();

    // Named kind: true when other processes are kept out too, false when the system
    // had no safe room for the lock. Unnamed kind: false.
    bool SharedAcrossProcesses() const { return lo_mutex >= 0; }

    enum class kind : std::uint8_t { named_mutex, critical_section };

private:
    kind lo_kind;
    int lo_mutex = -1;        // handle of the system's named lock (named kind)
    std::mutex lo_section;    // unnamed kind; in the named kind it keeps apart the threads sharing it
    std::shared_ptr<std::mutex> lo_local;  // named kind without the system's lock: shared by name in this process
};

class Locker {
public:
    explicit Locker(lock_object* lock);
    ~Locker();
    Locker(const Locker&) = delete;
    Locker& operator=(const Locker&) = delete;

private:
    lock_object* obj;
};

}  // namespace lib
