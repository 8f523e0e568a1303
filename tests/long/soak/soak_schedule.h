#pragma once
// The soak's timeline: a fault on the line at every `fault_every`, the five kinds in
// turn, and the front-end switched between answering, failing and hung at every
// `mode_every` (a period that does not line up with the faults).

#include <QStringList>

#include <chrono>
#include <string>
#include <vector>

namespace soak {

using std::chrono::milliseconds;

enum class FrontEndMode { kAnswering, kFailing, kHung };

struct FaultStep {
    milliseconds at;
    std::string command;  // a line for the simulator's stdin, e.g. "silence 3000"
};

struct ModeStep {
    milliseconds at;
    FrontEndMode mode;
};

struct Schedule {
    std::vector<FaultStep> faults;
    std::vector<ModeStep> modes;  // the first one at 0
};

// The faults, in the order they come round:
//   silence 3000  the ECU says nothing for 3 s (the adapter still echoes)
//   badsum 4      four answers in a row with a wrong checksum
//   garbage 1100  more stray bytes before an answer than a receiver skips
//   drop 3        three answers in a row without their last byte
//   unplug 2000   the adapter is gone for 2 s and comes back under the same name
extern const char* const kFaultCommands[5];

// Faults at fault_every, 2 x fault_every, ... up to `settle` before the end of the
// run, so the last one's recovery is seen; modes from 0 on.
Schedule MakeSchedule(milliseconds run, milliseconds fault_every, milliseconds mode_every,
                      milliseconds settle = milliseconds(15000));

const char* ModeName(FrontEndMode mode);
// The fake front-end's options for a mode.
QStringList FakeFrontEndOptions(FrontEndMode mode);

}  // namespace soak
