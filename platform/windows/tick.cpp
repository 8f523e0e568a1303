#include "platform/tick.h"

#include <windows.h>
#include <timeapi.h>

namespace platform {

// The system's own count since start-up: 32 bits of milliseconds that wrap after
// about 49.7 days, as the samples' interval arithmetic expects.
std::uint32_t GetTickCount() { return ::GetTickCount(); }

// Windows wakes a sleeping thread on its timer's tick, 15.6 ms apart unless a
// program asks for a finer one: the reader's 50 ms pause would last 62.5 ms and
// cost a fifth of the polls. The finer timer is asked for only while sleeping.
void Sleep(std::chrono::milliseconds pause) {
    const bool fine = ::timeBeginPeriod(1) == TIMERR_NOERROR;
    ::Sleep(static_cast<DWORD>(pause.count()));
    if (fine) ::timeEndPeriod(1);
}

void SleepUntil(std::chrono::steady_clock::time_point until) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    if (left.count() > 0) Sleep(left);
}

}  // namespace platform
