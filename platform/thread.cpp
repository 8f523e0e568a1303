// TThread over std::thread, the same on every system; only the raise to the
// time-critical level is the system's own (platform/<system>/thread_priority.cpp).

#include "platform/thread.h"

#include "platform/main_thread.h"
#include "platform/thread_priority.h"

namespace platform {

namespace {
std::atomic<std::size_t> live_threads{0};
}  // namespace

TThread::TThread() = default;

TThread::~TThread() {
    bool joinable;
    {
        std::lock_guard<std::mutex> guard(handle_mutex_);
        joinable = thread_.joinable();
    }
    if (joinable) {
        // Destroyed by its owner while it may still run: stop it and wait.
        Terminate();
        WaitFor();
    }
}

void TThread::Resume() {
    std::lock_guard<std::mutex> guard(handle_mutex_);
    if (started_) return;
    started_ = true;
    live_threads.fetch_add(1);
    thread_ = std::thread(&TThread::Run, this);
}

void TThread::Synchronize(std::function<void()> call) { RunOnMainThread(std::move(call)); }

void TThread::SetPriority(ThreadPriority priority) {
    priority_.store(priority);
    std::lock_guard<std::mutex> guard(handle_mutex_);
    if (thread_.joinable() && !finished_.load() && priority == tpTimeCritical) RaiseToTimeCritical(thread_);
}

void TThread::ApplyPriority() {
    if (priority_.load() == tpTimeCritical) RaiseCurrentThreadToTimeCritical();
}

void TThread::WaitFor() {
    {
        std::lock_guard<std::mutex> guard(handle_mutex_);
        if (!started_) return;  // never resumed: nothing runs
    }
    if (IsMainThread()) {
        PumpMainThreadUntil([this] { return finished_.load(); }, std::chrono::hours(24 * 365));
    }
    // Joined outside the lock: the thread takes that lock itself when it starts.
    std::thread running;
    {
        std::lock_guard<std::mutex> guard(handle_mutex_);
        if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) running = std::move(thread_);
    }
    if (running.joinable()) running.join();
}

void TThread::Run(TThread* self) {
    {
        // Resume has stored the handle once this lock is free.
        std::lock_guard<std::mutex> guard(self->handle_mutex_);
    }
    self->ApplyPriority();
    if (!self->Terminated()) {
        try {
            self->Execute();
        } catch (...) {
            // An exception leaving the body ends the thread like a return.
        }
    }
    if (self->OnTerminate) {
        try {
            self->Synchronize([self] { self->OnTerminate(self); });
        } catch (...) {
        }
    }
    const std::shared_ptr<std::atomic<bool>> ended = self->ended_;
    if (self->FreeOnTerminate) {
        {
            std::lock_guard<std::mutex> guard(self->handle_mutex_);
            if (self->thread_.joinable()) self->thread_.detach();
        }
        self->finished_.store(true);
        delete self;
    } else {
        self->finished_.store(true);  // from here on the owner may join and destroy
    }
    // The count drops before the end is announced: whoever sees the end sees the count.
    live_threads.fetch_sub(1);
    ended->store(true);
    NotifyMainThreadWaiters();
}

std::size_t LiveThreadCount() { return live_threads.load(); }

bool WaitForAllThreadsGone(std::chrono::milliseconds timeout) {
    return PumpMainThreadUntil([] { return live_threads.load() == 0; }, timeout);
}

}  // namespace platform
