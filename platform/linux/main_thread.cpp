// The main-thread dispatcher on Linux: a queue of calls that the main thread runs
// when it pumps (the program's event loop is woken for that by the wakeup it
// installs). A caller of RunOnMainThread waits on its own call; a posted call has
// no waiter and goes when it has run; a call queued with a handle is a posted call
// that reports to its handle. A quiet call waits in a list of its own, which does
// not wake the event loop: it runs with whatever pumps next, before the queue.

#include "platform/main_thread.h"

#include "platform/linux/main_thread_post.h"
#include "platform/main_thread_wait.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace platform {

namespace {

struct QueuedCall {
    std::function<void()> fn;
    std::exception_ptr error;
    bool done = false;    // guarded by queue_mutex
    bool posted = false;  // nobody waits: the queue owns it
};

std::atomic<std::thread::id> main_thread_id{};

// Never destroyed: a self-deleting thread may announce its end while the program
// is already running its exit handlers.
struct Dispatcher {
    std::mutex queue_mutex;
    std::condition_variable call_done;
    std::condition_variable queue_changed;
    std::deque<QueuedCall*> queue;
    std::deque<QueuedCall*> quiet;  // queued quietly: run before `queue`, without a wakeup
    std::function<void()> wakeup;
    unsigned long notifications = 0;  // guarded by queue_mutex
    // Errors of posted calls that a wait ran, for the next PumpMainThread; main thread only.
    std::vector<std::exception_ptr> kept_errors;
};

Dispatcher& D() {
    static Dispatcher* const dispatcher = new Dispatcher;
    return *dispatcher;
}

// Queues the call and wakes whoever runs the queue; a quiet call goes to its own
// list and wakes only a wait that pumps, not the event loop.
void Enqueue(QueuedCall* call, bool quiet = false) {
    std::function<void()> wake;
    {
        std::lock_guard<std::mutex> guard(D().queue_mutex);
        (quiet ? D().quiet : D().queue).push_back(call);
        if (!quiet) wake = D().wakeup;
    }
    D().queue_changed.notify_all();
    if (wake) wake();
}

void Wake() {
    std::function<void()> wake;
    {
        std::lock_guard<std::mutex> guard(D().queue_mutex);
        wake = D().wakeup;
    }
    if (wake) wake();
}

// Runs every call queued so far. The error of a waited-for call goes to its caller;
// those of posted calls are added to `errors`.
void RunQueued(std::vector<std::exception_ptr>& errors, bool quiet_only = false) {
    std::deque<QueuedCall*> batch;
    {
        std::lock_guard<std::mutex> guard(D().queue_mutex);
        // The quiet calls first: each was queued before any call that wakes after it.
        batch.swap(D().quiet);
        if (!quiet_only) {
            batch.insert(batch.end(), D().queue.begin(), D().queue.end());
            D().queue.clear();
        }
    }
    for (QueuedCall* call : batch) {
        try {
            call->fn();
        } catch (...) {
            call->error = std::current_exception();
        }
        if (call->posted) {
            if (call->error) errors.push_back(call->error);
            delete call;
            continue;
        }
        {
            std::lock_guard<std::mutex> guard(D().queue_mutex);
            call->done = true;
        }
        D().call_done.notify_all();
    }
}

}  // namespace

void SetMainThread() { main_thread_id.store(std::this_thread::get_id()); }

bool IsMainThread() { return main_thread_id.load() == std::this_thread::get_id(); }

void RunOnMainThread(std::function<void()> call) {
    if (IsMainThread()) {
        call();
        return;
    }
    QueuedCall queued{std::move(call), nullptr, false, false};
    Enqueue(&queued);
    std::unique_lock<std::mutex> lock(D().queue_mutex);
    D().call_done.wait(lock, [&] { return queued.done; });
    lock.unlock();
    if (queued.error) std::rethrow_exception(queued.error);
}

namespace {
std::shared_ptr<MainThreadCall> QueueWithHandle(std::function<void()> call, bool quiet) {
    auto handle = std::make_shared<MainThreadCall>();
    // Runs as a posted call that never throws: its exception goes to the handle.
    auto run = [handle, call = std::move(call)] { handle->Run(call); };
    if (IsMainThread()) {
        run();
    } else {
        Enqueue(new QueuedCall{std::move(run), nullptr, false, true}, quiet);
    }
    return handle;
}
}  // namespace

std::shared_ptr<MainThreadCall> QueueOnMainThread(std::function<void()> call) {
    return QueueWithHandle(std::move(call), false);
}

std::shared_ptr<MainThreadCall> QueueOnMainThreadQuietly(std::function<void()> call) {
    return QueueWithHandle(std::move(call), true);
}

void PostToMainThread(std::function<void()> call) {
    Enqueue(new QueuedCall{std::move(call), nullptr, false, true});
}

void PumpMainThread() {
    std::vector<std::exception_ptr> errors;
    errors.swap(D().kept_errors);
    RunQueued(errors);
    if (errors.empty()) return;
    // One error at a time reaches the caller; the rest wait for the next pump.
    D().kept_errors.insert(D().kept_errors.end(), errors.begin() + 1, errors.end());
    if (!D().kept_errors.empty()) Wake();
    std::rethrow_exception(errors.front());
}

void PumpQuietMainThreadCalls() {
    // Quiet calls report to their handles: nothing is kept here.
    std::vector<std::exception_ptr> none;
    RunQueued(none, true);
}

void SetMainThreadWakeup(std::function<void()> wake) {
    std::lock_guard<std::mutex> guard(D().queue_mutex);
    D().wakeup = std::move(wake);
}

void NotifyMainThreadWaiters() {
    {
        std::lock_guard<std::mutex> guard(D().queue_mutex);
        ++D().notifications;
    }
    D().queue_changed.notify_all();
}

namespace main_thread_wait {

void PumpForWait() {
    const std::size_t kept = D().kept_errors.size();
    RunQueued(D().kept_errors);
    if (D().kept_errors.size() != kept) Wake();  // the event loop raises them
}

void WaitForWork(std::chrono::steady_clock::time_point until) {
    std::unique_lock<std::mutex> lock(D().queue_mutex);
    const unsigned long seen = D().notifications;
    D().queue_changed.wait_until(
        lock, until, [&] { return !D().queue.empty() || !D().quiet.empty() || D().notifications != seen; });
}

}  // namespace main_thread_wait

}  // namespace platform
