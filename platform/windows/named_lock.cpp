// Named locks on Windows: named mutexes of the user's session.
//
// A name lives in the session's own namespace (platform/windows/session_name.h), so
// no name leaves it. A mutex whose holder died is handed to the next waiter as
// abandoned: the wait has then acquired it like any other.
//
// A mutex belongs to the thread that took it, so a handle is unlocked by the thread
// that locked it. The handle is the system's own as an int, as kernel handles are
// 32-bit values.

#include "platform/named_lock.h"

#include "platform/windows/session_name.h"

#include <windows.h>

namespace platform {

int OpenNamedLock(const std::string& name) {
    const std::wstring mutex_name = SessionObjectName(name);
    HANDLE mutex = CreateMutexW(nullptr, FALSE, mutex_name.c_str());
    // One that exists already is opened by name for the rights to wait on it and
    // release it, whoever made it.
    if (mutex == nullptr || GetLastError() == ERROR_ALREADY_EXISTS) {
        if (mutex != nullptr) CloseHandle(mutex);
        mutex = OpenMutexW(SYNCHRONIZE | MUTEX_MODIFY_STATE, FALSE, mutex_name.c_str());
    }
    return mutex != nullptr ? HandleToLong(mutex) : kNamedLockFailed;
}

// WAIT_ABANDONED also leaves the mutex with this thread.
void LockNamedLock(int lock) { WaitForSingleObject(LongToHandle(lock), INFINITE); }
void UnlockNamedLock(int lock) { ReleaseMutex(LongToHandle(lock)); }
void CloseNamedLock(int lock) { CloseHandle(LongToHandle(lock)); }

}  // namespace platform
