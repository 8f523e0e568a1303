// The power notifications on Windows: WM_POWERBROADCAST, which the system sends to
// every top-level window, received by a hidden window of this object's own.
//
// Windows Vista and later never ask whether they may suspend (PBT_APMQUERYSUSPEND):
// they announce the suspend (PBT_APMSUSPEND) and wait for the answer within their
// own limit, so that event runs the query-suspend steps. The resume comes as
// PBT_APMRESUMEAUTOMATIC on every wake and PBT_APMRESUMESUSPEND only after user
// activity, so the first of them runs the resume steps, once per suspend; a
// suspend that another program refused (PBT_APMQUERYSUSPENDFAILED, before Vista)
// resumes the same way.
//
// The entry runs inside the window procedure, which the system calls: an exception
// it lets out cannot unwind through the system's frames and is dropped there, so
// the entry reports its own errors.

#include "platform/power.h"

#include <windows.h>

namespace platform {

namespace {

// What the window procedure serves.
struct PowerListener {
    PowerEntry entry;
    bool suspended = false;  // the query-suspend steps ran and no resume has yet

    long Run(std::uintptr_t event) {
        try {
            return entry ? entry(kWmPowerBroadcast, event) : TRUE;
        } catch (...) {
            return TRUE;
        }
    }
};

constexpr wchar_t kWindowClass[] = L"VimkPowerNotifications";

LRESULT CALLBACK PowerWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* source = reinterpret_cast<PowerListener*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (message != WM_POWERBROADCAST || source == nullptr) return DefWindowProcW(window, message, wparam, lparam);
    switch (wparam) {
        case PBT_APMQUERYSUSPEND: {
            const long answer = source->Run(kPbtApmQuerySuspend);
            source->suspended = answer != BROADCAST_QUERY_DENY;
            return answer;
        }
        case PBT_APMSUSPEND:
            if (!source->suspended) {
                source->suspended = true;
                source->Run(kPbtApmQuerySuspend);
            }
            return TRUE;
        case PBT_APMRESUMEAUTOMATIC:
        case PBT_APMRESUMESUSPEND:
        case PBT_APMQUERYSUSPENDFAILED:
            if (source->suspended) {
                source->suspended = false;
                source->Run(kPbtApmResumeSuspend);
            }
            return TRUE;
        default:
            return TRUE;
    }
}

}  // namespace

struct PowerNotifications::Source {
    PowerListener listener;
    HWND window = nullptr;
};

PowerNotifications::PowerNotifications(PowerEntry entry) : source_(std::make_unique<Source>()) {
    source_->listener.entry = std::move(entry);
    const HINSTANCE module = GetModuleHandleW(nullptr);
    static const ATOM window_class = [module] {
        WNDCLASSEXW description{};
        description.cbSize = sizeof description;
        description.lpfnWndProc = PowerWindowProc;
        description.hInstance = module;
        description.lpszClassName = kWindowClass;
        return RegisterClassExW(&description);
    }();
    if (window_class == 0) return;
    // Top-level, since broadcasts pass message-only windows by; never shown.
    source_->window = CreateWindowExW(WS_EX_TOOLWINDOW, kWindowClass, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                                      module, &source_->listener);
}

PowerNotifications::~PowerNotifications() {
    if (source_->window != nullptr) DestroyWindow(source_->window);
}

bool PowerNotifications::Active() const { return source_->window != nullptr; }

}  // namespace platform
