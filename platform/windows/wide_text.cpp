/*
 * Each direction calls the Windows converter twice: first without a buffer to learn the length,
 * then to fill a string of exactly that size.
 */
#include "platform/windows/wide_text.h"

#include <windows.h>

namespace {

std::wstring Decode(UINT code_page, DWORD flags, const std::string& text) {
    const int length = static_cast<int>(text.size());
    const int needed = MultiByteToWideChar(code_page, flags, text.data(), length, nullptr, 0);
    if (needed <= 0) return {};
    std::wstring wide(static_cast<std::size_t>(needed), L'\0');
    MultiByteToWideChar(code_page, flags, text.data(), length, wide.data(), needed);
    return wide;
}

}  // namespace

std::wstring WideText(const std::string& text) {
    // The converter reports a length of zero as an error, so empty text stops here.
    if (text.empty()) return {};
    std::wstring wide = Decode(CP_UTF8, MB_ERR_INVALID_CHARS, text);
    // The text has bytes, so an empty result means the strict pass failed, as on a lone 0xE9.
    return wide.empty() ? Decode(CP_ACP, 0, text) : wide;
}

std::string Utf8Text(const std::wstring& text) {
    if (text.empty()) return {};
    const int length = static_cast<int>(text.size());
    const int needed = WideCharToMultiByte(CP_UTF8, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
    if (needed <= 0) return {};
    std::string narrow(static_cast<std::size_t>(needed), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), length, narrow.data(), needed, nullptr, nullptr);
    return narrow;
}
