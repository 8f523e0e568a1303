// At most one running program per settings file and per session, on Windows.
//
// The session lock is a named mutex of the session's namespace
// (platform/windows/session_name.h); it exists while a process holds a handle to it, so the one that finds it made already by someone
// else knows another instance runs (the search for the program's window,
// FindWindowA, belongs to the window and comes on top of it). The settings lock is an exclusive byte-range
// lock (LockFileEx) on "<real file>.lock" beside the real vimk.ini, which the
// system lets go when the handle is closed, however the process ends. Other
// programs may open the file meanwhile (a virus scanner does): only the lock
// counts, not the open.
//
// Which user may hold the file is the directory's permissions' business on
// Windows, as is everything else there; what this side checks is that the name is
// a plain file, no reparse point, as on POSIX. A second name (a hard link that a
// backup made) is the same file, locked by everyone alike, and stops no start.

#include "platform/single_instance.h"

#include "platform/windows/error_number.h"
#include "platform/windows/session_name.h"
#include "platform/windows/wide_text.h"

#include <windows.h>

#include <cerrno>
#include <cstring>

namespace platform {

namespace {

using Problem = LockFileAttempt::Problem;

LockFileAttempt Failed(LockFileAttempt attempt, int error, Problem problem = Problem::none) {
    if (attempt.fd != -1) CloseHandle(LongToHandle(attempt.fd));
    attempt.fd = -1;
    attempt.outcome = LockFileAttempt::Outcome::failed;
    attempt.error = problem != Problem::none ? 0 : error;
    attempt.problem = problem;
    return attempt;
}

// Whether the directory of the file at `path` takes no new file from this user: no
// save can happen there either. Asked by making one beside it, which goes again with
// its handle.
bool TakesNoNewFile(const std::string& path) {
    const std::string probe = path + ".probe-" + std::to_string(GetCurrentProcessId());
    const HANDLE file = CreateFileW(WideText(probe).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        CloseHandle(file);
        return false;
    }
    const DWORD error = GetLastError();
    return error == ERROR_ACCESS_DENIED || error == ERROR_WRITE_PROTECT;
}

}  // namespace

LockFileAttempt TryExclusiveLock(const std::string& path) {
    using Outcome = LockFileAttempt::Outcome;
    LockFileAttempt attempt;
    attempt.path = path;
    auto unwritable = [&](int error) {
        attempt.outcome = Outcome::unwritable_directory;
        attempt.error = error;
        return attempt;
    };

    const std::wstring wide_path = WideText(path);
    const DWORD before = GetFileAttributesW(wide_path.c_str());
    if (before != INVALID_FILE_ATTRIBUTES && (before & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
        return Failed(attempt, 0, Problem::symbolic_link);
    if (before != INVALID_FILE_ATTRIBUTES && (before & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return Failed(attempt, 0, Problem::not_regular_file);
    // Made here, or there already; never deleted or renamed while it is open here.
    const HANDLE file = CreateFileW(wide_path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT,
                                    nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (error == ERROR_WRITE_PROTECT) return unwritable(EROFS);
        // Someone else's file, or no file, where this user could not save anyway.
        if (error == ERROR_ACCESS_DENIED && TakesNoNewFile(path)) return unwritable(EACCES);
        return Failed(attempt, ErrnoOf(error));
    }
    attempt.fd = HandleToLong(file);

    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileType(file) != FILE_TYPE_DISK || !GetFileInformationByHandle(file, &info) ||
        (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0)
        return Failed(attempt, 0, Problem::not_regular_file);

    OVERLAPPED at{};  // the first byte, which need not exist
    if (!LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
        const DWORD error = GetLastError();
        if (error != ERROR_LOCK_VIOLATION && error != ERROR_IO_PENDING) return Failed(attempt, ErrnoOf(error));
        CloseHandle(file);
        attempt.fd = -1;
        attempt.outcome = Outcome::held;
        return attempt;
    }
    attempt.outcome = Outcome::taken;
    return attempt;
}

// Windows forbids no start here: the session lock alone.
SessionLock TakeSessionLock(const std::string& /*settings_path*/, const std::string& name) {
    const std::wstring mutex_name = SessionObjectName(name);
    const HANDLE session = CreateMutexW(nullptr, FALSE, mutex_name.c_str());
    if (session == nullptr) {
        LockFileAttempt failure;
        failure.path = Utf8Text(mutex_name);
        failure.error = ErrnoOf(GetLastError());
        return {{SingleInstance::Outcome::failed, std::move(failure)}};
    }
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        CloseHandle(session);
        return {{SingleInstance::Outcome::another_running, {}}};
    }
    return {{SingleInstance::Outcome::first, {}}, HandleToLong(session)};
}

void ReleaseSessionLock(int handle) {
    if (handle != -1) CloseHandle(LongToHandle(handle));
}

}  // namespace platform
