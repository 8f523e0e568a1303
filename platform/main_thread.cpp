// The wait on the main thread for another thread, the same on every system: it
// keeps the dispatcher running, so the other thread's calls to the main thread are
// served while the main thread waits for it. The handle of a queued call, the
// same on every system.

#include "platform/main_thread.h"

#include "platform/main_thread_wait.h"

#include <algorithm>

namespace platform {

bool MainThreadCall::Done() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return done_;
}

MainThreadCall::Clock::time_point MainThreadCall::RanAt() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return ran_at_;
}

void MainThreadCall::Wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    ran_.wait(lock, [this] { return done_; });
    const std::exception_ptr error = error_;
    lock.unlock();
    if (error) std::rethrow_exception(error);
}

void MainThreadCall::Finish(std::exception_ptr error) {
    {
        std::lock_guard<std::mutex> guard(mutex_);
        done_ = true;
        ran_at_ = Clock::now();
        error_ = std::move(error);
    }
    ran_.notify_all();
}

void MainThreadCall::Run(const std::function<void()>& call) {
    std::exception_ptr error;
    try {
        call();
    } catch (...) {
        error = std::current_exception();
    }
    Finish(std::move(error));
}

bool PumpMainThreadUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    using clock = std::chrono::steady_clock;
    // The slice bounds how late a change that nobody announces is noticed.
    constexpr auto kSlice = std::chrono::milliseconds(5);
    const auto deadline = clock::now() + timeout;
    for (;;) {
        main_thread_wait::PumpForWait();
        if (done()) return true;
        const auto now = clock::now();
        if (now >= deadline) return false;
        main_thread_wait::WaitForWork(std::min(deadline, now + clock::duration(kSlice)));
    }
}

}  // namespace platform
