// ecu-session-record: captures a session with the ECU simulator from the tester's
// end of the line, for replay through the program's receive path. It starts
// ecu-sim with a link, a journal and an event log in a scratch folder, holds the
// conversation of conversation.h, and writes the capture (session_log.h) headed by
// the values and totals the simulator's own journal says the session carried.

#include "tools/session_recorder/conversation.h"
#include "tools/session_recorder/expected_totals.h"
#include "tools/session_recorder/session_log.h"
#include "tools/session_recorder/sim_child.h"
#include "tools/session_recorder/tester_line.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <unistd.h>

namespace {

// The defaults 0.5 and 30 quoted here are set separately in main, so a change to either has to be
// made in both places.
constexpr const char* kUsage = R"(Usage: ecu-session-record --out FILE --title TEXT --shows TEXT [OPTION]... [-- SIM_ARG...]
Captures a session with ecu-sim from the tester's end of the line.

  --out FILE             the capture to write
  --title TEXT           a short name for it
  --shows TEXT           what it shows
  --polls N              read requests to send in all (default 10)
  --before P:COMMAND     send COMMAND to the simulator before poll P (from 1)
  --after-echo P:COMMAND send COMMAND once the echo of poll P's request came
  --tolerance PERCENT    how far each total may be from the journal's (default 0.5),
  --slack-ms MS          plus this much driving at the session's highest rates for
                         each opening of the line (default 30): the tester's clock
                         against the simulator's
  --sim PATH             the simulator (default: ecu-sim beside this program)
Everything after -- goes to ecu-sim as it is.
)";

int UsageError(const std::string& message) {
    std::fprintf(stderr, "ecu-session-record: %s\nTry 'ecu-session-record --help'.\n", message.c_str());
    return 2;
}

int Fail(const std::string& message) {
    std::fprintf(stderr, "ecu-session-record: %s\n", message.c_str());
    return 1;
}

// Splits P:COMMAND at the first colon, so the command may hold more of them: "3:a:b" gives poll 3
// and the command "a:b". The number must fill everything before the colon: "3x:a" fails because
// from_chars stops at the x, and "0:a" fails the lower bound.
bool PollCommand(const std::string& text, int& poll, std::string& command) {
    const auto colon = text.find(':');
    if (colon == std::string::npos) return false;
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + colon, poll);
    command = text.substr(colon + 1);
    return ec == std::errc() && ptr == text.data() + colon && poll >= 1 && !command.empty();
}

// Puts a word holding a blank, a tab or a quote mark between double quotes, so a title of two
// words still reads as one argument in the header.
std::string Quoted(const std::string& word) {
    return word.find_first_of(" \t\"'") == std::string::npos ? word : "\"" + word + "\"";
}

// Without a precision, to_chars gives the fewest digits that read back as the same double,
// whatever the locale, so a total loses nothing as text. The longest such result has 24
// characters, well within the buffer.
std::string Shortest(double value) {
    char buffer[64];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return ec == std::errc() ? std::string(buffer, end) : std::string("0");
}

std::string SumsText(const sessionrec::Sums& s) {
    return Shortest(s.trip_km) + " " + Shortest(s.inj) + " " + Shortest(s.time_h);
}

// Takes the directory from the running program's own path, so the default simulator does not
// depend on the current directory. If the link cannot be read, the bare name is returned.
std::string BesideMe(const char* name) {
    std::error_code ec;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string(name) : (self.parent_path() / name).string();
}

}  // namespace

