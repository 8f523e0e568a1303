#pragma once
// Subsystem: the system layer.
// The main-thread dispatcher: other threads hand calls to the main thread and wait
// until it has run them (the reader thread's hand-off and its end handler). The
// program installs a wakeup that makes its event loop call PumpMainThread; tests
// pump the queue themselves. Anything that waits on the main thread for another
// thread must keep pumping, or the other thread blocks in its call for ever.

#include <chrono>
#include <functional>

namespace platform {

// Marks the calling thread as the main thread. Called once at start (tests: per fixture).
void SetMainThread();
bool IsMainThread();
// From any thread: runs call on the main thread and returns when it has run; an
// exception the call throws is rethrown here. On the main thread it runs at once.
void RunOnMainThread(std::function<void()> call);
// Main thread: runs every call queued so far; returns at once when there is none.
void PumpMainThread();
// Called on the queuing thread after each queued call; empty to remove it.
void SetMainThreadWakeup(std::function<void()> wake);
// Main thread: pumps until done() is true or timeout has passed; returns done().
bool PumpMainThreadUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout);
// Any thread: wakes a PumpMainThreadUntil that waits, so it looks at done() again.
void NotifyMainThreadWaiters();

}  // namespace platform
