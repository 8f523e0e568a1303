/*
 * Reads a capture's text into a CapturedSession and then plays its events back as the far end of a
 * byte channel. Parsing is strict: the first bad line stops it with a message that names the line,
 * and each event keeps its line number so that playback can name it too. CapturedLine's Open must
 * come before Read and Write, since it fills the two byte queues they consume. All three share one
 * clock, which only moves forward.
 */
#include "tests/ecu/captured_session.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

// Fails on fewer than three numbers; text after the third is not looked at.
bool ParseTotals(const std::string& text, CapturedTotals& totals) {
    std::istringstream in(text);
    return static_cast<bool>(in >> totals.trip_km >> totals.inj >> totals.time_h);
}

// The event may be half filled when this returns false; the caller then drops it.
bool ParseEvent(const std::string& text, CapturedSession::Event& event) {
    std::istringstream in(text);
    std::string word;
    if (!(in >> word >> event.t_ms)) return false;
    using Kind = CapturedSession::Kind;
    if (word == "open") {
        event.kind = Kind::kOpen;
    } else if (word == ">") {
        event.kind = Kind::kWrite;
    } else if (word == "<") {
        event.kind = Kind::kArrive;
    } else if (word == "hangup") {
        event.kind = Kind::kHangUp;
    } else if (word == "close") {
        event.kind = Kind::kClose;
    } else if (word == "end") {
        event.kind = Kind::kEnd;
    } else {
        return false;
    }
    for (std::string hex; in >> hex;) {
        char* end = nullptr;
        const long value = std::strtol(hex.c_str(), &end, 16);
        // The length test alone would let "-1" through, and strtol stops early at a bad digit:
        // "8G" leaves end at the G.
        if (hex.size() != 2 || *end != '\0' || value < 0) return false;
        event.bytes.push_back(static_cast<std::uint8_t>(value));
    }
    const bool carries_bytes = event.kind == Kind::kWrite || event.kind == Kind::kArrive;
    // True for a write or arrival with bytes and for any other kind without them, so "< 100" and
    // "close 100 80" are both refused.
    return carries_bytes != event.bytes.empty();
}

}  // namespace

bool LoadCapturedSession(const std::string& path, CapturedSession& session, std::string& error) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        error = path + ": cannot read";
        return false;
    }
    std::ostringstream text;
    text << file.rdbuf();
    return ParseCapturedSession(text.str(), path, session, error);
}

bool ParseCapturedSession(const std::string& text, const std::string& path, CapturedSession& session,
                          std::string& error) {
    std::istringstream in(text);
    session = CapturedSession{};
    session.path = path;
    bool has_total = false, has_traffic = false, has_tolerance = false, has_slack = false;
    int number = 0;
    for (std::string line; std::getline(in, line);) {
        ++number;
        const std::string where = path + ":" + std::to_string(number) + ": ";
        if (line.rfind("# ", 0) == 0) {
            // The line begins with "# ", so the colon is found at 2 or later and the key's length
            // cannot go below zero. In "# total: 0 0 0" it is at 7, which gives the key "total".
            const auto colon = line.find(": ");
            if (colon == std::string::npos) continue;  // a plain comment
            const std::string key = line.substr(2, colon - 2), value = line.substr(colon + 2);
            if (key == "session") {
                session.title = value;
            } else if (key == "shows") {
                session.shows = value;
            } else if (key == "sample") {
                std::istringstream fields(value);
                EngineReading s;
                std::string rest;
                // Reading a fourth field must fail, so a sample with extra text is refused.
                if (!(fields >> s.rpm >> s.speed_kmh >> s.inj_ms) || (fields >> rest)) {
                    error = where + "a sample is rpm, km/h and injector ms";
                    return false;
                }
                session.samples.push_back(s);
            } else if (key == "total" || key == "traffic") {
                if (!ParseTotals(value, key == "total" ? session.total : session.traffic)) {
                    error = where + key + " needs km, injector ms x revolutions and h";
                    return false;
                }
                (key == "total" ? has_total : has_traffic) = true;
            } else if (key == "tolerance" || key == "clock slack") {
                double& to = key == "tolerance" ? session.tolerance_percent : session.clock_slack_ms;
                std::istringstream fields(value);
                if (!(fields >> to) || to < 0) {
                    error = where + key + " needs a number from 0";
                    return false;
                }
                (key == "tolerance" ? has_tolerance : has_slack) = true;
            }
            // Keys not matched above are passed over without an error.
            continue;
        }
        if (line.empty()) continue;
        CapturedSession::Event event;
        event.line = number;
        if (!ParseEvent(line, event)) {
            error = where + "not an event: \"" + line + "\"";
            return false;
        }
        // Equal times are allowed; Read relies on this order because it stops at the first byte
        // past its deadline.
        if (!session.events.empty() && event.t_ms < session.events.back().t_ms) {
            error = where + "time goes backwards";
            return false;
        }
        session.events.push_back(std::move(event));
    }
    // Flags are needed because zero is a valid value for each of these and also the default.
    if (!has_total || !has_traffic || !has_tolerance || !has_slack) {
        error = path + ": the header needs total, traffic, tolerance and clock slack";
        return false;
    }
    // Open skips whatever precedes an open, so earlier events would be lost silently.
    if (session.events.empty() || session.events.front().kind != CapturedSession::Kind::kOpen) {
        error = path + ": the capture starts with an open";
        return false;
    }
    return true;
}

