#include "tools/session_recorder/conversation.h"

#include "tools/ecu_sim/ecu_responder.h"

namespace sessionrec {
namespace {

using namespace std::chrono_literals;
using ecusim::Frame;
using ecusim::FrameRead;

constexpr auto kTick = 250ms;             // the main cycle, which reopens the line
constexpr auto kPollPause = 50ms;         // after every good poll
constexpr auto kFailedInitPause = 100ms;  // before a reader whose init failed ends
constexpr int kMaxOpenAttempts = 240;     // a minute of ticks

void Send(SimChild& sim, const std::multimap<int, std::string>& commands, int poll) {
    const auto [from, to] = commands.equal_range(poll);
    for (auto it = from; it != to; ++it) sim.Command(it->second);
}

// The answer to a request: a first frame with the request's own addresses is the
// echo and is skipped once. `on_echo` runs when that echo has come.
template <typename OnEcho>
bool ReceiveAnswer(TesterLine& line, OnEcho on_echo) {
    Frame frame;
    if (ReadFrame(line, frame) != FrameRead::kGood) return false;
    if (frame.destination == ecusim::kEcuNode && frame.source == ecusim::kTesterNode) {
        on_echo();
        if (ReadFrame(line, frame) != FrameRead::kGood) return false;
    }
    return true;
}

}  // namespace

bool Converse(const Plan& plan, const std::string& link, SimChild& sim, TesterLine& line, std::string& error) {
    int poll = 0;
    for (int attempts = 0; poll < plan.polls;) {
        if (!line.Open(link)) {
            if (++attempts > kMaxOpenAttempts) {
                error = link + ": the line did not come back";
                return false;
            }
            line.Pause(kTick);
            continue;
        }
        attempts = 0;
        if (!line.Write(ecusim::InitRequestBytes()) || !ReceiveAnswer(line, [] {})) {
            line.Pause(kFailedInitPause);
            line.Close();
            line.Pause(kTick);
            continue;
        }
        bool failed = false;
        while (!failed && poll < plan.polls) {
            ++poll;
            Send(sim, plan.before, poll);
            failed = !line.Write(ecusim::ReadRequestBytes()) ||
                     !ReceiveAnswer(line, [&] { Send(sim, plan.after_echo, poll); });
            if (!failed) line.Pause(kPollPause);
        }
        if (failed) {
            line.Close();
            line.Pause(kTick);
        }
    }
    line.End();
    return true;
}

}  // namespace sessionrec
