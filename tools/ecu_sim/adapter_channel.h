#pragma once
// The adapter's end of the line as a ByteSource, so the simulator reads requests
// with ReadFrame as a receiver on the line would. Every byte read from the client
// goes straight back as the adapter's echo, paced like everything on the line;
// with the echo off the request still occupies the line for its time.

#include "tools/ecu_sim/kline_frame.h"
#include "tools/ecu_sim/line_device.h"
#include "tools/ecu_sim/paced_line.h"

#include <chrono>

namespace ecusim {

class AdapterChannel : public ByteSource {
public:
    AdapterChannel(LineDevice& device, PacedLine& line, bool echo, std::chrono::milliseconds read_timeout);

    // Returns once n bytes arrived, the time-out passed, the client hung up or a
    // stop was requested.
    std::size_t Read(std::uint8_t* buffer, std::size_t n) override;

private:
    LineDevice& device_;
    PacedLine& line_;
    bool echo_;
    std::chrono::milliseconds read_timeout_;
    bool hung_up_ = false;
};

}  // namespace ecusim
