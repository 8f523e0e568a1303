/*
 * Collects up to n request bytes under one deadline and charges each batch to the line, by echoing
 * it or by occupying the line. A hang-up is remembered, so later reads return 0 at once.
 */
#include "tools/ecu_sim/adapter_channel.h"

#include "tools/ecu_sim/stop_signal.h"

#include <cerrno>
#include <poll.h>
#include <unistd.h>

namespace ecusim {

AdapterChannel::AdapterChannel(LineDevice& device, PacedLine& line, bool echo,
                               std::chrono::milliseconds read_timeout)
    : device_(device), line_(line), echo_(echo), read_timeout_(read_timeout) {}

std::size_t AdapterChannel::Read(std::uint8_t* buffer, std::size_t n) {
    const auto deadline = SimClock::now() + read_timeout_;
    std::size_t got = 0;
    while (got < n && !hung_up_ && !StopRequested()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SimClock::now());
        if (left.count() < 0) break;
        pollfd p{device_.Fd(), POLLIN, 0};
        // Truncation makes 0.4 ms left into 0; the added 1 keeps poll from giving up before the
        // deadline.
        const int rc = poll(&p, 1, static_cast<int>(left.count()) + 1);
        if (rc < 0 && errno == EINTR) continue;
        if (rc <= 0) break;
        // Tested ahead of POLLHUP, so bytes still queued when the client leaves are read first.
        if (p.revents & POLLIN) {
            const ssize_t k = ::read(device_.Fd(), buffer + got, n - got);
            if (k > 0) {
                const auto count = static_cast<std::size_t>(k);
                if (echo_) {
                    // A failed echo during a stop is not a hang-up; the bytes count as received
                    // either way.
                    if (!line_.Send(device_.Fd(), buffer + got, count)) hung_up_ = !StopRequested();
                } else {
                    line_.Occupy(count);
                }
                got += count;
                continue;
            }
            if (k < 0 && (errno == EAGAIN || errno == EINTR)) continue;
            hung_up_ = true;  // read 0 or EIO: the other side is gone
        } else if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) {
            hung_up_ = true;
        }
    }
    return got;
}

}  // namespace ecusim