int main(int argc, char** argv) {
    std::string out, title, shows, tolerance = "0.5", slack_ms = "30", sim = BesideMe("ecu-sim");
    sessionrec::Plan plan;
    std::vector<std::string> sim_args;
    std::string made = "ecu-session-record";
    // Recorded before the parsing, so it also holds the words after the separator, which the
    // parsing loop never visits.
    for (int i = 1; i < argc; ++i) made += " " + Quoted(argv[i]);
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--") {
            sim_args.assign(argv + i + 1, argv + argc);
            break;
        }
        if (arg == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        // Every option from here on takes a value, so -- and --help have to be handled above this
        // check. The next word becomes the value whatever it looks like: after --title, even
        // --help is a title.
        if (i + 1 >= argc) return UsageError(arg + " needs a value");
        const std::string value = argv[++i];
        int poll = 0;
        std::string command;
        if (arg == "--out") {
            out = value;
        } else if (arg == "--title") {
            title = value;
        } else if (arg == "--shows") {
            shows = value;
        } else if (arg == "--polls") {
            const auto [ptr, ec] = std::from_chars(value.data(), value.data() + value.size(), plan.polls);
            // from_chars also succeeds when just the start of the text is a number, so the end
            // pointer is compared to turn away "10x".
            if (ec != std::errc() || ptr != value.data() + value.size() || plan.polls < 1) {
                return UsageError("--polls needs a whole number from 1");
            }
        } else if (arg == "--before" || arg == "--after-echo") {
            if (!PollCommand(value, poll, command)) return UsageError(arg + " needs POLL:COMMAND");
            (arg == "--before" ? plan.before : plan.after_echo).emplace(poll, command);
        } else if (arg == "--tolerance") {
            // Kept as text, like the slack below, because both go into the header just as they
            // were typed.
            tolerance = value;
        } else if (arg == "--slack-ms") {
            slack_ms = value;
        } else if (arg == "--sim") {
            sim = value;
        } else {
            return UsageError("unknown option \"" + arg + "\"");
        }
    }
    // Checked after the loop because the options may come in any order; an empty value counts as
    // missing.
    if (out.empty() || title.empty() || shows.empty()) return UsageError("--out, --title and --shows are needed");

    // mkdtemp replaces the six X's in place, so the name must be a writable array.
    char pattern[] = "/tmp/ecu-session-XXXXXX";
    if (mkdtemp(pattern) == nullptr) return Fail("cannot make a scratch folder");
    const std::string dir = pattern;
    const std::string link = dir + "/ecu", journal = dir + "/journal", events = dir + "/events";
    std::vector<std::string> args = {"--link", link, "--journal", journal, "--events", events};
    args.insert(args.end(), sim_args.begin(), sim_args.end());

    sessionrec::SessionLog log;
    std::string error;
    bool conversed = false, stopped = false;
    {
        sessionrec::SimChild child;
        if (child.Start(sim, args, error)) {
            // Its clock starts here, after the simulator has printed its device line, so the
            // start-up time is not part of the recording. Leaving this block closes the device
            // before the simulator is stopped.
            sessionrec::TesterLine line(log);
            conversed = Converse(plan, link, child, line, error);
        }
        // Has to come before the journal and events are read, as they are complete only once the
        // simulator has ended. It also runs after a failed Start, which can leave a process
        // behind.
        stopped = child.Stop();
    }
    std::vector<sessionrec::JournalSample> samples;
    std::vector<double> inits;
    // The chain stops at the first failure, so error keeps the message of the step that failed.
    const bool read = conversed && sessionrec::ReadJournal(journal, samples, error) &&
                      sessionrec::ReadInitTimes(events, inits, error);
    // Removed ahead of the returns below, so a failed conversation leaves no folder behind; the
    // samples are in memory by now.
    std::filesystem::remove_all(dir);
    if (!conversed || !read) return Fail(error);
    if (!stopped) return Fail("the simulator did not end cleanly");

    // DIR takes the place of the scratch folder, whose random name differs from run to run.
    std::string sim_line = "ecu-sim --link DIR/ecu --journal DIR/journal --events DIR/events";
    for (const auto& a : sim_args) sim_line += " " + Quoted(a);
    const sessionrec::ExpectedTotals totals = sessionrec::Integrate(samples, inits);
    log.Header("session", title);
    log.Header("shows", shows);
    log.Header("made", made);
    log.Header("simulator", sim_line);
    log.Header("expected", "the simulator's journal: each sample as its answer's bytes carried it (rpm km/h ms),"
                           " and the totals of integrating them over the journal's times,"
                           " the first sample after every init integrating nothing");
    for (const auto& s : samples) log.Header("sample", s.rpm + " " + s.speed_kmh + " " + s.inj_ms);
    log.Header("total", SumsText(totals.all) + " (km, injector ms x revolutions, h; Current, Trip, Total, Tank)");
    log.Header("traffic", SumsText(totals.traffic) + " (below 7 km/h)");
    log.Header("tolerance", tolerance + " (% of each total)");
    log.Header("clock slack", slack_ms + " (ms of driving at the session's highest rates, for each opening of the line:"
                              " the tester's clock against the simulator's)");

    std::ofstream file(out, std::ios::binary);
    file << log.Text();
    // A failed open or write leaves the stream in a failed state, so this one test after the flush
    // covers both.
    if (!file.flush()) return Fail(out + ": cannot write");
    return 0;
}
