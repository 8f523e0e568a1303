#pragma once
// The ground-truth journal: one line per answered read request,
//
//     <ms since start, when the answer's last byte went out> <rpm> <speed_kmh> <inj_ms>
//
// with the values the answer's bytes carry (their counts times their steps, see
// EncodedValues), written in the shortest form that reads back as the same double.
// A receiver that decodes the answer correctly gets exactly these doubles. Each
// line is flushed at once (see LineFile).

#include "tools/ecu_sim/engine_values.h"
#include "tools/ecu_sim/line_file.h"

#include <cstdint>
#include <string>

namespace ecusim {

std::string JournalLine(std::int64_t ms, const EngineValues& sent);

class Journal {
public:
    // Creates (or empties) the file. False with a message naming it on error.
    bool Open(const std::string& path, std::string& error) { return file_.Open(path, error); }
    void Record(std::int64_t ms, const EngineValues& sent) { file_.Append(JournalLine(ms, sent), "journal"); }

private:
    LineFile file_;
};

}  // namespace ecusim
