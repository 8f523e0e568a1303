#include "platform/executable.h"

#include "platform/windows/wide_text.h"

#include <windows.h>

namespace platform {

const char kPathSeparator = '\\';

// Through the wide function: the ANSI one cannot name a folder outside the code page
// ("C:\Мои программы" under code page 1252).
std::string ExecutablePath() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (n == 0) return {};
        // A path cut off to the buffer fills it: try again with more room.
        if (n < path.size()) {
            path.resize(n);
            return Utf8Text(path);
        }
        if (path.size() >= 32768) return {};
        path.resize(path.size() * 2);
    }
}

// "C:\car\vimk.exe" gives "C:\car"; a program in a drive's root gives "C:", so that
// "C:" + "\" + name still names the file beside it.
std::string ExecutableDirectory() {
    const std::string exe = ExecutablePath();
    const std::size_t separator = exe.find_last_of("\\/");
    if (separator == std::string::npos) return ".";
    return exe.substr(0, separator);
}

}  // namespace platform
