#pragma once
// The event log (--events FILE): what happened on the line, on the journal's
// clock (ms since the simulator started), one line per event, flushed at once:
//
//     <ms> plugged <device>      the line appeared (at the start and at each replug)
//     <ms> fault <kind> <arg>    a fault command was taken, from stdin or --fault
//     <ms> init                  an init request was answered intact (last byte out)
//     <ms> spoiled init|read     an answer went out that a receiver cannot take
//     <ms> stale init|read       an answer reached, whole, a client that opened the
//                                line while it went out (it did not ask for it)
//
// Beside the journal it tells when a client started a new conversation (each
// reader of the program begins with the init request) and when the line was good
// again after a fault: the end of a silence, the last spoiled answer, a replug.
// A stale answer is the first packet its client gets: the client takes it for the
// answer to the request it sent on opening the line.

#include "tools/ecu_sim/faults.h"
#include "tools/ecu_sim/line_file.h"

#include <cstdint>
#include <string>

namespace ecusim {

enum class AnswerKind { kInit, kRead };

std::string PluggedEvent(std::int64_t ms, const std::string& device);
std::string FaultEvent(std::int64_t ms, const FaultCommand& command);
std::string InitAnsweredEvent(std::int64_t ms);
std::string SpoiledEvent(std::int64_t ms, AnswerKind kind);
std::string StaleEvent(std::int64_t ms, AnswerKind kind);

class EventLog {
public:
    // Creates (or empties) the file. False with a message naming it on error.
    bool Open(const std::string& path, std::string& error) { return file_.Open(path, error); }
    // Appends one of the lines above; nothing when no file was opened.
    void Record(const std::string& event) { file_.Append(event, "event log"); }

private:
    LineFile file_;
};

}  // namespace ecusim
