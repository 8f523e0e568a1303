#pragma once
// The ground-truth journal: one line per answered read request,
//
//     <ms since start, when the answer's last byte went out> <rpm> <speed_kmh> <inj_ms>
//
// with the values exactly as the program decodes them from the bytes sent, written
// in the shortest form that reads back as the same double. Each line is flushed
// at once, so a reader never sees half a line and nothing is lost if the
// simulator is killed.

#include "ecu/ecu_packet.h"

#include <cstdint>
#include <cstdio>
#include <string>

namespace ecusim {

std::string JournalLine(std::int64_t ms, const EngineReading& decoded);

class Journal {
public:
    Journal() = default;
    Journal(const Journal&) = delete;
    Journal& operator=(const Journal&) = delete;
    ~Journal();

    // Creates (or empties) the file. False with a message naming it on error.
    bool Open(const std::string& path, std::string& error);
    // Appends one line and flushes it; a failed write is reported once on stderr.
    void Record(std::int64_t ms, const EngineReading& decoded);

private:
    std::FILE* file_ = nullptr;
    std::string path_;
    bool failed_ = false;
};

}  // namespace ecusim
