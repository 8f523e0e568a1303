#pragma once
// The packets' byte channel over the serial port: each read and write is bounded
// by the port's time-outs and judged by its count alone.
//
// Three things spare the reader a wake-up per byte. A read takes what else has
// arrived along with the bytes it asked for and hands it to the next reads, as
// the port's own input queue would. While bytes written are still going out (the
// adapter hands each back as it passes the line), a read first waits until they
// are all through: the echo of a request is then one wake-up, not one per byte.
// And a read of several bytes waits one byte longer, for the first byte of the
// next field. None of them changes what a read returns or when its time-out
// ends it; an exchange of request, echo and answer wakes the reader about four
// times instead of a dozen.

#include "ecu/ecu_packet.h"

#include <array>
#include <chrono>

class SerialChannel : public ByteChannel {
public:
    explicit SerialChannel(int port) : port_(port) {}
    std::size_t Read(std::uint8_t* buffer, std::size_t n) override;
    std::size_t Write(const std::uint8_t* buffer, std::size_t n) override;

private:
    // Hands out bytes read ahead, up to n; returns how many.
    std::size_t TakeAhead(std::uint8_t* buffer, std::size_t n);

    int port_;
    // Room for an exchange's echo and answer together.
    std::array<std::uint8_t, 64> ahead_{};
    std::size_t ahead_begin_ = 0;
    std::size_t ahead_end_ = 0;
    // When the last byte written so far will have passed the line.
    std::chrono::steady_clock::time_point line_free_at_{};
};
