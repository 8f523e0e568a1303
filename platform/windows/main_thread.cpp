// The main-thread dispatcher on Windows: a message-only window owned by the main
// thread. Another thread hands a call over with SendMessage, which returns once
// the main thread's window procedure has run it. The main thread runs such calls
// whenever it takes messages: in its message loop, in a modal loop (a message box),
// and in PumpMainThread, which takes only the sent messages, so waiting for another
// thread never dispatches the window's posted messages (timers, paint, input)
// under the code that waits.
//
// A call queued with a handle goes by SendNotifyMessage: the same sent message,
// run in the same order with the others and by the same pumps, but the sender does
// not wait for it; the window procedure reports to the handle and frees it.
//
// A call queued quietly sends nothing: it waits in a list of the dispatcher's own,
// which the main thread runs before every sent call (so the order of calls holds)
// and at the end of each PumpMainThread.
//
// The wakeup, where one is installed, is called just before the call is sent:
// SendMessage returns only once the call has run. A loop of Windows messages
// needs none.

#include "platform/main_thread.h"

#include "platform/main_thread_wait.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>

namespace platform {

namespace {

constexpr UINT kRunCall = WM_APP + 1;  // lParam: the QueuedCall
constexpr WPARAM kSentCall = 0;        // its sender waits in SendMessage
constexpr WPARAM kQueuedCall = 1;      // nobody waits: the window procedure frees it
constexpr wchar_t kWindowClass[] = L"VimkMainThreadCalls";

struct QueuedCall {
    std::function<void()> fn;
    std::exception_ptr error;
    bool ran = false;
    std::shared_ptr<MainThreadCall> handle;  // a queued call's
};

// Never destroyed: a self-deleting thread may announce its end while the program
// is already running its exit handlers.
struct Dispatcher {
    std::atomic<DWORD> main_thread{0};
    std::atomic<HWND> window{nullptr};
    DWORD window_thread = 0;  // the thread that owns `window`; main thread only
    HANDLE waiters = CreateEventW(nullptr, FALSE, FALSE, nullptr);  // NotifyMainThreadWaiters
    std::mutex wakeup_mutex;
    std::function<void()> wakeup;
    std::mutex quiet_mutex;
    std::deque<QueuedCall*> quiet;  // queued quietly, not yet run
};

Dispatcher& D() {
    static Dispatcher* const dispatcher = new Dispatcher;
    return *dispatcher;
}

// A call runs to its end here: an exception must not unwind through the system's
// dispatch, so it is kept for the caller.
void RunCall(QueuedCall* call, bool queued) {
    try {
        call->fn();
    } catch (...) {
        call->error = std::current_exception();
    }
    call->ran = true;
    if (queued) {
        call->handle->Finish(call->error);
        delete call;
    }
}

// Main thread: the calls queued quietly so far, in order.
void RunQuietCalls() {
    std::deque<QueuedCall*> batch;
    {
        std::lock_guard<std::mutex> guard(D().quiet_mutex);
        batch.swap(D().quiet);
    }
    for (QueuedCall* call : batch) RunCall(call, true);
}

LRESULT CALLBACK CallsWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message != kRunCall) return DefWindowProcW(window, message, wparam, lparam);
    RunQuietCalls();  // queued before this one
    RunCall(reinterpret_cast<QueuedCall*>(lparam), wparam == kQueuedCall);
    return 0;
}

HWND MakeCallsWindow() {
    const HINSTANCE module = GetModuleHandleW(nullptr);
    static const ATOM window_class = [module] {
        WNDCLASSEXW description{};
        description.cbSize = sizeof description;
        description.lpfnWndProc = CallsWindowProc;
        description.hInstance = module;
        description.lpszClassName = kWindowClass;
        return RegisterClassExW(&description);
    }();
    if (window_class == 0) return nullptr;
    return CreateWindowExW(0, kWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, module, nullptr);
}

