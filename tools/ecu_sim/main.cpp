// ecu-sim: the ECU and K-line adapter simulator. This file reads the command line;
// the simulator's loop is in simulator.cpp.

#include "tools/ecu_sim/simulator.h"

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace {

// The defaults given here are text only: the values in force come from SimOptions and the fault
// parser, so a change there has to be repeated here.
constexpr const char* kUsage = R"(Usage: ecu-sim [OPTION]...
Simulates an engine control unit behind a K-line adapter on a serial line.

Without --device it opens a pseudo-terminal and prints its device name on the
first line of its output; every later replug prints a line "device NAME".
It echoes every byte it receives, answers the init request and the read
request for engine speed, vehicle speed and injector pulse width after the
ECU response time, and paces every byte it sends at the baud rate (10 bits a
byte). Other or broken requests get no answer. Bytes sent while no client
holds the line are lost, as on a real port that nobody has open.

Options:
  --device PATH        serve this terminal device instead of a pseudo-terminal
  --link PATH          keep a symlink PATH pointing at the current device
                       (removed while unplugged and at the end)
  --profile NAME       idle, town (default) or motorway
  --samples FILE       take the values from FILE, lines "t_ms rpm speed_kmh inj_ms",
                       interpolated by time and held after the last one
  --response-ms N      ECU response time in ms (default 25)
  --baud N             line rate for pacing (default 4800)
  --no-echo            do not echo the requests
  --journal FILE       one line per answered read request, flushed at once:
                       "<ms since start> <rpm> <speed_kmh> <inj_ms>" as carried
                       by the bytes sent (answers spoiled by a fault are left out)
  --events FILE        one line per event on the journal's clock, flushed at once:
                       "<ms> plugged DEVICE" when the line appears (start, replug),
                       "<ms> fault KIND ARG" when a fault command is taken,
                       "<ms> init" when an init request was answered intact,
                       "<ms> spoiled init|read" when a spoiled answer went out,
                       "<ms> stale init|read" when an answer reached, whole, a
                       client that opened the line while it went out
  --fault KIND:AT_MS[:ARG]
                       inject a fault AT_MS ms after the start (repeatable)
  --seed N             seed for the garbage bytes (default 1)
  --help               show this text

Commands on stdin, one a line (the end of stdin does not stop the simulator):
  silence MS   no answers for MS ms (requests are still echoed)
  wake         answer again at once (ends a silence)
  badsum N     the next N answers carry a wrong checksum
  garbage N    N stray bytes before the next answer
  drop N       the next N answers lose their last byte
  unplug MS    close the line; after MS ms open a new one and print "device NAME"
  quit         end
Without an argument: 1000 ms, 1 answer, 16 bytes.

SIGTERM, SIGINT and SIGHUP end it cleanly, removing the --link symlink.
)";

// True only if the whole text is a number within min and max, both included. "25ms" fails because
// parsing stops at the m, and a number too big for 64 bits fails through ec. A number outside the
// limits is still stored in value, so callers use it only after a true result.
bool ParseNumber(std::string_view text, std::int64_t min, std::int64_t max, std::int64_t& value) {
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && ptr == text.data() + text.size() && value >= min && value <= max;
}

// Returns the exit status 2 for main to pass on, so each caller writes "return UsageError(...)"
// and the simulator is not started.
int UsageError(const std::string& message) {
    std::fprintf(stderr, "ecu-sim: %s\nTry 'ecu-sim --help'.\n", message.c_str());
    return 2;
}

}  // namespace

