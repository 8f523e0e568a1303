// Small files read and replaced safely on Windows.
//
// Reading opens the file for reading only after a look at what is there: a
// directory is refused by its attributes, and a handle that is no disk file (a
// device, a pipe) is refused before a byte is read from it.
//
// Replacing writes a new file beside the old one under a random name, created
// only if that name is free (CREATE_NEW, never through a reparse point), flushes
// it (FlushFileBuffers) and moves it over the old one with MoveFileExW
// (MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH, which returns only once the
// move is on the disk; there is no directory to flush as on POSIX); a caller who
// asks for no flush gets neither the flush nor the write-through. Windows gives
// a new file the permissions its directory hands down, so of the old file's
// attributes only the hidden and system marks are kept; and a read-only file is
// never replaced (EACCES), which not every MoveFileExW refuses by itself (Wine's
// moves over one).
//
// Paths are UTF-8 and reach the system through the wide functions, so a folder
// of any name is reached whatever the ANSI code page; the files' bytes are what
// the caller gave.

// rand_s, the system's random numbers, is declared only on request.
#define _CRT_RAND_S

#include "platform/atomic_file.h"

#include "platform/follow_links.h"
#include "platform/temporary_name.h"
#include "platform/windows/error_number.h"
#include "platform/windows/wide_text.h"

#include <windows.h>
// windows.h names ReplaceFileA or ReplaceFileW so; here it is the contract's.
#undef ReplaceFile

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>

namespace platform {

namespace {

constexpr int kNameAttempts = 100;
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

[[noreturn]] void ThrowSystem(int error, const std::string& path) {
    throw FileError(FileError::Kind::kSystem, error, FileError::Node::kNone, path);
}

[[noreturn]] void ThrowLastError(const std::string& path) { ThrowSystem(ErrnoOf(GetLastError()), path); }

[[noreturn]] void ThrowTooLarge(const std::string& path) {
    throw FileError(FileError::Kind::kTooLarge, 0, FileError::Node::kNone, path);
}

// What an open handle that is no disk file is.
[[noreturn]] void ThrowNotRegular(DWORD file_type, const std::string& path) {
    FileError::Node node = FileError::Node::kOther;
    if (file_type == FILE_TYPE_PIPE) node = FileError::Node::kFifo;
    if (file_type == FILE_TYPE_CHAR) node = FileError::Node::kDevice;
    throw FileError(FileError::Kind::kNotRegular, 0, node, path);
}

class Handle {
  public:
    explicit Handle(HANDLE handle) : handle_(handle) {}
    ~Handle() {
        if (valid()) CloseHandle(handle_);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
    HANDLE get() const { return handle_; }
    // Closes now and reports the result; the destructor then does nothing.
    bool Close() {
        const bool closed = CloseHandle(handle_) != 0;
        handle_ = INVALID_HANDLE_VALUE;
        return closed;
    }

  private:
    HANDLE handle_;
};

bool IsNotFound(DWORD error) { return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND; }

std::uint64_t SizeOf(const BY_HANDLE_FILE_INFORMATION& info) {
    return (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
}

std::string BaseName(const std::string& path) {
    const std::size_t separator = path.find_last_of("\\/");
    return separator == std::string::npos ? path : path.substr(separator + 1);
}

bool WriteAll(HANDLE file, const std::string& data) {
    const char* p = data.data();
    std::size_t left = data.size();
    while (left > 0) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(left, 1u << 30));
        DWORD written = 0;
        if (!WriteFile(file, p, chunk, &written, nullptr) || written == 0) return false;
        p += written;
        left -= written;
    }
    return true;
}

// Leftover temporary files of name in the directory: plain files are removed;
// directories and reparse points are left and never followed.
void RemoveLeftovers(const std::string& directory, const std::string& name) {
    WIN32_FIND_DATAW entry{};
    const HANDLE listing = FindFirstFileW(WideText(JoinPath(directory, name + kTempMark + "*")).c_str(), &entry);
    if (listing == INVALID_HANDLE_VALUE) return;
    do {
        const std::string found = Utf8Text(entry.cFileName);
        if (!IsTemporaryNameOf(found, name)) continue;
        if ((entry.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) continue;
        DeleteFileW(WideText(JoinPath(directory, found)).c_str());
    } while (FindNextFileW(listing, &entry));
    FindClose(listing);
}

}  // namespace

bool SystemRandomBytes(unsigned char* bytes, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        unsigned int value = 0;
        if (rand_s(&value) != 0) return false;
        bytes[i] = static_cast<unsigned char>(value);
    }
    return true;
}

std::optional<std::string> ReadRegularFile(const std::string& path, std::uint64_t max_bytes) {
    // Links are followed by the open, which opens a directory too (backup
    // semantics); what it reaches is looked at before reading.
    const Handle file(CreateFileW(WideText(path).c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!file.valid()) {
        if (IsNotFound(GetLastError())) return std::nullopt;  // also a dangling link
        ThrowLastError(path);
    }
    const DWORD type = GetFileType(file.get());
    if (type != FILE_TYPE_DISK) ThrowNotRegular(type, path);
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(file.get(), &info)) ThrowLastError(path);
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) ThrowSystem(EISDIR, path);
    const std::uint64_t size = SizeOf(info);
    if (size > max_bytes) ThrowTooLarge(path);

