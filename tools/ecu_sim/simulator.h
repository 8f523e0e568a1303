#pragma once
// The simulator's loop: serves one line (a pseudo-terminal or a named device),
// answers requests, runs timed faults, reads commands from stdin and replugs the
// line after an unplug. Single-threaded: one exchange at a time, as on a K-line.

#include "tools/ecu_sim/driving_profile.h"
#include "tools/ecu_sim/faults.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ecusim {

struct SimOptions {
    std::string device;        // empty: a new pseudo-terminal
    std::string link;          // empty: no symlink
    DrivingProfile profile = DrivingProfile::kTown;
    std::string samples_path;  // non-empty: samples from this file instead of the profile
    int response_ms = 25;
    int baud = 4800;
    bool echo = true;
    std::string journal_path;
    std::string events_path;   // non-empty: the event log (event_log.h)
    std::vector<TimedFault> faults;
    std::uint32_t seed = 1;
};

// Runs until quit, SIGTERM, SIGINT or SIGHUP. Returns the process exit code:
// 0 on a clean stop, 1 when the set-up failed (the reason went to stderr).
int RunSimulator(const SimOptions& options);

}  // namespace ecusim
