/*
 * Puts a name under the session's prefix: "a\b" gives "Local\a_b", an empty name "Local\_".
 */
#include "platform/windows/session_name.h"

#include "platform/windows/wide_text.h"

std::wstring SessionObjectName(const std::string& name) {
    std::wstring object = L"Local\\";
    for (wchar_t c : WideText(name)) object += c == L'\\' ? L'_' : c;
    if (name.empty()) object += L'_';
    return object;
}
