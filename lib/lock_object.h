#pragma once
// The system's lock: a named kind shared across processes (an exclusive flock on
// a file in the user's runtime directory, platform/lock_file.h) or an unnamed kind for the threads of
// this process. lib::Locker takes it for the length of a scope.
//
// A lock file is only as good as its directory: whoever may write there may
// replace the file, or hold it first. So a named lock lives only in a runtime
// directory that is this user's alone (platform::RuntimeDirectory), never in /tmp or
// anywhere another user owns or can write. Where there is no such directory the
// named kind still works, but only inside this process: every lock object of
// one name in the process shares one mutex, and other processes are not kept out.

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

    // Named kind: true when other processes are kept out too (the lock has its file),
    // false when there was no safe runtime directory. Unnamed kind: false.
    bool SharedAcrossProcesses() const { return lo_mutex >= 0; }

    enum class kind : std::uint8_t { named_mutex, critical_section };

private:
    kind lo_kind;
    int lo_mutex = -1;        // descriptor of the lock file (named kind)
    std::mutex lo_section;    // unnamed kind; in the named kind it keeps apart the threads sharing it
    std::shared_ptr<std::mutex> lo_local;  // named kind without a lock file: shared by name in this process
};

// The file name of a named lock: the name with every character that could leave a
// directory replaced. Exposed for the tests.
std::string LockFileName(const std::string& name);
// The path of a named lock's file: the runtime directory (platform::RuntimeDirectory),
// then LockFileName(name); empty when there is no safe runtime directory.
std::string LockFilePath(const std::string& name);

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
