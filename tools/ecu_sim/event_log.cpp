/*
 * Builds the text of each event: the time in milliseconds first, then the event's word and its
 * details. The newline is left to LineFile::Append.
 */
#include "tools/ecu_sim/event_log.h"

namespace ecusim {

std::string PluggedEvent(std::int64_t ms, const std::string& device) {
    return std::to_string(ms) + " plugged " + device;
}

// A 1000 ms silence taken at 2500 gives "2500 fault silence 1000". Wake and quit are parsed with
// the argument 0, which is written too.
std::string FaultEvent(std::int64_t ms, const FaultCommand& command) {
    return std::to_string(ms) + " fault " + FaultName(command.kind) + " " + std::to_string(command.arg);
}

std::string InitAnsweredEvent(std::int64_t ms) { return std::to_string(ms) + " init"; }

namespace {
const char* KindWord(AnswerKind kind) { return kind == AnswerKind::kInit ? "init" : "read"; }
}  // namespace

std::string SpoiledEvent(std::int64_t ms, AnswerKind kind) {
    return std::to_string(ms) + " spoiled " + KindWord(kind);
}

std::string StaleEvent(std::int64_t ms, AnswerKind kind) { return std::to_string(ms) + " stale " + KindWord(kind); }

}  // namespace ecusim
