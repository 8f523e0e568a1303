/*
 * Labels the calling thread through a system function looked up at run time, doing nothing without
 * it.
 */
#include "platform/thread_name.h"

#include "platform/windows/wide_text.h"

#include <windows.h>

#include <string>

namespace platform {

// SetThreadDescription came with Windows 10 (1607); older systems keep no names.
void NameThisThread(const char* name) {
    using SetDescription = HRESULT(WINAPI*)(HANDLE, PCWSTR);
    // Looked up once and kept; a direct import would stop the program loading on older systems.
    static const SetDescription set_description = [] {
        const HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
        const FARPROC proc = kernel ? GetProcAddress(kernel, "SetThreadDescription") : nullptr;
        // The step through void (*)() keeps GCC's -Wcast-function-type quiet.
        return reinterpret_cast<SetDescription>(reinterpret_cast<void (*)()>(proc));
    }();
    if (!set_description || !name) return;
    const std::wstring wide = WideText(name);
    if (wide.empty()) return;
    set_description(GetCurrentThread(), wide.c_str());
}

}  // namespace platform
