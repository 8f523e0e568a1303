#pragma once
// Subsystem: the system layer.
// The system's side of TThread's priority: the raise to the time-critical level,
// where the system allows it. A refusal leaves the thread as it is. Used by
// platform/thread.cpp only.

#include <thread>

namespace platform {

// A thread that has started and not yet ended.
void RaiseToTimeCritical(std::thread& thread);
void RaiseCurrentThreadToTimeCritical();

}  // namespace platform
