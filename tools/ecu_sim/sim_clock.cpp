#include "tools/ecu_sim/sim_clock.h"

#include "tools/ecu_sim/stop_signal.h"

#include <cerrno>
#include <ctime>

namespace ecusim {

bool SleepUntil(SimClock::time_point deadline) {
    // steady_clock is CLOCK_MONOTONIC, so its epoch count is directly an absolute
    // CLOCK_MONOTONIC time: sleeping to it never accumulates drift.
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(deadline.time_since_epoch()).count();
    timespec ts{};
    ts.tv_sec = static_cast<time_t>(ns / 1000000000);
    ts.tv_nsec = static_cast<long>(ns % 1000000000);
    for (;;) {
        if (StopRequested()) return false;
        const int rc = clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr);
        if (rc == 0) return !StopRequested();
        if (rc != EINTR) return !StopRequested();
    }
}

}  // namespace ecusim
