#pragma once
// The tester's side of a captured session, the conversation a reader of the
// program holds with the ECU:
//
//   open the line; send the init request and take its answer (skipping the
//   adapter's echo once); then poll: send the read request, take the answer,
//   pause 50 ms. A failed poll closes the line; a failed init pauses 100 ms and
//   closes it. The next attempt comes a main-cycle tick (250 ms) later, and an
//   adapter that is not there is looked for again at every tick.
//
// Fault commands go to the simulator at chosen polls: before the poll's request
// is sent, or once the echo of that request has come back (the simulator takes a
// command when the answer it is sending has gone out).

#include "tools/session_recorder/sim_child.h"
#include "tools/session_recorder/tester_line.h"

#include <map>
#include <string>

namespace sessionrec {

struct Plan {
    int polls = 10;                                 // read requests in all, answered or not
    std::multimap<int, std::string> before;         // poll (from 1) -> command
    std::multimap<int, std::string> after_echo;     // poll (from 1) -> command
};

// False with a message when the line could not be opened for too long.
bool Converse(const Plan& plan, const std::string& link, SimChild& sim, TesterLine& line, std::string& error);

}  // namespace sessionrec
