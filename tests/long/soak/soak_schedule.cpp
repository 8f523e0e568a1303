/*
 * Lays out a run's faults and front-end modes as two lists of timed steps that cycle through fixed
 * tables, and maps a mode to its name and its command-line options.
 */
#include "tests/long/soak/soak_schedule.h"

namespace soak {

const char* const kFaultCommands[5] = {"silence 3000", "badsum 4", "garbage 1100", "drop 3", "unplug 2000"};

Schedule MakeSchedule(milliseconds run, milliseconds fault_every, milliseconds mode_every, milliseconds settle) {
    Schedule s;
    std::size_t turn = 0;
    // A run of 600 s with a fault every 30 s and 15 s to settle gets 19 faults, at 30 to 570 s.
    // Both periods must be above zero, or these loops would not end.
    for (milliseconds at = fault_every; at + settle <= run; at += fault_every) {
        s.faults.push_back({at, kFaultCommands[turn++ % std::size(kFaultCommands)]});
    }
    constexpr FrontEndMode kModes[] = {FrontEndMode::kAnswering, FrontEndMode::kFailing, FrontEndMode::kHung};
    turn = 0;
    for (milliseconds at{0}; at < run; at += mode_every) s.modes.push_back({at, kModes[turn++ % std::size(kModes)]});
    return s;
}

const char* ModeName(FrontEndMode mode) {
    switch (mode) {
        case FrontEndMode::kAnswering: return "answering";
        case FrontEndMode::kFailing: return "failing";
        case FrontEndMode::kHung: return "hung";
    }
    return "?";
}

QStringList FakeFrontEndOptions(FrontEndMode mode) {
    switch (mode) {
        case FrontEndMode::kAnswering: return {};
        case FrontEndMode::kFailing: return {QStringLiteral("--fail-all")};
        case FrontEndMode::kHung: return {QStringLiteral("--no-reply")};
    }
    return {};
}

}  // namespace soak
