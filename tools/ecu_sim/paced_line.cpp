/*
 * Spaces bytes out at the line rate, whether they are written, passed unheard or only accounted
 * for. Send, Pass and Occupy all start where BurstStart says and move the same mark, free_at_, so
 * mixed calls queue one behind the other on one line.
 */
#include "tools/ecu_sim/paced_line.h"

#include <algorithm>
#include <cerrno>
#include <poll.h>
#include <unistd.h>

namespace ecusim {
namespace {

// A full output queue (no client reading) is waited on this long before the byte is given up.
constexpr int kWriteWaitMs = 500;

bool WriteOne(int fd, std::uint8_t byte) {
    for (;;) {
        const ssize_t n = ::write(fd, &byte, 1);
        if (n == 1) return true;
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd p{fd, POLLOUT, 0};
            if (poll(&p, 1, kWriteWaitMs) == 1 && (p.revents & POLLOUT)) continue;
        }
        return false;
    }
}

}  // namespace

PacedLine::PacedLine(int baud)
    : byte_time_(std::chrono::duration_cast<SimClock::duration>(
          std::chrono::duration<double>(10.0 / std::max(baud, 1)))) {}

SimClock::time_point PacedLine::BurstStart() const {
    const auto now = SimClock::now();
    // At 4800 baud a byte time is about 2.08 ms: a call 1 ms after free_at_ carries on from
    // free_at_, one 5 ms after it starts from now.
    return now <= free_at_ + byte_time_ ? free_at_ : now;
}

bool PacedLine::Send(int fd, const std::uint8_t* bytes, std::size_t n) {
    auto due = BurstStart();
    for (std::size_t i = 0; i < n; ++i) {
        due += byte_time_;
        if (!SleepUntil(due)) return false;
        if (!WriteOne(fd, bytes[i])) return false;
        // Moved only once the byte is out, so after a failure it still marks the last byte sent.
        free_at_ = due;
    }
    return true;
}

bool PacedLine::Pass(std::size_t n) {
    auto due = BurstStart();
    for (std::size_t i = 0; i < n; ++i) {
        due += byte_time_;
        if (!SleepUntil(due)) return false;
        free_at_ = due;
    }
    return true;
}

void PacedLine::Occupy(std::size_t n) {
    // Does not sleep; the next Send or Pass waits behind these bytes.
    free_at_ = BurstStart() + byte_time_ * static_cast<SimClock::rep>(n);
}

}  // namespace ecusim
