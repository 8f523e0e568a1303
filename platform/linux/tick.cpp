/*
 * Millisecond tick count and sleeps, unaffected by wall-clock changes.
 */
#include "platform/tick.h"

#include <ctime>
#include <thread>

namespace platform {
std::uint32_t GetTickCount() {
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    const std::uint64_t ms = static_cast<std::uint64_t>(ts.tv_sec) * 1000u + static_cast<std::uint64_t>(ts.tv_nsec) / 1000000u;
    // Wraps to 0 after 4294967295 ms, about 49.7 days, so compare ticks by unsigned subtraction.
    return static_cast<std::uint32_t>(ms);
}

void Sleep(std::chrono::milliseconds pause) { std::this_thread::sleep_for(pause); }

void SleepUntil(std::chrono::steady_clock::time_point until) { std::this_thread::sleep_until(until); }
}  // namespace platform
