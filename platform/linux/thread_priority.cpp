// The time-critical level on POSIX: the highest real-time FIFO priority, which
// needs a privilege; without it (EPERM) the thread stays as it is.

#include "platform/thread_priority.h"

#include <pthread.h>
#include <sched.h>

namespace platform {

namespace {
void RaiseToFifoMax(pthread_t thread) {
    sched_param param{};
    param.sched_priority = sched_get_priority_max(SCHED_FIFO);
    (void)pthread_setschedparam(thread, SCHED_FIFO, &param);
}
}  // namespace

void RaiseToTimeCritical(std::thread& thread) { RaiseToFifoMax(thread.native_handle()); }
void RaiseCurrentThreadToTimeCritical() { RaiseToFifoMax(pthread_self()); }

}  // namespace platform
