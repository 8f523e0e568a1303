#pragma once
// Subsystem: the system layer.
// The main-thread dispatcher: other threads hand calls to the main thread and wait
// until it has run them (the reader thread's hand-off and its end handler). The
// program installs a wakeup that makes its event loop call PumpMainThread; tests
// pump the queue themselves. Anything that waits on the main thread for another
// thread must keep pumping, or the other thread blocks in its call for ever.

#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>

namespace platform {

// Marks the calling thread as the main thread. Called once at start (tests: per fixture).
// Throws std::runtime_error when the system will not give the thread what other
// threads reach it by (on Windows its message-only window).
void SetMainThread();
bool IsMainThread();
// From any thread: runs call on the main thread and returns when it has run; an
// exception the call throws is rethrown here. On the main thread it runs at once.
void RunOnMainThread(std::function<void()> call);

// A call queued for the main thread by QueueOnMainThread, for its caller to look at
// or wait on. The dispatcher marks it done once the call has run.
class MainThreadCall {
public:
    using Clock = std::chrono::steady_clock;

    // True once the call has run (to its end or to an exception).
    bool Done() const;
    // When the call ended; meaningful once Done().
    Clock::time_point RanAt() const;
    // Waits until the call has run; rethrows the exception it threw.
    void Wait();

    // The dispatcher's: the call has run, with the exception it threw or none.
    void Finish(std::exception_ptr error);
    // The dispatcher's: runs call on this thread, then finishes with what it threw.
    void Run(const std::function<void()>& call);

private:
    mutable std::mutex mutex_;
    std::condition_variable ran_;
    bool done_ = false;
    Clock::time_point ran_at_{};
    std::exception_ptr error_;
};

// From any thread: queues call for the main thread and returns at once. The call
// runs in order with every other queued call (RunOnMainThread's too); an exception
// it throws is kept for the handle's Wait. On the main thread it runs at once.
std::shared_ptr<MainThreadCall> QueueOnMainThread(std::function<void()> call);
// The same without waking the main thread, so it pays no wake-up of its own for the
// call: it runs with the main thread's next pump (PumpMainThread,
// PumpQuietMainThreadCalls, every wait that pumps), ahead of every waking call not
// run by then, so a call queued after it that wakes the main thread finds it run.
std::shared_ptr<MainThreadCall> QueueOnMainThreadQuietly(std::function<void()> call);
// Main thread: runs the calls queued quietly so far, and nothing else.
void PumpQuietMainThreadCalls();
// Main thread: runs every call queued so far; returns at once when there is none.
void PumpMainThread();
// Called on the queuing thread after each queued call; empty to remove it.
void SetMainThreadWakeup(std::function<void()> wake);
// Main thread: pumps until done() is true or timeout has passed; returns done().
bool PumpMainThreadUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout);
// Any thread: wakes a PumpMainThreadUntil that waits, so it looks at done() again.
void NotifyMainThreadWaiters();

}  // namespace platform
