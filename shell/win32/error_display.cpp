#include "shell/win32/error_display.h"

#include "app/form_window.h"  // kProgramTitle
#include "platform/windows/wide_text.h"

#include <windows.h>

#include <thread>

namespace {

constexpr UINT kBoxStyle = MB_OK | MB_ICONERROR | MB_SETFOREGROUND;

void Journal(const std::wstring& text) {
    OutputDebugStringW((WideText(kProgramTitle) + L": " + text + L"\n").c_str());
}

}  // namespace

void ShowException(const std::string& message) {
    const std::wstring text = WideText(message);
    Journal(text);
    MessageBoxW(nullptr, text.c_str(), WideText(kProgramTitle).c_str(), kBoxStyle);
}

void ShowExceptionWithoutWaiting(const std::string& message) {
    std::wstring text = WideText(message);
    Journal(text);
    try {
        // Owned by no window: a box owned by the main window would disable it.
        std::thread([text = std::move(text)] {
            MessageBoxW(nullptr, text.c_str(), WideText(kProgramTitle).c_str(), kBoxStyle);
        }).detach();
    } catch (...) {
        // No thread for the box: the message is in the journal, and the cycle goes on.
    }
}
