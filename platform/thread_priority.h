#pragma once
// Subsystem: the system layer.
// The system's side of TThread's priority: the raise to the time-critical level,
// where the system allows it (used by platform/thread.cpp); and the background
// level of a helper thread that another wakes often. A refusal leaves the thread
// as it is.

#include <thread>

namespace platform {

// A thread that has started and not yet ended.
void RaiseToTimeCritical(std::thread& thread);
void RaiseCurrentThreadToTimeCritical();
// The calling thread becomes background work: woken, it does not take the processor
// from the thread that woke it, but runs once that one waits, so each hand-over to
// it does not cost the waker a switch away and back.
void LowerCurrentThreadToBackground();

}  // namespace platform
