// Subsystem: the system layer.
// A call handed to the main thread without waiting for it, for the system's own
// watchers (the termination signals, the power notifications): their threads must
// never wait for the main thread, so the main thread may end them at any time
// without pumping.
//
// The call runs from PumpMainThread, in order with every other queued call. An
// exception it throws is raised from PumpMainThread once the calls queued with it
// have run, so in the program it reaches the event loop, whose error display shows
// it; a wait on the main thread (PumpMainThreadUntil) never raises it but leaves it
// for the event loop's next PumpMainThread.

#pragma once

#include <functional>

namespace platform {

// Any thread, the main thread too (then it runs at the next pump, not at once).
// Calls the wakeup, like RunOnMainThread.
void PostToMainThread(std::function<void()> call);

}  // namespace platform
