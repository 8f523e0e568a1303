#pragma once
// The packets' byte channel over the serial port: each read and write is bounded
// by the port's time-outs and judged by its count alone.
//
// The line brings one byte every 2 ms, and the device's read returns as soon as
// bytes are there; woken for each, the reader would wake a dozen times per
// exchange. So the channel decides when to look. A read takes what else has
// arrived along with the bytes it asked for and hands it to the next reads, as
// the port's own input queue would. While bytes written are still going out (the
// adapter hands each back as it passes the line), a read first waits until they
// are all through: the echo of a request is then one wake-up, not one per byte.
// A read that finds several bytes missing and none there sleeps for the time
// they take and then takes them whole; only a last missing byte is waited for as
// such. And a read of several bytes sleeps one byte longer, for the first byte of
// the next field. None of this changes what a read returns or when its time-out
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
    // Waits until the bytes written have gone out; nothing without a port.
    void Flush() override;

private:
    // Hands out bytes read ahead, up to n; returns how many.
    std::size_t TakeAhead(std::uint8_t* buffer, std::size_t n);
    // Reads at least n bytes and what else is there, up to capacity, by the
    // deadline; where bytes are missing and none are there it sleeps for their
    // time on the line and `lookahead` bytes' more.
    std::size_t ReadPort(std::uint8_t* buffer, std::size_t n, std::size_t capacity,
                         std::chrono::steady_clock::time_point deadline, std::size_t lookahead);

    int port_;
    // Room for an exchange's echo and answer together.
    std::array<std::uint8_t, 64> ahead_{};
    std::size_t ahead_begin_ = 0;
    std::size_t ahead_end_ = 0;
    // When the last byte written so far will have passed the line.
    std::chrono::steady_clock::time_point line_free_at_{};
};
