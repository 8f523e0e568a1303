#pragma once
// Subsystem: the system layer.
// The millisecond tick: the system's monotonic clock (CLOCK_MONOTONIC on POSIX) in
// milliseconds, truncated to 32 bits, so it wraps after about 49.7 days exactly as
// the samples' interval arithmetic expects.
// Safe from any thread.

#include <chrono>
#include <cstdint>

namespace platform {
std::uint32_t GetTickCount();
// Gives up the calling thread for at least `pause`, as close to it as the system's
// timer allows.
void Sleep(std::chrono::milliseconds pause);
// Gives up the calling thread until at least `until`, as close to it as the
// system's timer allows; returns at once when it has passed.
void SleepUntil(std::chrono::steady_clock::time_point until);
}  // namespace platform
