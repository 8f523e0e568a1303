#pragma once
// The ground-truth journal: one line per answered read request,
//
//     <ms since start, when the answer's last byte went out> <rpm> <speed_kmh> <inj_ms>
//
// with the values exactly as the program decodes them from the bytes sent, written
// in the shortest form that reads back as the same double. Each line is flushed
// at once (see LineFile).

#include "ecu/ecu_packet.h"
#include "tools/ecu_sim/line_file.h"

#include <cstdint>
#include <string>

namespace ecusim {

std::string JournalLine(std::int64_t ms, const EngineReading& decoded);

class Journal {
public:
    // Creates (or empties) the file. False with a message naming it on error.
    bool Open(const std::string& path, std::string& error) { return file_.Open(path, error); }
    void Record(std::int64_t ms, const EngineReading& decoded) { file_.Append(JournalLine(ms, decoded), "journal"); }

private:
    LineFile file_;
};

}  // namespace ecusim
