#include "platform/main_thread.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>

namespace platform {

namespace {

struct QueuedCall {
    std::function<void()> fn;
    std::exception_ptr error;
    bool done = false;  // guarded by queue_mutex
};

std::atomic<std::thread::id> main_thread_id{};

// Never destroyed: a self-deleting thread may announce its end while the program
// is already running its exit handlers.
struct Dispatcher {
    std::mutex queue_mutex;
    std::condition_variable call_done;
    std::condition_variable queue_changed;
    std::deque<QueuedCall*> queue;
    std::function<void()> wakeup;
    unsigned long notifications = 0;  // guarded by queue_mutex
};

Dispatcher& D() {
    static Dispatcher* const dispatcher = new Dispatcher;
    return *dispatcher;
}

}  // namespace

void SetMainThread() { main_thread_id.store(std::this_thread::get_id()); }

bool IsMainThread() { return main_thread_id.load() == std::this_thread::get_id(); }

void RunOnMainThread(std::function<void()> call) {
    if (IsMainThread()) {
        call();
        return;
    }
    QueuedCall queued{std::move(call), nullptr, false};
    std::function<void()> wake;
    {
        std::lock_guard<std::mutex> guard(D().queue_mutex);
        D().queue.push_back(&queued);
        wake = D().wakeup;
    }
    D().queue_changed.notify_all();
    if (wake) wake();
    std::unique_lock<std::mutex> lock(D().queue_mutex);
    D().call_done.wait(lock, [&] { return queued.done; });
    lock.unlock();
    if (queued.error) std::rethrow_exception(queued.error);
}

void PumpMainThread() {
    std::deque<QueuedCall*> batch;
    {
        std::lock_guard<std::mutex> guard(D().queue_mutex);
        batch.swap(D().queue);
    }
    for (QueuedCall* call : batch) {
        try {
            call->fn();
        } catch (...) {
            call->error = std::current_exception();
        }
        {
            std::lock_guard<std::mutex> guard(D().queue_mutex);
            call->done = true;
        }
        D().call_done.notify_all();
    }
}

void SetMainThreadWakeup(std::function<void()> wake) {
    std::lock_guard<std::mutex> guard(D().queue_mutex);
    D().wakeup = std::move(wake);
}

bool PumpMainThreadUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    using clock = std::chrono::steady_clock;
    // The slice bounds how late a change that nobody announces is noticed.
    constexpr auto kSlice = std::chrono::milliseconds(5);
    const auto deadline = clock::now() + timeout;
    for (;;) {
        PumpMainThread();
        if (done()) return true;
        const auto now = clock::now();
        if (now >= deadline) return false;
        std::unique_lock<std::mutex> lock(D().queue_mutex);
        const unsigned long seen = D().notifications;
        D().queue_changed.wait_until(lock, std::min(deadline, now + kSlice),
                                     [&] { return !D().queue.empty() || D().notifications != seen; });
    }
}

void NotifyMainThreadWaiters() {
    {
        std::lock_guard<std::mutex> guard(D().queue_mutex);
        ++D().notifications;
    }
    D().queue_changed.notify_all();
}

}  // namespace platform