    // One byte more than the size, so a single read sees the end; a file that
    // grows meanwhile is read on up to the bound.
    std::string text(static_cast<std::size_t>(size) + 1, '\0');
    std::size_t got = 0;
    for (;;) {
        if (got == text.size()) {
            if (got > max_bytes) ThrowTooLarge(path);
            text.resize(static_cast<std::size_t>(std::min<std::uint64_t>(max_bytes + 1, 2 * got)));
        }
        const DWORD want = static_cast<DWORD>(std::min<std::size_t>(text.size() - got, 1u << 30));
        DWORD n = 0;
        if (!ReadFile(file.get(), text.data() + got, want, &n, nullptr)) ThrowLastError(path);
        if (n == 0) break;
        got += n;
    }
    if (got > max_bytes) ThrowTooLarge(path);
    text.resize(got);
    return text;
}

void ReplaceFile(const std::string& path, const std::string& bytes, const ReplaceOptions& options) {
    const std::string target = ReplacedPath(path, options);
    const std::string name = BaseName(target);
    const std::string directory = DirectoryOf(target);

    // What would be replaced, the name itself (a link is not followed).
    WIN32_FILE_ATTRIBUTE_DATA old{};
    const std::wstring wide_target = WideText(target);
    const bool exists = GetFileAttributesExW(wide_target.c_str(), GetFileExInfoStandard, &old) != 0;
    if (!exists && GetLastError() != ERROR_FILE_NOT_FOUND) ThrowLastError(target);  // also no such directory
    if (exists) {
        if ((old.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
            (old.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
            ThrowSystem(EISDIR, target);
        }
        const bool plain = (old.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
        if (options.only_regular_up_to) {
            if (!plain) throw FileError(FileError::Kind::kNotRegular, 0, FileError::Node::kOther, target);
            const std::uint64_t size = (static_cast<std::uint64_t>(old.nFileSizeHigh) << 32) | old.nFileSizeLow;
            if (size > *options.only_regular_up_to) ThrowTooLarge(target);
        }
        if (plain && (old.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0) ThrowSystem(EACCES, target);
    }

    // A fresh name every time: whatever a cut-off replace or anybody else left
    // cannot block it, and CREATE_NEW never opens what is there.
    std::wstring temp;
    HANDLE temp_file = INVALID_HANDLE_VALUE;
    for (int attempt = 0; attempt < kNameAttempts && temp_file == INVALID_HANDLE_VALUE; ++attempt) {
        temp = WideText(JoinPath(directory, name + kTempMark + "-" + RandomSuffix()));
        temp_file = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (temp_file == INVALID_HANDLE_VALUE) {
            const DWORD error = GetLastError();
            if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) ThrowSystem(ErrnoOf(error), target);
        }
    }
    if (temp_file == INVALID_HANDLE_VALUE) ThrowSystem(EEXIST, target);
    Handle file(temp_file);
    const auto fail = [&](DWORD error) {
        if (file.valid()) file.Close();
        DeleteFileW(temp.c_str());
        ThrowSystem(ErrnoOf(error), target);
    };

    if (!WriteAll(file.get(), bytes)) fail(GetLastError());
    if (options.flush && !FlushFileBuffers(file.get())) fail(GetLastError());
    if (!file.Close()) fail(GetLastError());
    if (exists && options.keep_attributes) {
        const DWORD marks = old.dwFileAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
        if (marks != 0 && !SetFileAttributesW(temp.c_str(), marks)) fail(GetLastError());
    }
    const DWORD move = MOVEFILE_REPLACE_EXISTING | (options.flush ? MOVEFILE_WRITE_THROUGH : 0);
    if (!MoveFileExW(temp.c_str(), wide_target.c_str(), move)) {
        fail(GetLastError());
    }
    RemoveLeftovers(directory, name);
}

}  // namespace platform
