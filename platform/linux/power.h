// Subsystem: the program entry.
// Suspend and resume through systemd-logind on the system bus, the Linux side of
// platform/power.h (PowerNotifications holds one of these).
//
// The adapter listens for PrepareForSleep and holds a "delay" inhibitor lock for
// "sleep": logind then announces a suspend with PrepareForSleep(true) and waits (up
// to its InhibitDelayMaxSec, 5 s by default) until every holder has let its lock go.
// On that signal the window's power entry gets the query-suspend notification
// (message 536, wParam 0) on the main thread, which stops the link and saves the
// totals, and then the lock descriptor is closed: the only copy kept, since every
// copy left open would make logind wait the full limit. On PrepareForSleep(false)
// the entry gets the resume notification (wParam 7) and a new lock is asked for,
// for the next suspend.
//
// The system bus is never waited for on the main thread: a bus daemon that has
// stopped (a hung boot) accepts the connection and then answers nothing, and the
// program must poll from its first tick and end on a signal whatever that bus does.
// So everything on the bus happens on a thread of the adapter's own: it connects
// (the authentication and the greeting within a bound), subscribes to
// PrepareForSleep and then serves the connection. A bus that cannot be reached, or
// does not answer, is tried again after a wait that grows from 1 s to 60 s; a bus
// that is lost later is joined again the same way.
//
// Once joined, the lock is asked for at once, and again after the retry interval
// while logind does not grant it (also while nobody owns logind's name: logind may
// come later). One request at a time, never waited for: the thread serves the
// signals while it is open. A refused lock does not switch power handling off: the
// adapter listens all the same (a suspend then still runs the query-suspend steps,
// only logind does not wait for them), and asks again after each resume.
//
// The notifications are posted to the main thread; the thread never waits for it.
// An error the entry raises is raised again from the main thread's event loop
// (platform/linux/main_thread_post.h), where the error display shows it; the lock
// goes all the same. When the adapter goes, a held lock is let go at once and the
// thread is left to end by itself (it may be inside a bounded attempt to connect),
// with nothing of the adapter's to touch: a notification not yet delivered is dropped.
//
// Created, used and destroyed on the main thread.

#pragma once

#include "platform/power.h"

#include <chrono>
#include <memory>

namespace platform {

class LogindPower {
public:
    // How long the adapter waits, holding no lock, before it asks again.
    static constexpr std::chrono::milliseconds kDefaultRetryInterval{10000};
    // The first wait before the bus is tried again, and the longest.
    static constexpr std::chrono::milliseconds kFirstJoinWait{1000};
    static constexpr std::chrono::milliseconds kMaxJoinWait{60000};

    // Starts joining the system bus ($DBUS_SYSTEM_BUS_ADDRESS, read now, else the
    // standard socket) and returns at once.
    explicit LogindPower(PowerEntry entry, std::chrono::milliseconds retry_interval = kDefaultRetryInterval);
    ~LogindPower();
    LogindPower(const LogindPower&) = delete;
    LogindPower& operator=(const LogindPower&) = delete;

    // On the bus, listening for PrepareForSleep, and logind has answered (with or
    // without a lock).
    bool Active() const;
    bool HoldsLock() const;
    // On the bus and listening, whether or not logind is there.
    bool Joined() const;

    // What the adapter, its thread and its posted notifications share.
    struct Shared;

private:
    std::shared_ptr<Shared> shared_;
};

}  // namespace platform
