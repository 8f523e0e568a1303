#pragma once
// The simulator's one clock: CLOCK_MONOTONIC (std::chrono::steady_clock), and an
// absolute sleep on it that a stop request cuts short.

#include <chrono>
#include <cstdint>

namespace ecusim {

using SimClock = std::chrono::steady_clock;

// Sleeps until the deadline. Returns false when a stop was requested meanwhile.
bool SleepUntil(SimClock::time_point deadline);

inline std::int64_t MsBetween(SimClock::time_point from, SimClock::time_point to) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(to - from).count();
}

}  // namespace ecusim
