#pragma once
// The tester's end of the simulator's line, as the program's serial port uses it:
// opened raw at 4800 baud, every read bounded to 500 ms from its start, a hang-up
// ending a read with the bytes so far. Whatever arrives while the line is open,
// also during a pause, is logged with the time it was read, so the log holds the
// bytes the line delivered and when.

#include "tools/ecu_sim/kline_frame.h"
#include "tools/session_recorder/session_log.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace sessionrec {

using Clock = std::chrono::steady_clock;

class TesterLine : public ecusim::ByteSource {
public:
    static constexpr std::chrono::milliseconds kReadTimeout{500};

    explicit TesterLine(SessionLog& log) : log_(log) {}
    ~TesterLine();
    TesterLine(const TesterLine&) = delete;
    TesterLine& operator=(const TesterLine&) = delete;

    // False while nothing can be opened under the name (the adapter is unplugged).
    bool Open(const std::string& path);
    // Closes the line; what arrived and was not read is lost with it.
    void Close();
    bool IsOpen() const { return fd_ >= 0; }

    bool Write(const std::vector<std::uint8_t>& bytes);
    std::size_t Read(std::uint8_t* buffer, std::size_t n) override;
    // Lets the time pass, logging what arrives meanwhile.
    void Pause(std::chrono::milliseconds how_long);
    // Logs the end of the capture.
    void End();

private:
    std::int64_t Ms() const;
    // Takes in what arrives until the deadline or until `want` bytes are waiting.
    void Collect(Clock::time_point deadline, std::size_t want);

    SessionLog& log_;
    const Clock::time_point start_ = Clock::now();
    int fd_ = -1;
    bool hung_up_ = false;
    std::deque<std::uint8_t> waiting_;
};

}  // namespace sessionrec
