/*
 * Turns fault commands, typed or timed, into a kind and an argument, and holds those that affect
 * answers until they are used up. Both parsers split their text and leave the words to
 * MakeCommand, so names, defaults and limits are the same in either form. Apply adds a command to
 * the pending state, and Shape spends the pending counts on the answer it is given. Shape does not
 * look at the silence, so a caller has to ask Silent first.
 */
#include "tools/ecu_sim/faults.h"

#include <charconv>
#include <sstream>

namespace ecusim {
namespace {

// A day of milliseconds, or a million answers or bytes: more is surely a typing error.
constexpr std::int64_t kMaxArg = 86'400'000;

// KindByName searches only this list, so a kind left out of it could not be asked for by name.
constexpr FaultKind kAllKinds[] = {FaultKind::kSilence, FaultKind::kWake,   FaultKind::kBadsum, FaultKind::kGarbage,
                                   FaultKind::kDrop,    FaultKind::kUnplug, FaultKind::kQuit};

// Compares with FaultName, so commands are read with the same words the event log writes. When
// nothing matches, kind is left unchanged.
bool KindByName(const std::string& name, FaultKind& kind) {
    for (const FaultKind k : kAllKinds) {
        if (name == FaultName(k)) {
            kind = k;
            return true;
        }
    }
    return false;
}

std::int64_t DefaultArg(FaultKind kind) {
    switch (kind) {
        case FaultKind::kSilence:
        case FaultKind::kUnplug: return 1000;
        case FaultKind::kGarbage: return 16;
        case FaultKind::kBadsum:
        case FaultKind::kDrop: return 1;
        case FaultKind::kWake:
        case FaultKind::kQuit: return 0;
    }
    return 0;
}

bool ParseCount(const std::string& text, std::int64_t& value) {
    const char* end = text.data() + text.size();
    // from_chars accepts no leading blank or plus sign, and ptr == end refuses trailing text such
    // as "12x". "-1" does parse, but the range check turns it down.
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    return ec == std::errc() && ptr == end && value >= 0 && value <= kMaxArg;
}

std::optional<FaultCommand> MakeCommand(const std::string& name, const std::string* arg, std::string& error) {
    FaultCommand c;
    if (!KindByName(name, c.kind)) {
        error = "unknown command \"" + name + "\" (silence, wake, badsum, garbage, drop, unplug, quit)";
        return std::nullopt;
    }
    c.arg = DefaultArg(c.kind);
    if (arg != nullptr) {
        if (c.kind == FaultKind::kQuit || c.kind == FaultKind::kWake) {
            error = name + " takes no argument";
            return std::nullopt;
        }
        if (!ParseCount(*arg, c.arg)) {
            error = name + ": \"" + *arg + "\" is not a whole number from 0 to " + std::to_string(kMaxArg);
            return std::nullopt;
        }
    }
    return c;
}

}  // namespace

const char* FaultName(FaultKind kind) {
    switch (kind) {
        case FaultKind::kSilence: return "silence";
        case FaultKind::kWake: return "wake";
        case FaultKind::kBadsum: return "badsum";
        case FaultKind::kGarbage: return "garbage";
        case FaultKind::kDrop: return "drop";
        case FaultKind::kUnplug: return "unplug";
        case FaultKind::kQuit: return "quit";
    }
    return "quit";
}

std::optional<FaultCommand> ParseFaultCommand(const std::string& line, std::string& error) {
    std::istringstream words(line);
    std::string name, arg, extra;
    // The third word is read only to notice it: "badsum 2 3" is refused instead of being taken as
    // "badsum 2".
    words >> name >> arg >> extra;
    if (name.empty()) {
        error = "empty command";
        return std::nullopt;
    }
    if (!extra.empty()) {
        error = "too many words in \"" + line + "\"";
        return std::nullopt;
    }
    return MakeCommand(name, arg.empty() ? nullptr : &arg, error);
}

std::optional<TimedFault> ParseTimedFault(const std::string& text, std::string& error) {
    std::vector<std::string> parts;
    std::istringstream fields(text);
    // An empty field in the middle is kept and later refused as a number. A colon at the very end
    // adds no part, so "silence:3000:" has two parts and gets the default argument.
    for (std::string part; std::getline(fields, part, ':');) parts.push_back(part);
    if (parts.size() < 2 || parts.size() > 3) {
        error = "fault \"" + text + "\": expected KIND:AT_MS[:ARG]";
        return std::nullopt;
    }
    TimedFault f;
    if (!ParseCount(parts[1], f.at_ms)) {
        error = "fault \"" + text + "\": AT_MS must be a whole number of milliseconds";
        return std::nullopt;
    }
    const auto command = MakeCommand(parts[0], parts.size() == 3 ? &parts[2] : nullptr, error);
    if (!command) {
        error = "fault \"" + text + "\": " + error;
        return std::nullopt;
    }
    f.command = *command;
    return f;
}

void AnswerFaults::Apply(const FaultCommand& command, SimClock::time_point now) {
    switch (command.kind) {
        case FaultKind::kSilence:
            // The later end wins, so a short silence cannot cut a longer one: with 5000 ms still
            // to go, "silence 1000" changes nothing. The counts below add up instead.
            silent_until_ = std::max(silent_until_, now + std::chrono::milliseconds(command.arg));
            break;
        case FaultKind::kWake: silent_until_ = {}; break;
        case FaultKind::kBadsum: badsum_left_ += command.arg; break;
        case FaultKind::kGarbage: garbage_next_ += command.arg; break;
        case FaultKind::kDrop: drop_left_ += command.arg; break;
        case FaultKind::kUnplug:
        case FaultKind::kQuit: break;
    }
}

AnswerFaults::Shaped AnswerFaults::Shape(const Frame& answer) {
    Shaped out;
    // With 1023 stray bytes ReadFrame still gets to the marker; with 1024 it gives up before
    // reading it, hence the strict comparison.
    if (garbage_next_ > 0) {
        // A receiver drops stray bytes one by one while it looks for the marker,
        // but gives up after a bounded number of them.
        out.decodable = garbage_next_ < static_cast<std::int64_t>(kStrayBytesBeforeGivingUp);
        // The draw covers 255 values and those from 128 up move by one: 127 stays, 128 becomes
        // 129, 254 becomes 255.
        std::uniform_int_distribution<int> byte(0, 254);
        for (std::int64_t i = 0; i < garbage_next_; ++i) {
            int b = byte(random_);
            if (b >= kFrameMarker) ++b;  // 0..255 without the marker
            out.bytes.push_back(static_cast<std::uint8_t>(b));
        }
        garbage_next_ = 0;
    }
    out.packet_at = out.bytes.size();
    std::vector<std::uint8_t> wire = FrameBytes(answer);
    if (badsum_left_ > 0) {
        // The checksum is one byte and wraps from FF to 00, so adding one makes it wrong whatever
        // it was: C2 goes out as C3.
        ++wire.back();
        out.decodable = false;
        --badsum_left_;
    }
    if (drop_left_ > 0) {
        // The last byte is the checksum, so a reader finds the frame cut short. If a wrong
        // checksum was pending too, this removes it, and both counts go down for the one answer.
        wire.pop_back();
        out.decodable = false;
        --drop_left_;
    }
    out.bytes.insert(out.bytes.end(), wire.begin(), wire.end());
    return out;
}

}  // namespace ecusim
