#pragma once
// The system's power notifications as the main window receives them: the power
// broadcast message and its two events, with the values the window's message
// entry has always taken. Each system's power adapter translates its own
// notifications into these.

#include <cstdint>

namespace platform {

inline constexpr unsigned kWmPowerBroadcast = 536;
inline constexpr std::uintptr_t kPbtApmQuerySuspend = 0;
inline constexpr std::uintptr_t kPbtApmResumeSuspend = 7;

}  // namespace platform
