#pragma once
// What /proc says about a running process: its resident memory and the CPU time it
// has used (user and system, all threads), read as program_cost.sh reads them, and
// the CPU time of two of its threads: the main thread and Qt's D-Bus thread. The
// reader threads come and go; theirs is the rest.

#include <optional>
#include <sys/types.h>

namespace soak {

struct ProcSample {
    double at_s = 0;    // seconds since the run began, filled by the caller
    long rss_kb = 0;    // VmRSS
    long cpu_ticks = 0; // utime + stime, in clock ticks
    long main_ticks = 0;  // of the main thread
    long dbus_ticks = 0;  // of the thread named QDBusConnection
};

// Nothing when the process is gone.
std::optional<ProcSample> SampleProcess(pid_t pid);
// Clock ticks per second (CLK_TCK).
long TicksPerSecond();

}  // namespace soak
