/*
 * Folds Win32 error codes into errno values with one stateless switch, whose result the file and
 * link code puts into the exceptions it throws. Several codes share an errno, so a caller that
 * must tell them apart tests the Win32 code first.
 */
#include "platform/windows/error_number.h"

#include <windows.h>

#include <cerrno>

namespace platform {

int ErrnoOf(unsigned long win32_error) {
    switch (win32_error) {
        // A malformed name or an absent drive counts as missing too. ReadRegularFile returns
        // nullopt for the first two codes only; ERROR_INVALID_NAME there throws with ENOENT.
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_DRIVE:
        case ERROR_BAD_NETPATH:
        case ERROR_BAD_NET_NAME:
        case ERROR_BAD_PATHNAME:
        case ERROR_INVALID_NAME:
        case ERROR_NO_MORE_FILES:
            return ENOENT;
        // Another program has the file open without sharing it, or holds a lock on it.
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
            return EBUSY;
        case ERROR_ACCESS_DENIED:
        case ERROR_NETWORK_ACCESS_DENIED:
        case ERROR_CANNOT_MAKE:
        case ERROR_CURRENT_DIRECTORY:
        case ERROR_DRIVE_LOCKED:
        case ERROR_PRIVILEGE_NOT_HELD:
            return EACCES;
        case ERROR_WRITE_PROTECT:
            return EROFS;
        // ReplaceFile catches both codes before converting and tries another temporary name.
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS:
            return EEXIST;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return ENOSPC;
        case ERROR_DIRECTORY:
            return ENOTDIR;
        case ERROR_DIR_NOT_EMPTY:
            return ENOTEMPTY;
        case ERROR_NOT_SAME_DEVICE:
            return EXDEV;
        case ERROR_FILENAME_EXCED_RANGE:
            return ENAMETOOLONG;
        case ERROR_CANT_RESOLVE_FILENAME:
            return ELOOP;
        case ERROR_NOT_ENOUGH_MEMORY:
        case ERROR_OUTOFMEMORY:
        case ERROR_NOT_ENOUGH_QUOTA:
            return ENOMEM;
        case ERROR_TOO_MANY_OPEN_FILES:
            return EMFILE;
        case ERROR_INVALID_HANDLE:
            return EBADF;
        case ERROR_INVALID_PARAMETER:
        case ERROR_INVALID_FUNCTION:
            return EINVAL;
        case ERROR_BROKEN_PIPE:
        case ERROR_NO_DATA:
            return EPIPE;
        // Text that is invalid in its encoding; ReadLink throws the same EILSEQ when a link's text
        // converts to nothing.
        case ERROR_NO_UNICODE_TRANSLATION:
            return EILSEQ;
        // ERROR_SUCCESS lands here too: ErrnoOf(0) is EIO, so call this only after a failure.
        default:
            return EIO;
    }
}

}  // namespace platform
