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
            if (r.count == 0 && !r.hung_up) {
                const auto bytes = static_cast<long>(n - got + lookahead);
                std::this_thread::sleep_until(std::min(clock_type::now() + platform::kSerialByteTime * bytes, deadline));
                slept = true;
                continue;
            }
        } else {
            r = platform::ReadSerial(port_, buffer + got, 1, capacity - got, deadline);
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
    // The adapter hands a byte back a little after it has passed the line: one
    // byte's time more lets the whole echo be there.
    const auto echoed = line_free_at_ + platform::kSerialByteTime;
    if (echoed > now) std::this_thread::sleep_until(std::min(echoed, deadline));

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
    const std::size_t put = platform::WriteSerial(port_, buffer, n, kPortWriteTimeout);
    const auto now = clock_type::now();
    line_free_at_ = std::max(line_free_at_, now) + platform::kSerialByteTime * static_cast<long>(put);
    return put;
}

void SerialChannel::Flush() {
    if (port_ != 0 && port_ != kInvalidPort) platform::FlushSerial(port_);
}