bool CapturedLine::Open() {
    using Kind = CapturedSession::Kind;
    const auto& events = session_.events;
    while (next_event_ < events.size() && events[next_event_].kind != Kind::kOpen) ++next_event_;
    if (next_event_ >= events.size()) return false;
    // Time-outs may have carried the clock past this opening's recorded time; it must not step
    // back.
    now_ms_ = std::max(now_ms_, events[next_event_].t_ms);
    arrived_.clear();
    expected_.clear();
    read_ = written_ = 0;
    hangup_ms_ = -1;
    closed_ = false;
    // Stops on the following open without consuming it, so the next call starts there.
    for (++next_event_; next_event_ < events.size() && events[next_event_].kind != Kind::kOpen; ++next_event_) {
        const auto& e = events[next_event_];
        auto& to = e.kind == Kind::kWrite ? expected_ : arrived_;
        if (e.kind == Kind::kWrite || e.kind == Kind::kArrive) {
            for (const std::uint8_t b : e.bytes) to.push_back({e.t_ms, b, e.line});
        } else if (e.kind == Kind::kHangUp && hangup_ms_ < 0) {
            hangup_ms_ = e.t_ms;
        } else if (e.kind == Kind::kClose) {
            closed_ = true;
        }
    }
    return true;
}

// The deadline is fixed at the start and does not move as bytes come in. Asking for 3 bytes at 0
// when two arrived at 100 returns 2 and leaves the clock at 500.
std::size_t CapturedLine::Read(std::uint8_t* buffer, std::size_t n) {
    const std::int64_t deadline = now_ms_ + kReadTimeoutMs;
    std::size_t got = 0;
    while (got < n && read_ < arrived_.size() && arrived_[read_].t_ms <= deadline) {
        now_ms_ = std::max(now_ms_, arrived_[read_].t_ms);
        buffer[got++] = arrived_[read_++].byte;
    }
    if (got == n) return got;
    // A hang-up already in the past also ends the read, with the clock unchanged.
    if (hangup_ms_ >= 0 && hangup_ms_ <= deadline) {
        now_ms_ = std::max(now_ms_, hangup_ms_);  // a hang-up ends the read at once
    } else {
        now_ms_ = deadline;
    }
    return got;
}

// Returns n even after a mismatch, so the program carries on and the difference shows up only in
// Mismatches. The rest of that buffer is not compared.
std::size_t CapturedLine::Write(const std::uint8_t* buffer, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        if (written_ >= expected_.size()) {
            // Names the line of the next open or, in the last opening, the one after the final
            // event.
            mismatches_.push_back("the program wrote more than the tester did in the opening before line " +
                                  std::to_string(next_event_ < session_.events.size()
                                                     ? session_.events[next_event_].line
                                                     : session_.events.back().line + 1));
            return n;
        }
        const TimedByte& want = expected_[written_++];
        now_ms_ = std::max(now_ms_, want.t_ms);
        if (buffer[i] != want.byte) {
            mismatches_.push_back("line " + std::to_string(want.line) + ": the program wrote a different byte");
            return n;
        }
    }
    return n;
}
