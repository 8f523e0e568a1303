// The termination requests on Windows: the console's control events (Ctrl+C,
// Ctrl+Break, the console closed, the user logging off, the system shutting down),
// caught by SetConsoleCtrlHandler. The system calls the handler on a thread of its
// own; the handler only posts the request to a message-only window of the main
// thread, where the callback runs from the message loop. A program without a
// console receives none of these; its window hears of the session's end itself.
//
// The close, log-off and shutdown events end the process as soon as the handler
// returns, so the handler returns only once the object is gone (the program has
// closed its window and saved) or the system's own limit has passed.
//
// One object at a time holds the handler: a second one, while the first lives,
// installs nothing.

#include "platform/signals.h"

#include <windows.h>

#include <atomic>
#include <csignal>

namespace platform {

namespace {

constexpr UINT kRequest = WM_APP + 2;  // wParam: the signal number
constexpr wchar_t kWindowClass[] = L"VimkTerminationRequests";

std::atomic<HWND> request_window{nullptr};
// Set when the object goes: a handler waiting for the program's end may return.
HANDLE Gone() {
    static const HANDLE gone = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    return gone;
}

int SignalOf(DWORD event) {
    switch (event) {
        case CTRL_C_EVENT:
            return SIGINT;
        case CTRL_BREAK_EVENT:
            return SIGBREAK;
        default:
            return SIGTERM;
    }
}

BOOL WINAPI OnConsoleEvent(DWORD event) {
    const HWND window = request_window.load();
    if (window == nullptr || !PostMessageW(window, kRequest, static_cast<WPARAM>(SignalOf(event)), 0)) return FALSE;
    if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) {
        WaitForSingleObject(Gone(), INFINITE);
    }
    return TRUE;
}

// The callback runs to its end here: an exception cannot unwind through the
// system's dispatch.
LRESULT CALLBACK RequestWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* on_signal = reinterpret_cast<std::function<void(int)>*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (message != kRequest || on_signal == nullptr) return DefWindowProcW(window, message, wparam, lparam);
    try {
        if (*on_signal) (*on_signal)(static_cast<int>(wparam));
    } catch (...) {
    }
    return 0;
}

}  // namespace

struct TerminationSignals::Watch {
    std::function<void(int)> on_signal;
    HWND window = nullptr;
    bool owner = false;
    bool installed = false;
};

TerminationSignals::TerminationSignals(std::function<void(int)> on_signal) : watch_(std::make_unique<Watch>()) {
    watch_->on_signal = std::move(on_signal);
    if (request_window.load() != nullptr) return;  // another object holds the handler
    const HINSTANCE module = GetModuleHandleW(nullptr);
    static const ATOM window_class = [module] {
        WNDCLASSEXW description{};
        description.cbSize = sizeof description;
        description.lpfnWndProc = RequestWindowProc;
        description.hInstance = module;
        description.lpszClassName = kWindowClass;
        return RegisterClassExW(&description);
    }();
    if (window_class == 0) return;
    watch_->window =
        CreateWindowExW(0, kWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, module, &watch_->on_signal);
    if (watch_->window == nullptr) return;
    watch_->owner = true;
    ResetEvent(Gone());
    request_window.store(watch_->window);
    watch_->installed = SetConsoleCtrlHandler(OnConsoleEvent, TRUE) != 0;
}

TerminationSignals::~TerminationSignals() {
    if (!watch_->owner) return;
    SetConsoleCtrlHandler(OnConsoleEvent, FALSE);
    request_window.store(nullptr);
    SetEvent(Gone());
    DestroyWindow(watch_->window);
}

bool TerminationSignals::Installed() const { return watch_->installed; }

}  // namespace platform
