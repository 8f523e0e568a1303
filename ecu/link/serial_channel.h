#pragma once
// Subsystem: the serial port.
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
// the next field.
//
// An exchange (the bytes written after a read, and all that comes back until the
// next write) is the same one poll after another. So the channel keeps what the
// last exchange of the same request size brought: how many bytes came back, and
// how long after its first write the last of them came. The first read of the next
// such exchange that finds bytes missing sleeps until then and takes all that has
// come; echo and answer are then one wake-up, and at most the last byte is waited
// for as such. Where that wait had to wait, it gives the time of the last byte
// exactly; where everything was there already several times in a row, the time
// kept is brought a little earlier, so an answer that comes sooner is followed. A changed exchange
// (another request size, a line fault) only makes that one read sleep less or
// more, within its time-out.
//
// None of this changes what a read returns or when its time-out ends it.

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
    // Counts bytes come from the port in the exchange, and when the last came.
    void Received(std::size_t count, bool waited);

    // When the last byte written so far will have passed the line.
    std::chrono::steady_clock::time_point line_free_at_{};

    // The exchange under way: when its first byte was written, how many were
    // written and have come back, and when the last came (after its first write).
    bool writing_ = false;
    std::chrono::steady_clock::time_point exchange_start_{};
    std::size_t exchange_written_ = 0;
    std::size_t exchange_received_ = 0;
    std::chrono::steady_clock::duration last_came_after_{};
    bool last_was_waited_for_ = false;
    // What the last whole exchange brought; no bytes: nothing kept.
    std::size_t kept_written_ = 0;
    std::size_t kept_received_ = 0;
    std::chrono::steady_clock::duration kept_last_after_{};
    // Exchanges in a row whose bytes were all there when first looked for.
    int there_already_ = 0;
};
