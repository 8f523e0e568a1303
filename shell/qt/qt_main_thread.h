#pragma once
// Subsystem: the system layer.
// The main-thread dispatcher inside the Qt program. A call that another thread
// queues (Synchronize, RunOnMainThread, a system watcher's posted call) wakes the
// Qt event loop with a queued invocation of PumpMainThread on the application
// object, so the call runs on the main thread between two events, as the reader
// thread's hand-over must. An error
// that a posted call raises leaves PumpMainThread there, into the event loop, where
// the application's error display catches it.
//
// Main thread: install after SetMainThread and once the QApplication exists;
// remove before the application object goes away.

namespace platform {

void InstallQtMainThreadWakeup();
void RemoveQtMainThreadWakeup();

}  // namespace platform
