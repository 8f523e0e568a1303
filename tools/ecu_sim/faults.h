#pragma once
// Faults the simulator injects on request, from stdin lines ("badsum 2") or from
// --fault KIND:AT_MS[:ARG] timers, and how pending faults change the next answers.
//
//   silence MS   no answers for MS ms (the adapter still echoes: it is the ECU that is quiet)
//   wake         the ECU answers again at once: ends a silence
//   badsum N     the next N answers carry a wrong checksum
//   garbage N    N stray bytes (never the marker 0x80) go out before the next answer
//   drop N       the next N answers lose their last byte
//   unplug MS    the line goes away for MS ms (handled by the simulator's loop)
//   quit         the simulator ends

#include "tools/ecu_sim/kline_frame.h"
#include "tools/ecu_sim/sim_clock.h"

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace ecusim {

enum class FaultKind { kSilence, kWake, kBadsum, kGarbage, kDrop, kUnplug, kQuit };

struct FaultCommand {
    FaultKind kind = FaultKind::kQuit;
    std::int64_t arg = 0;  // ms for silence and unplug, a count otherwise
};

struct TimedFault {
    std::int64_t at_ms = 0;  // since the simulator started
    FaultCommand command;
};

// One command line ("unplug 1000", "quit"). The argument may be left out: silence
// and unplug then last 1000 ms, badsum and drop hit 1 answer, garbage sends 16 bytes.
// Wake and quit take none.
std::optional<FaultCommand> ParseFaultCommand(const std::string& line, std::string& error);
// "KIND:AT_MS[:ARG]", e.g. "unplug:3000:1000".
std::optional<TimedFault> ParseTimedFault(const std::string& text, std::string& error);
// The command's word: "silence", "badsum", ...
const char* FaultName(FaultKind kind);

// The faults that shape answers: silence, wrong checksums, garbage, dropped bytes.
class AnswerFaults {
public:
    explicit AnswerFaults(std::uint32_t seed) : random_(seed) {}

    // Adds a silence, badsum, garbage or drop command to what is pending; wake ends
    // a silence.
    void Apply(const FaultCommand& command, SimClock::time_point now);
    bool Silent(SimClock::time_point now) const { return now < silent_until_; }

    struct Shaped {
        std::vector<std::uint8_t> bytes;  // what goes on the line
        bool decodable = true;            // a receiver gets the answer intact from them
        std::size_t packet_at = 0;        // where the answer's own bytes begin (after garbage)
    };
    // The bytes of this answer with the pending faults applied (and used up).
    Shaped Shape(const Frame& answer);

private:
    SimClock::time_point silent_until_{};
    std::int64_t badsum_left_ = 0;
    std::int64_t garbage_next_ = 0;
    std::int64_t drop_left_ = 0;
    std::mt19937 random_;
};

}  // namespace ecusim
