// The time-critical level on POSIX: the highest real-time FIFO priority, which
// needs a privilege; without it (EPERM) the thread stays as it is. The background
// level: the batch policy, whose threads the scheduler never lets preempt the
// thread that wakes them; any thread may lower itself to it.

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

void LowerCurrentThreadToBackground() {
    const sched_param param{};
    (void)pthread_setschedparam(pthread_self(), SCHED_BATCH, &param);
}

}  // namespace platform
