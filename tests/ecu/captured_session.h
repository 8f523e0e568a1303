#pragma once
// A captured session (tests/data/*.session, made by ecu-session-record) read back,
// and its line played to the program as a ByteChannel.
//
// The file is a header of "# key: value" lines (session, shows, made, simulator,
// expected, one "sample: rpm speed_kmh inj_ms" per answered read, "total:" and
// "traffic:" as km, injector ms x revolutions and h, "tolerance:" in percent of a
// total and "clock slack:" in ms of driving at the highest rates per opening),
// then what the tester's end of the line saw, one event a line, times in whole
// ms on the tester's clock:
//
//     open T | > T bytes | < T bytes | hangup T | close T | end T
//
// ">" bytes the tester wrote, "<" bytes that had arrived by T (hexadecimal).
//
// Playing it back. Each opening of the line is played on its own: the program
// opens it, writes, reads, and either fails an exchange (the tester closed the
// line there) or runs to the end of the capture. The playback keeps a clock of
// its own: a write happens no earlier than the tester's; a read that starts at t
// gets the bytes that had arrived by t + 500 ms (the port's time-out), ends at
// once on a hang-up, and leaves the clock at its last byte, or at the time-out if
// it came back short. What the program writes is checked against what the tester
// wrote, byte for byte.

#include "ecu/ecu_packet.h"

#include <cstdint>
#include <string>
#include <vector>

struct CapturedTotals {
    double trip_km = 0, inj = 0, time_h = 0;
};

struct CapturedSession {
    enum class Kind { kOpen, kWrite, kArrive, kHangUp, kClose, kEnd };
    struct Event {
        Kind kind;
        std::int64_t t_ms = 0;
        std::vector<std::uint8_t> bytes;
        int line = 0;  // in the file
    };

    std::string path;
    std::string title, shows;
    std::vector<EngineReading> samples;
    CapturedTotals total, traffic;
    double tolerance_percent = 0;
    double clock_slack_ms = 0;
    std::vector<Event> events;
};

// False with a message naming the file and line on error.
bool LoadCapturedSession(const std::string& path, CapturedSession& session, std::string& error);
// The same from the text of a capture; `path` names it in messages.
bool ParseCapturedSession(const std::string& text, const std::string& path, CapturedSession& session,
                          std::string& error);

class CapturedLine : public ByteChannel {
public:
    static constexpr std::int64_t kReadTimeoutMs = 500;

    explicit CapturedLine(const CapturedSession& session) : session_(session) {}

    // Moves on to the next opening of the line; false when there is none left.
    bool Open();
    // True while the tester wrote more in this opening than the program has.
    bool TesterWroteMore() const { return written_ < expected_.size(); }
    // True when the tester ended this opening by closing the line after a failure.
    bool TesterClosed() const { return closed_; }
    // The playback's clock, as a reader's millisecond tick (never 0).
    std::uint32_t Tick() const { return static_cast<std::uint32_t>(1000 + now_ms_); }
    // What the program did that the tester did not, with the file's line.
    const std::vector<std::string>& Mismatches() const { return mismatches_; }

    std::size_t Read(std::uint8_t* buffer, std::size_t n) override;
    std::size_t Write(const std::uint8_t* buffer, std::size_t n) override;

private:
    struct TimedByte {
        std::int64_t t_ms;
        std::uint8_t byte;
        int line;
    };

    const CapturedSession& session_;
    std::size_t next_event_ = 0;
    std::vector<TimedByte> arrived_, expected_;
    std::size_t read_ = 0, written_ = 0;
    std::int64_t hangup_ms_ = -1;
    bool closed_ = false;
    std::int64_t now_ms_ = 0;
    std::vector<std::string> mismatches_;
};
