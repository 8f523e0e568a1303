#pragma once
// Subsystem: the system layer.
// A worker thread in the manner the reader thread is written against: created
// suspended, started by Resume, asked to stop by Terminate (a flag the body looks
// at), calls into the main thread by Synchronize, an end handler OnTerminate run
// on the main thread after Execute has returned, and FreeOnTerminate, by which the
// object deletes itself on its own thread once the end handler has run.
//
// Threads: Resume, Terminate, SetPriority and the fields are for the owner (the
// main thread); Execute and Synchronize run on the worker. FreeOnTerminate and
// OnTerminate are set before Resume.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace platform {

enum ThreadPriority { tpIdle, tpLowest, tpLower, tpNormal, tpHigher, tpHighest, tpTimeCritical };

class TThread {
public:
    TThread();  // created suspended: nothing runs before Resume
    virtual ~TThread();
    TThread(const TThread&) = delete;
    TThread& operator=(const TThread&) = delete;

    // Starts the thread; a second call does nothing. A thread terminated before it
    // started still starts, skips Execute and runs OnTerminate.
    void Resume();
    void Terminate() { terminated_.store(true); }
    bool Terminated() const { return terminated_.load(); }
    // Worker: runs call on the main thread and waits for it (see main_thread.h).
    void Synchronize(std::function<void()> call);
    // tpTimeCritical asks for the system's highest real-time priority (on POSIX
    // the highest SCHED_FIFO one); refused (no privilege), the thread carries on at
    // the priority it has. Other values keep the ordinary scheduling.
    void SetPriority(ThreadPriority priority);
    ThreadPriority Priority() const { return priority_.load(); }
    // Owner of a thread without FreeOnTerminate: waits until it has ended (pumping
    // the dispatcher when called on the main thread).
    void WaitFor();
    // Becomes true once the thread has ended and, with FreeOnTerminate, the object
    // has been destroyed. Stays valid after the object is gone.
    std::shared_ptr<const std::atomic<bool>> EndedFlag() const { return ended_; }

    bool FreeOnTerminate = false;
    std::function<void(TThread*)> OnTerminate;

protected:
    virtual void Execute() = 0;

private:
    static void Run(TThread* self);
    void ApplyPriority();

    std::atomic<bool> terminated_{false};
    std::atomic<ThreadPriority> priority_{tpNormal};
    std::atomic<bool> finished_{false};
    std::shared_ptr<std::atomic<bool>> ended_ = std::make_shared<std::atomic<bool>>(false);
    std::mutex handle_mutex_;  // guards thread_ between Resume and the worker's own detach
    std::thread thread_;
    bool started_ = false;
};

// Threads started and not yet ended (self-deleting ones: not yet destroyed).
std::size_t LiveThreadCount();
// Main thread: pumps the dispatcher until no thread is live or timeout has
// passed; returns whether none is live.
bool WaitForAllThreadsGone(std::chrono::milliseconds timeout);

}  // namespace platform