// Reads the options from left to right and starts the simulator only when all of them were
// accepted. A repeated option replaces its earlier value, except --fault, which adds one more. The
// first bad option ends the run, so --help works only if no bad one stands before it.
int main(int argc, char** argv) {
    ecusim::SimOptions options;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        std::string value;
        bool has_value = false;
        // Splits "--baud=9600" into "--baud" and "9600". The cut is at the first equals sign, so a
        // path after it may contain more of them, and a word that does not begin with two dashes
        // is left whole.
        if (const auto eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string::npos) {
            value = arg.substr(eq + 1);
            arg.resize(eq);
            has_value = true;
        }
        // Fetches an option's value, either the part after the equals sign or the next word. It
        // returns false only when neither exists; "--link=" counts as a value, an empty one, which
        // is why the path options also test for empty.
        const auto take = [&](std::string& out) {
            if (has_value) {
                out = value;
                return true;
            }
            if (i + 1 >= argc) return false;
            // Moves the outer loop's index, so that the loop does not read the value again as an
            // option.
            out = argv[++i];
            return true;
        };
        // Fetches a value with take and checks it with ParseNumber. A missing value and a bad one
        // both give false, and so share one message.
        const auto number = [&](std::int64_t min, std::int64_t max, std::int64_t& out) {
            std::string text;
            if (!take(text)) return false;
            return ParseNumber(text, min, max, out);
        };
        std::int64_t n = 0;
        std::string text;
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (arg == "--device") {
            if (!take(options.device) || options.device.empty()) return UsageError("--device needs a path");
        } else if (arg == "--link") {
            if (!take(options.link) || options.link.empty()) return UsageError("--link needs a path");
        } else if (arg == "--profile") {
            if (!take(text)) return UsageError("--profile needs a name");
            // The result is empty for an unknown name, so it is tested before it is dereferenced.
            const auto profile = ecusim::DrivingProfileByName(text);
            if (!profile) return UsageError("unknown profile \"" + text + "\" (idle, town, motorway)");
            options.profile = *profile;
        } else if (arg == "--samples") {
            if (!take(options.samples_path) || options.samples_path.empty()) return UsageError("--samples needs a file");
        } else if (arg == "--response-ms") {
            if (!number(0, 60'000, n)) return UsageError("--response-ms needs a whole number from 0 to 60000");
            // The limit of 60000 was checked just above, so the value fits an int.
            options.response_ms = static_cast<int>(n);
        } else if (arg == "--baud") {
            // The rate sets the time a byte takes, 10 bits each: about 2.1 ms at 4800. Zero would
            // leave no such time, so the range starts at 1.
            if (!number(1, 4'000'000, n)) return UsageError("--baud needs a whole number from 1 to 4000000");
            options.baud = static_cast<int>(n);
        } else if (arg == "--no-echo" && !has_value) {
            // The test for a value sends "--no-echo=1" on to the unknown option message, since
            // this switch takes none.
            options.echo = false;
        } else if (arg == "--journal") {
            if (!take(options.journal_path) || options.journal_path.empty()) return UsageError("--journal needs a file");
        } else if (arg == "--events") {
            if (!take(options.events_path) || options.events_path.empty()) return UsageError("--events needs a file");
        } else if (arg == "--fault") {
            if (!take(text)) return UsageError("--fault needs KIND:AT_MS[:ARG]");
            std::string error;
            // Faults are parsed while the command line is read, so a mistyped one stops the
            // program at the start and not when its time comes. The error text already quotes the
            // fault.
            const auto fault = ecusim::ParseTimedFault(text, error);
            if (!fault) return UsageError(error);
            options.faults.push_back(*fault);
        } else if (arg == "--seed") {
            // The upper limit is the largest 32-bit unsigned number, so the cast below loses
            // nothing.
            if (!number(0, 4'294'967'295L, n)) return UsageError("--seed needs a whole number from 0 to 4294967295");
            options.seed = static_cast<std::uint32_t>(n);
        } else {
            // Quotes argv[i] and not arg, which has lost its "=value" part by now. No value was
            // taken on this path, so i still points at the option.
            return UsageError("unknown option \"" + std::string(argv[i]) + "\"");
        }
    }
    // The simulator's result becomes the exit status of the program.
    return ecusim::RunSimulator(options);
}
