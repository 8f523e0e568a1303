#include "tools/ecu_sim/simulator.h"

#include "tools/ecu_sim/adapter_channel.h"
#include "tools/ecu_sim/device_link.h"
#include "tools/ecu_sim/ecu_responder.h"
#include "tools/ecu_sim/event_log.h"
#include "tools/ecu_sim/journal.h"
#include "tools/ecu_sim/line_device.h"
#include "tools/ecu_sim/paced_line.h"
#include "tools/ecu_sim/sample_file.h"
#include "tools/ecu_sim/sim_clock.h"
#include "tools/ecu_sim/stop_signal.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <optional>
#include <poll.h>
#include <unistd.h>

namespace ecusim {
namespace {

using std::chrono::milliseconds;

// How long a request may take to arrive once its first byte is here.
constexpr milliseconds kRequestTimeout{500};
// How often a line without a client (or a device that went away) is looked at again.
constexpr milliseconds kAbsentRecheck{10};
constexpr milliseconds kReopenRetry{250};

void PrintLine(const std::string& line) {
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

void Complain(const std::string& message) { std::fprintf(stderr, "ecu-sim: %s\n", message.c_str()); }

class Simulator {
public:
    explicit Simulator(const SimOptions& options)
        : options_(options), line_(options.baud), faults_(options.seed), timed_(options.faults) {
        std::stable_sort(timed_.begin(), timed_.end(),
                         [](const TimedFault& a, const TimedFault& b) { return a.at_ms < b.at_ms; });
    }

    int Run() {
        std::string error;
        if (!options_.samples_path.empty() && !LoadSampleFile(options_.samples_path, samples_, error)) {
            Complain(error);
            return 1;
        }
        if (!options_.journal_path.empty() && !journal_.Open(options_.journal_path, error)) {
            Complain(error);
            return 1;
        }
        if (!options_.events_path.empty() && !events_.Open(options_.events_path, error)) {
            Complain(error);
            return 1;
        }
        if (!options_.link.empty() && !CheckLinkPath(options_.link, error)) {
            Complain(error);
            return 1;
        }
        if (!OpenLine(error)) {
            Complain(error);
            return 1;
        }
        PrintLine(device_.Name());
        events_.Record(PluggedEvent(Ms(), device_.Name()));
        while (!StopRequested()) Turn();
        if (!options_.link.empty() && device_.IsOpen()) RemoveLink(options_.link, device_.Name());
        device_.Close();
        return 0;
    }

private:
    bool OpenLine(std::string& error) {
        const bool ok = options_.device.empty() ? device_.OpenPseudoTerminal(options_.baud, error)
                                                : device_.OpenPath(options_.device, options_.baud, error);
        if (!ok) return false;
        client_absent_ = false;
        if (!options_.link.empty() && !PointLink(options_.link, device_.Name(), error)) {
            device_.Close();
            return false;
        }
        return true;
    }

    // One pass of the loop: timers, then a wait for stdin, the line or the next timer.
    void Turn() {
        auto now = SimClock::now();
        FireDueFaults(now);
        if (!device_.IsOpen() && now >= reopen_at_) Replug();
        if (client_absent_ && !device_.ClientAbsent()) client_absent_ = false;

        pollfd fds[3];
        nfds_t count = 0;
        fds[count++] = {StopWakeFd(), POLLIN, 0};
        const int stdin_slot = stdin_open_ ? static_cast<int>(count) : -1;
        if (stdin_open_) fds[count++] = {STDIN_FILENO, POLLIN, 0};
        const bool watch_line = device_.IsOpen() && !client_absent_;
        const int line_slot = watch_line ? static_cast<int>(count) : -1;
        if (watch_line) fds[count++] = {device_.Fd(), POLLIN, 0};

        std::optional<SimClock::time_point> wake;
        const auto earliest = [&wake](SimClock::time_point t) { wake = wake ? std::min(*wake, t) : t; };
        if (next_timed_ < timed_.size()) earliest(start_ + milliseconds(timed_[next_timed_].at_ms));
        if (!device_.IsOpen()) earliest(reopen_at_);
        if (client_absent_) earliest(now + kAbsentRecheck);
        int timeout = -1;
        if (wake) {
            const auto ms = std::chrono::duration_cast<milliseconds>(*wake - now).count();
            timeout = static_cast<int>(std::clamp<std::int64_t>(ms + 1, 0, 60'000));
        }

        if (poll(fds, count, timeout) <= 0) return;  // timer due, or EINTR: the next turn sees to it
        if (stdin_slot >= 0 && fds[stdin_slot].revents != 0) ReadStdin();
        if (line_slot >= 0 && device_.IsOpen()) {
            const short ev = fds[line_slot].revents;
            if ((ev & POLLIN) && !(ev & POLLHUP)) {
                ServeRequest();
            } else if (ev & (POLLHUP | POLLERR | POLLNVAL)) {
                LineHungUp();
            }
        }
    }

    void LineHungUp() {
        if (device_.IsPseudoTerminal()) {
            // The client closed the slave; the pseudo-terminal stays for its next open.
            client_absent_ = true;
            device_.DiscardUndelivered();
        } else {
            // The named device went away: close it and try to open it again.
            Complain(device_.Name() + ": hung up; reopening");
            if (!options_.link.empty()) RemoveLink(options_.link, device_.Name());
            device_.Close();
            reopen_at_ = SimClock::now() + kReopenRetry;
        }
    }

    void FireDueFaults(SimClock::time_point now) {
        while (next_timed_ < timed_.size() && now >= start_ + milliseconds(timed_[next_timed_].at_ms)) {
            Execute(timed_[next_timed_++].command);
        }
    }

    void ReadStdin() {
        char buffer[512];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
        if (n <= 0) {
            // End of input (or a stdin that cannot be read, such as a closed descriptor)
            // does not end the simulator: only quit and the stop signals do.
            stdin_open_ = false;
            if (!stdin_buffer_.empty()) RunCommandLine(stdin_buffer_);
            stdin_buffer_.clear();
            return;
        }
        stdin_buffer_.append(buffer, static_cast<std::size_t>(n));
        for (std::size_t eol; (eol = stdin_buffer_.find('\n')) != std::string::npos;) {
            const std::string line = stdin_buffer_.substr(0, eol);
            stdin_buffer_.erase(0, eol + 1);
            RunCommandLine(line);
        }
    }

    void RunCommandLine(const std::string& line) {
        if (line.find_first_not_of(" \t\r") == std::string::npos) return;
        std::string error;
        if (const auto command = ParseFaultCommand(line, error)) {
            Execute(*command);
        } else {
            Complain(error);
        }
    }

    void Execute(const FaultCommand& command) {
        if (command.kind != FaultKind::kQuit) events_.Record(FaultEvent(Ms(), command));
        switch (command.kind) {
            case FaultKind::kQuit: RequestStop(); break;
            case FaultKind::kUnplug: Unplug(milliseconds(command.arg)); break;
            default: faults_.Apply(command, SimClock::now()); break;
        }
    }

    void Unplug(milliseconds how_long) {
        // Like a pulled USB adapter: the device and any name for it disappear, so a
        // client cannot open a stale name meanwhile (a freed pseudo-terminal number
        // may go to someone else's terminal).
        if (device_.IsOpen()) {
            if (!options_.link.empty()) RemoveLink(options_.link, device_.Name());
            device_.Close();
        }
        client_absent_ = false;
        reopen_at_ = std::max(reopen_at_, SimClock::now() + how_long);
    }

    void Replug() {
        std::string error;
        if (!OpenLine(error)) {
            Complain(error + "; trying again");
            reopen_at_ = SimClock::now() + kReopenRetry;
            return;
        }
        PrintLine("device " + device_.Name());
        events_.Record(PluggedEvent(Ms(), device_.Name()));
    }

    std::int64_t Ms() const { return MsBetween(start_, SimClock::now()); }

    EngineValues CurrentValues() const {
        const double ms = std::chrono::duration<double, std::milli>(SimClock::now() - start_).count();
        return samples_.empty() ? ProfileSample(options_.profile, ms / 1000.0) : SampleAt(samples_, ms);
    }

    // Reads one request (echoing it) and answers it if the ECU would.
    void ServeRequest() {
        AdapterChannel channel(device_, line_, options_.echo, kRequestTimeout);
        Frame request;
        if (ReadFrame(channel, request) != FrameRead::kGood) return;  // broken or cut short: no answer
        const RequestKind kind = ClassifyRequest(request);
        if (kind == RequestKind::kUnknown) return;
        if (faults_.Silent(SimClock::now())) return;
        if (!SleepUntil(line_.FreeAt() + milliseconds(options_.response_ms))) return;
        if (faults_.Silent(SimClock::now())) return;

        const EncodedValues encoded = EncodeValues(CurrentValues());
        const Frame answer = kind == RequestKind::kInit ? InitAnswer() : ReadAnswer(encoded);
        const AnswerFaults::Shaped shaped = faults_.Shape(answer);
        const AnswerKind what = kind == RequestKind::kInit ? AnswerKind::kInit : AnswerKind::kRead;
        const Delivery delivery = SendAnswer(shaped);
        // A spoiled answer counts as sent also when the line went away under it.
        if (!shaped.decodable) events_.Record(SpoiledEvent(Ms(), what));
        if (delivery == Delivery::kToNewcomer) events_.Record(StaleEvent(Ms(), what));
        if (delivery != Delivery::kToAsker || !shaped.decodable) return;
        if (kind == RequestKind::kRead) {
            journal_.Record(Ms(), encoded.Values());  // the values its bytes carry
        } else {
            events_.Record(InitAnsweredEvent(Ms()));
        }
    }

    enum class Delivery { kToAsker, kToNewcomer, kLost };

    // Sends an answer byte by byte at the line rate. While no client holds the
    // pseudo-terminal its bytes are lost, as on a real port that nobody has open
    // (written to the master they would wait for the next client); a client that
    // opens the line meanwhile hears the rest. Says who got the answer's packet
    // whole: the client that asked, a newcomer that did not ask for it, or nobody.
    Delivery SendAnswer(const AnswerFaults::Shaped& shaped) {
        bool asker_left = false, packet_cut = false;
        for (std::size_t i = 0; i < shaped.bytes.size(); ++i) {
            if (device_.ClientAbsent()) {
                if (!asker_left) device_.DiscardUndelivered();  // what it left unread goes too
                asker_left = true;
                packet_cut = packet_cut || i >= shaped.packet_at;
                if (!line_.Pass(1)) return Delivery::kLost;
                continue;
            }
            if (!line_.Send(device_.Fd(), &shaped.bytes[i], 1)) return Delivery::kLost;
        }
        if (!asker_left) return Delivery::kToAsker;
        return packet_cut ? Delivery::kLost : Delivery::kToNewcomer;
    }

    const SimOptions& options_;
    const SimClock::time_point start_ = SimClock::now();
    LineDevice device_;
    PacedLine line_;
    AnswerFaults faults_;
    Journal journal_;
    EventLog events_;
    std::vector<TimedSample> samples_;
    std::vector<TimedFault> timed_;
    std::size_t next_timed_ = 0;
    bool client_absent_ = false;
    SimClock::time_point reopen_at_{};
    bool stdin_open_ = true;
    std::string stdin_buffer_;
};

}  // namespace

int RunSimulator(const SimOptions& options) {
    if (!InstallStopSignals()) {
        Complain("cannot set up signal handling");
        return 1;
    }
    Simulator simulator(options);
    return simulator.Run();
}

}  // namespace ecusim
