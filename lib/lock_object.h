#pragma once
// The system's lock: a named kind shared across processes (an exclusive flock on
// a file in the user's runtime directory) or an unnamed kind for the threads of
// this process. lib::Locker takes it for the length of a scope.

#include <cstdint>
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

    enum class kind : std::uint8_t { named_mutex, critical_section };

private:
    kind lo_kind;
    int lo_mutex = -1;        // descriptor of the lock file (named kind)
    std::mutex lo_section;    // unnamed kind; in the named kind it keeps apart the threads sharing it
};

// The path of a named lock's file: the runtime directory, then the name with every
// character that could leave that directory replaced. Exposed for the tests.
std::string LockFilePath(const std::string& name);
// The user's runtime directory: $XDG_RUNTIME_DIR when it is a usable directory,
// otherwise /tmp.
std::string RuntimeDirectory();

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
