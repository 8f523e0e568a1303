#pragma once
// The millisecond tick: the system's monotonic clock (CLOCK_MONOTONIC on POSIX) in
// milliseconds, truncated to 32 bits, so it wraps after about 49.7 days exactly as
// the samples' interval arithmetic expects.
// Safe from any thread.

#include <cstdint>

namespace platform {
std::uint32_t GetTickCount();
}  // namespace platform
