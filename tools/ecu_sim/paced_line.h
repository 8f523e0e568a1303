#pragma once
// The K-line's timing. A byte occupies the line for 10 bit times (start, 8 data,
// stop), 1/480 s at 4800 baud, and is handed to the client when it has fully
// arrived. Deadlines are absolute times on the monotonic clock: within a burst
// byte k is due at start + (k + 1) byte times, so a late wake-up never stretches
// the rest of the burst and per-byte sleeps cannot add up to a drift.

#include "tools/ecu_sim/sim_clock.h"

#include <cstddef>
#include <cstdint>

namespace ecusim {

class PacedLine {
public:
    explicit PacedLine(int baud);

    // When the last byte put on the line has fully passed.
    SimClock::time_point FreeAt() const { return free_at_; }

    // Writes the bytes to fd one at a time, each at the moment it would have
    // arrived over the line. False when the device refused them (the client is
    // gone) or a stop was requested; the bytes up to then were sent.
    bool Send(int fd, const std::uint8_t* bytes, std::size_t n);
    // Lets n bytes pass at the line rate with nobody to hear them: the time goes by as
    // for Send, nothing is written. False when a stop was requested.
    bool Pass(std::size_t n);
    // Accounts for n bytes another party puts on the line (the client's request
    // when nothing echoes it): the line is busy for their time.
    void Occupy(std::size_t n);

private:
    // Where the next burst starts: right after the line's previous byte if the line
    // is still busy or has only just fallen idle, otherwise now.
    SimClock::time_point BurstStart() const;

    SimClock::duration byte_time_;
    SimClock::time_point free_at_{};
};

}  // namespace ecusim
