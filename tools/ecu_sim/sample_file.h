#pragma once
// A file of timed samples in place of a built-in profile. One sample a line:
//
//     t_ms rpm speed_kmh inj_ms
//
// separated by blanks; empty lines and lines starting with '#' are skipped. Times
// must not decrease. Between two samples the values are interpolated linearly;
// before the first and after the last they are held. Two lines with the same time
// make a step.

#include "tools/ecu_sim/engine_values.h"

#include <string>
#include <vector>

namespace ecusim {

struct TimedSample {
    double t_ms = 0;
    EngineValues values;
};

// Reads the whole file. False with a message naming the file (and the line) on error.
bool LoadSampleFile(const std::string& path, std::vector<TimedSample>& samples, std::string& error);
// Parses the text of a sample file; `source` names it in messages.
bool ParseSamples(const std::string& text, const std::string& source, std::vector<TimedSample>& samples,
                  std::string& error);
// The values at time t_ms; samples must not be empty.
EngineValues SampleAt(const std::vector<TimedSample>& samples, double t_ms);

}  // namespace ecusim
