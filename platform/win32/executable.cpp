#include "platform/executable.h"

#include <windows.h>

namespace platform {

std::string ExecutablePath() {
    std::string path(MAX_PATH, '\0');
    for (;;) {
        const DWORD n = GetModuleFileNameA(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (n == 0) return {};
        // A path cut off to the buffer fills it: try again with more room.
        if (n < path.size()) {
            path.resize(n);
            return path;
        }
        if (path.size() >= 32768) return {};
        path.resize(path.size() * 2);
    }
}

// "C:\car\vimk.exe" gives "C:\car"; a program in a drive's root gives "C:", so that
// "C:" + "/" + name still names the file beside it.
std::string ExecutableDirectory() {
    const std::string exe = ExecutablePath();
    const std::size_t separator = exe.find_last_of("\\/");
    if (separator == std::string::npos) return ".";
    return exe.substr(0, separator);
}

// SetThreadDescription came with Windows 10 (1607); older systems keep no names.
void NameThisThread(const char* name) {
    using SetDescription = HRESULT(WINAPI*)(HANDLE, PCWSTR);
    static const SetDescription set_description = [] {
        const HMODULE kernel = GetModuleHandleA("kernel32.dll");
        const FARPROC proc = kernel ? GetProcAddress(kernel, "SetThreadDescription") : nullptr;
        return reinterpret_cast<SetDescription>(reinterpret_cast<void (*)()>(proc));
    }();
    if (!set_description || !name) return;
    const int length = MultiByteToWideChar(CP_UTF8, 0, name, -1, nullptr, 0);
    if (length <= 0) return;
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    if (MultiByteToWideChar(CP_UTF8, 0, name, -1, wide.data(), length) != length) return;
    set_description(GetCurrentThread(), wide.c_str());
}

}  // namespace platform
