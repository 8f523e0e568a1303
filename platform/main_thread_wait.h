// Subsystem: the system layer.
// What each system's dispatcher gives the wait loop that is the same on every
// system (PumpMainThreadUntil, platform/main_thread.cpp). Not for the callers of
// the dispatcher: they use platform/main_thread.h.

#pragma once

#include <chrono>

namespace platform::main_thread_wait {

// Main thread: runs every call queued so far, like PumpMainThread, but never
// throws: an error that is meant for the event loop is kept for it (the next
// PumpMainThread raises it) and the wakeup told, so a wait does not unwind.
void PumpForWait();
// Main thread: returns once a call is queued for the main thread, a waiter is
// notified (NotifyMainThreadWaiters), or `until` has come; possibly earlier.
void WaitForWork(std::chrono::steady_clock::time_point until);

}  // namespace platform::main_thread_wait