void Wake() {
    std::function<void()> wake;
    {
        std::lock_guard<std::mutex> guard(D().wakeup_mutex);
        wake = D().wakeup;
    }
    if (wake) wake();
}

}  // namespace

void SetMainThread() {
    const DWORD me = GetCurrentThreadId();
    D().main_thread.store(me);
    // A window lives with its thread: a new main thread needs its own.
    if (D().window.load() != nullptr && D().window_thread == me) return;
    const HWND window = MakeCallsWindow();
    // Without it no other thread could reach this one: said at once, not found out
    // later by a thread whose calls go nowhere.
    if (window == nullptr) {
        const DWORD error = GetLastError();
        D().window.store(nullptr);
        throw std::runtime_error("Не удаётся создать окно для вызовов главного потока: ошибка Windows " +
                                 std::to_string(error));
    }
    D().window.store(window);
    D().window_thread = me;
}

bool IsMainThread() { return D().main_thread.load() == GetCurrentThreadId(); }

void RunOnMainThread(std::function<void()> call) {
    if (IsMainThread()) {
        call();
        return;
    }
    const HWND window = D().window.load();
    if (window == nullptr) throw std::logic_error("no main thread to run the call on");
    QueuedCall queued{std::move(call), nullptr, false, nullptr};
    Wake();
    SendMessageW(window, kRunCall, kSentCall, reinterpret_cast<LPARAM>(&queued));
    if (!queued.ran) throw std::runtime_error("the main thread's window is gone: the call did not run");
    if (queued.error) std::rethrow_exception(queued.error);
}

std::shared_ptr<MainThreadCall> QueueOnMainThread(std::function<void()> call) {
    auto handle = std::make_shared<MainThreadCall>();
    if (IsMainThread()) {
        handle->Run(call);
        return handle;
    }
    const HWND window = D().window.load();
    if (window == nullptr) throw std::logic_error("no main thread to run the call on");
    auto* queued = new QueuedCall{std::move(call), nullptr, false, handle};
    Wake();
    if (!SendNotifyMessageW(window, kRunCall, kQueuedCall, reinterpret_cast<LPARAM>(queued))) {
        delete queued;
        throw std::runtime_error("the main thread's window is gone: the call was not queued");
    }
    return handle;
}

std::shared_ptr<MainThreadCall> QueueOnMainThreadQuietly(std::function<void()> call) {
    auto handle = std::make_shared<MainThreadCall>();
    if (IsMainThread()) {
        handle->Run(call);
        return handle;
    }
    if (D().window.load() == nullptr) throw std::logic_error("no main thread to run the call on");
    {
        std::lock_guard<std::mutex> guard(D().quiet_mutex);
        D().quiet.push_back(new QueuedCall{std::move(call), nullptr, false, handle});
    }
    // No event either: each would be a call into the system, and a wait that pumps
    // looks again within its slice.
    return handle;
}

void PumpQuietMainThreadCalls() { RunQuietCalls(); }

void PumpMainThread() {
    // Runs every call sent so far and retrieves nothing that was posted.
    MSG message;
    PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    RunQuietCalls();
}

void SetMainThreadWakeup(std::function<void()> wake) {
    std::lock_guard<std::mutex> guard(D().wakeup_mutex);
    D().wakeup = std::move(wake);
}

namespace main_thread_wait {

// A sent call runs to its end in the window procedure: nothing is kept for later.
void PumpForWait() { PumpMainThread(); }

void WaitForWork(std::chrono::steady_clock::time_point until) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    if (left.count() <= 0) return;
    // Wakes for a call sent to this thread or an announced change.
    MsgWaitForMultipleObjectsEx(1, &D().waiters, static_cast<DWORD>(left.count()), QS_SENDMESSAGE,
                                MWMO_INPUTAVAILABLE);
}

}  // namespace main_thread_wait

void NotifyMainThreadWaiters() { SetEvent(D().waiters); }

}  // namespace platform
