#pragma once
// Subsystem: the program entry.
// The system's power notifications as the main window receives them: the power
// broadcast message and its two events, with the values the window's message
// entry has always taken. Each system's power source translates its own
// notifications into these (on Linux systemd-logind, platform/linux/power.h).

#include <cstdint>
#include <functional>
#include <memory>

namespace platform {

inline constexpr unsigned kWmPowerBroadcast = 536;
inline constexpr std::uintptr_t kPbtApmQuerySuspend = 0;
inline constexpr std::uintptr_t kPbtApmResumeSuspend = 7;

// The window's entry for a notification; its result is the window's answer.
using PowerEntry = std::function<long(unsigned message, std::uintptr_t wparam)>;

// The system's notifications, for the life of the object: before a suspend the
// entry gets the query-suspend event and the system waits (within its own limit)
// until the entry has returned; after the resume it gets the resume event. On the
// main thread, from the event loop; created and destroyed there too. Where the
// system offers no notifications the object stays inactive and the program runs
// without power handling. On Linux the notifications come through the main-thread
// dispatcher (platform/main_thread.h), as the termination requests do.
class PowerNotifications {
public:
    explicit PowerNotifications(PowerEntry entry);
    ~PowerNotifications();
    PowerNotifications(const PowerNotifications&) = delete;
    PowerNotifications& operator=(const PowerNotifications&) = delete;

    // The system's notifications are being listened to.
    bool Active() const;

private:
    struct Source;
    std::unique_ptr<Source> source_;
};

}  // namespace platform
