#include "platform/tick.h"

#include <windows.h>

namespace platform {

// The system's own count since start-up: 32 bits of milliseconds that wrap after
// about 49.7 days, as the samples' interval arithmetic expects.
std::uint32_t GetTickCount() { return ::GetTickCount(); }

}  // namespace platform
