/*
 * Writes and deletes the registry keys through which COM finds the fake by ProgID and starts it.
 * Register and Unregister build their paths from the same two key helpers, so what one writes the
 * other removes. Both stop at the first failure and undo nothing, so false can leave a partial
 * registration.
 */
#include "tests/frontend/fake_frontend_registration.h"

#include <objbase.h>

namespace fake_frontend {
namespace {

const HKEY kRoot = HKEY_LOCAL_MACHINE;
constexpr wchar_t kClasses[] = L"Software\\Classes\\";
constexpr wchar_t kDescription[] = L"RoadRunner SDK (test stand-in)";

std::wstring ClsidText() {
    wchar_t text[64] = {};
    StringFromGUID2(kClsid, text, 64);
    return text;
}

std::wstring ClassKey() { return std::wstring(kClasses) + L"CLSID\\" + ClsidText(); }
std::wstring ProgIdKey() { return std::wstring(kClasses) + kProgId; }

// Sets the default value of `key` (created if need be) to `value`.
bool SetDefault(const std::wstring& key, const std::wstring& value) {
    HKEY handle = nullptr;
    if (RegCreateKeyExW(kRoot, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &handle,
                        nullptr) != ERROR_SUCCESS) {
        return false;
    }
    // REG_SZ data is sized in bytes with its terminating null: "abc" takes (3 + 1) * 2 = 8.
    const auto bytes = static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t));
    const bool set = RegSetValueExW(handle, nullptr, 0, REG_SZ,
                                    reinterpret_cast<const BYTE*>(value.c_str()), bytes) == ERROR_SUCCESS;
    RegCloseKey(handle);
    return set;
}

// Removes `key` with everything below it; true when it is gone (or was never there).
bool Remove(const std::wstring& key) {
    // The result is ignored because deleting a missing key also fails; the reopen below decides.
    RegDeleteTreeW(kRoot, key.c_str());
    HKEY handle = nullptr;
    if (RegOpenKeyExW(kRoot, key.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS) return true;
    RegCloseKey(handle);
    return false;
}

}  // namespace

bool Register(const std::wstring& server_path, const std::wstring& arguments) {
    // The quotes keep a path with spaces whole; arguments are appended as given, so callers quote
    // those themselves.
    std::wstring command = L"\"" + server_path + L"\"";
    if (!arguments.empty()) command += L" " + arguments;
    const std::wstring clsid = ClsidText();
    return SetDefault(ProgIdKey(), kDescription) && SetDefault(ProgIdKey() + L"\\CLSID", clsid) &&
           SetDefault(ClassKey(), kDescription) && SetDefault(ClassKey() + L"\\ProgID", kProgId) &&
           SetDefault(ClassKey() + L"\\LocalServer32", command);
}

bool Unregister() { return Remove(ProgIdKey()) && Remove(ClassKey()); }

}  // namespace fake_frontend
