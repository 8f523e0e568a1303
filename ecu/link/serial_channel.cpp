#include "ecu/link/serial_channel.h"

#include "ecu/link/serial_port.h"
#include "platform/serial_device.h"

#include <algorithm>
#include <cstring>
#include <thread>

using clock_type = std::chrono::steady_clock;

std::size_t SerialChannel::TakeAhead(std::uint8_t* buffer, std::size_t n) {
    const std::size_t take = std::min(n, ahead_end_ - ahead_begin_);
    if (take > 0) std::memcpy(buffer, ahead_.data() + ahead_begin_, take);
    ahead_begin_ += take;
    return take;
}

namespace {

// How much earlier the time of an exchange's last byte is taken, every
// kStepEvery exchanges in a row whose bytes were all there already: a quarter of a
// byte. Each step that goes too far costs the next exchange one wake-up more, and
// the answers' own jitter makes some steps go too far, so the steps are rare: with
// one every eighth exchange, some one exchange in ten has that wake-up more (one in
// three with a step every second exchange), at no cost to the poll rate seen.
constexpr auto kKeptTimeStep = platform::kSerialByteTime / 4;
constexpr int kStepEvery = 8;
// An exchange whose last byte came later than this after its first write is not
// kept: its time was that of a fault, not of the line.
constexpr auto kLongestKeptExchange = std::chrono::milliseconds(250);

}  // namespace

void SerialChannel::Received(std::size_t count, bool waited) {
    if (count == 0) return;
    writing_ = false;
    exchange_received_ += count;
    last_came_after_ = clock_type::now() - exchange_start_;
    last_was_waited_for_ = waited;
}

std::size_t SerialChannel::ReadPort(std::uint8_t* buffer, std::size_t n, std::size_t capacity,
                                    clock_type::time_point deadline, std::size_t lookahead) {
    std::size_t got = 0;
    bool slept = false;
    while (got < n) {
        platform::SerialRead r;
        if (n - got > 1 && !slept) {
            // A look without waiting: when nothing is there yet, sleep until the
            // missing bytes can all have come.
            r = platform::ReadSerial(port_, buffer + got, 1, capacity - got, clock_type::time_point{});
            Received(r.count, false);
            if (r.count == 0 && !r.hung_up) {
                const auto bytes = static_cast<long>(n - got + lookahead);
                std::this_thread::sleep_until(std::min(clock_type::now() + platform::kSerialByteTime * bytes, deadline));
                slept = true;
                continue;
            }
        } else {
            // A look first, so that only bytes that were not there yet count as
            // waited for (the time of a call is no measure: under load or an
            // emulated port, a call that finds its bytes can take long).
            r = platform::ReadSerial(port_, buffer + got, 1, capacity - got, clock_type::time_point{});
            Received(r.count, false);
            if (r.count == 0 && !r.hung_up) {
                r = platform::ReadSerial(port_, buffer + got, 1, capacity - got, deadline);
                Received(r.count, true);
            }
            if (r.count == 0) break;  // the deadline
        }
        got += r.count;
        if (r.hung_up) break;
        slept = false;
    }
    return got;
}

std::size_t SerialChannel::Read(std::uint8_t* buffer, std::size_t n) {
    std::size_t got = TakeAhead(buffer, n);
    if (got == n) return n;

    const auto now = clock_type::now();
    const auto deadline = now + kPortReadTimeout;
    if (kept_received_ > 0 && exchange_written_ == kept_written_ && exchange_received_ < kept_received_) {
        // The exchange as the last one went: its last byte is due then.
        const auto due = exchange_start_ + kept_last_after_;
        if (due > now) std::this_thread::sleep_until(std::min(due, deadline));
    } else {
        // The adapter hands a byte back a little after it has passed the line: one
        // byte's time more lets the whole echo be there.
        const auto echoed = line_free_at_ + platform::kSerialByteTime;
        if (echoed > now) std::this_thread::sleep_until(std::min(echoed, deadline));
    }

    // Whatever is left over is asked for directly, so a read longer than the room
    // ahead is still one read.
    const std::size_t want = n - got;
    if (want >= ahead_.size()) return got + ReadPort(buffer + got, want, want, deadline, 0);
    // A packet's field of several bytes (header, payload) is always followed by
    // at least its checksum, read alone: waiting one byte longer for such a field
    // brings the next byte along and spares its read a wake-up.
    const std::size_t lookahead = want > 1 ? 1 : 0;
    ahead_begin_ = 0;
    ahead_end_ = ReadPort(ahead_.data(), want, ahead_.size(), deadline, lookahead);
    return got + TakeAhead(buffer + got, want);
}

std::size_t SerialChannel::Write(const std::uint8_t* buffer, std::size_t n) {
    if (!writing_) {
        // A new exchange: the one before is kept when it was of the same request
        // and not drawn out by a fault. Its last byte waited for gives its time; one
        // that was there already, a time a little earlier.
        const bool same = exchange_written_ == kept_written_ && kept_received_ > 0;
        auto last = last_came_after_;
        if (last_was_waited_for_) {
            there_already_ = 0;
        } else if (same) {
            last = std::min(last, kept_last_after_);
            if (++there_already_ % kStepEvery == 0) last -= kKeptTimeStep;
        }
        if (exchange_received_ > 0 && last_came_after_ <= kLongestKeptExchange) {
            kept_written_ = exchange_written_;
            kept_received_ = exchange_received_;
            kept_last_after_ = last;
        } else {
            kept_received_ = 0;
        }
        writing_ = true;
        exchange_start_ = clock_type::now();
        exchange_written_ = 0;
        exchange_received_ = 0;
        last_was_waited_for_ = false;
    }
    const std::size_t put = platform::WriteSerial(port_, buffer, n, kPortWriteTimeout);
    exchange_written_ += put;
    const auto now = clock_type::now();
    line_free_at_ = std::max(line_free_at_, now) + platform::kSerialByteTime * static_cast<long>(put);
    return put;
}

void SerialChannel::Flush() {
    if (port_ != 0 && port_ != kInvalidPort) platform::FlushSerial(port_);
}
