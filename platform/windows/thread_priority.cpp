// The time-critical level on Windows: THREAD_PRIORITY_TIME_CRITICAL. Any process may
// raise its threads to it within its own priority class, so the request is never
// refused for want of a privilege, unlike real-time scheduling on POSIX. The
// background level is left as it is: a lower priority is the only means Windows
// has, and it would also let any busy program of normal priority hold the thread
// back.

#include "platform/thread_priority.h"

#include <pthread.h>
#include <windows.h>

namespace platform {

void RaiseToTimeCritical(std::thread& thread) {
    (void)SetThreadPriority(static_cast<HANDLE>(pthread_gethandle(thread.native_handle())),
                            THREAD_PRIORITY_TIME_CRITICAL);
}

void RaiseCurrentThreadToTimeCritical() {
    (void)SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL);
}

void LowerCurrentThreadToBackground() {}

}  // namespace platform
