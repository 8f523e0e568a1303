// Symbolic links on Windows are reparse points of the tag IO_REPARSE_TAG_SYMLINK;
// the text of one is read from its reparse data (FSCTL_GET_REPARSE_POINT), so a
// link whose target is missing is followed as well. Other reparse points (junctions,
// files of cloud or deduplication drivers) are files in their own right here.

#include "platform/follow_links.h"

#include "platform/windows/error_number.h"
#include "platform/windows/wide_text.h"

#include <windows.h>
#include <winioctl.h>

#include <cerrno>
#include <cstring>
#include <system_error>
#include <vector>

namespace platform {

namespace {

[[noreturn]] void Throw(int error, const std::string& path) {
    throw std::system_error(error, std::generic_category(), path);
}

}  // namespace

// The text is read in UTF-8, as every path here.
std::optional<LinkText> ReadLink(const std::string& path) {
    const DWORD attributes = GetFileAttributesW(WideText(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) return std::nullopt;
    const HANDLE file = CreateFileW(WideText(path).c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS,
                                    nullptr);
    if (file == INVALID_HANDLE_VALUE) Throw(ErrnoOf(GetLastError()), path);
    std::vector<unsigned char> data(MAXIMUM_REPARSE_DATA_BUFFER_SIZE);
    DWORD size = 0;
    const BOOL read = DeviceIoControl(file, FSCTL_GET_REPARSE_POINT, nullptr, 0, data.data(),
                                      static_cast<DWORD>(data.size()), &size, nullptr);
    const DWORD error = GetLastError();
    CloseHandle(file);
    if (!read) {
        if (error == ERROR_NOT_A_REPARSE_POINT) return std::nullopt;
        Throw(ErrnoOf(error), path);
    }

    // The symbolic link's reparse data: tag, length, reserved; then the offsets and
    // lengths in bytes of the substitute and the print name in the path buffer, the
    // flags, and the path buffer.
    constexpr std::size_t kNames = 8, kFlags = 16, kPathBuffer = 20;
    if (size < kPathBuffer) return std::nullopt;
    DWORD tag = 0, flags = 0;
    USHORT names[4] = {};
    std::memcpy(&tag, data.data(), sizeof tag);
    if (tag != IO_REPARSE_TAG_SYMLINK) return std::nullopt;
    std::memcpy(names, data.data() + kNames, sizeof names);
    std::memcpy(&flags, data.data() + kFlags, sizeof flags);
    const auto name_at = [&](USHORT offset, USHORT length) {
        std::wstring name;
        if (kPathBuffer + offset + length > size) return name;
        name.resize(length / sizeof(wchar_t));
        std::memcpy(name.data(), data.data() + kPathBuffer + offset, name.size() * sizeof(wchar_t));
        return name;
    };
    // The print name is the path as it was given; the substitute name is the
    // system's own form ("\??\C:\data\vimk.ini").
    std::wstring target = name_at(names[2], names[3]);
    if (target.empty()) {
        target = name_at(names[0], names[1]);
        if (target.rfind(L"\\??\\UNC\\", 0) == 0)
            target = L"\\\\" + target.substr(8);
        else if (target.rfind(L"\\??\\", 0) == 0)
            target = target.substr(4);
    }
    if (target.empty()) Throw(ENOENT, path);

    LinkText link;
    link.text = Utf8Text(target);
    if (link.text.empty()) Throw(EILSEQ, path);  // a text the conversion refused
    link.relative = (flags & SYMLINK_FLAG_RELATIVE) != 0;
    return link;
}

std::string DirectoryOf(const std::string& path) {
    const std::size_t separator = path.find_last_of("\\/");
    if (separator == std::string::npos) {
        // "C:vimk.ini" is in the current directory of drive C.
        if (path.size() >= 2 && path[1] == ':') return path.substr(0, 2);
        return ".";
    }
    // The root keeps its separator ("\", "C:\"), as POSIX keeps "/".
    if (separator == 0 || (separator == 2 && path[1] == ':')) return path.substr(0, separator + 1);
    return path.substr(0, separator);
}

// A root ("C:\") has its separator already; "C:" is the current directory of drive C.
std::string JoinPath(const std::string& directory, const std::string& name) {
    const char last = directory.back();
    return last == '\\' || last == '/' || last == ':' ? directory + name : directory + "\\" + name;
}

}  // namespace platform
