#pragma once
// Suspend and resume through systemd-logind on the system bus.
//
// The adapter listens for PrepareForSleep and holds a "delay" inhibitor lock for
// "sleep": logind then announces a suspend with PrepareForSleep(true) and waits (up
// to its InhibitDelayMaxSec, 5 s by default) until every holder has let its lock go.
// On that signal the adapter calls the window's power entry with the query-suspend
// notification (message 536, wParam 0), which stops the link and saves the totals,
// and then closes its lock descriptor: the only copy it keeps, since every copy left
// open would make logind wait the full limit. On PrepareForSleep(false) it calls the
// entry with the resume notification (wParam 7) and asks for a new lock for the next
// suspend.
//
// The system bus is never waited for on the calling thread: a bus daemon that has
// stopped (a hung boot) accepts the connection and then answers nothing, and the
// program must poll from its first tick and end on a signal whatever that bus does.
// So the connection is made on a thread of its own, which first checks, within a
// bound, that the bus daemon answers at all, then connects and subscribes to
// PrepareForSleep; the adapter joins in on the main thread once that is done. A bus
// that cannot be reached, or does not answer, is tried again after a wait that grows
// from 1 s to 60 s. A thread still waiting when the adapter goes is left to end by
// itself and then lets its connection go.
//
// Once joined, the lock is asked for at once, and again on a timer while logind does
// not grant it (also while nobody owns logind's name: logind may come later). These
// requests never wait: they are asynchronous calls whose answer the event loop
// delivers, one at a time. A refused lock does not switch power handling off: the
// adapter listens all the same (a suspend then still runs the query-suspend steps,
// only logind does not wait for them), and asks again after each resume.
//
// Main thread only, but for the connecting thread, which touches nothing of the
// adapter's own.

#include "platform/power.h"

#include <QDBusConnection>
#include <QObject>
#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

class QDBusMessage;
class QDBusPendingCallWatcher;
class QTimer;

namespace platform {

class LogindPower : public QObject {
    Q_OBJECT
public:
    using PowerEntry = platform::PowerEntry;

    // How long the adapter waits, holding no lock, before it asks again.
    static constexpr std::chrono::milliseconds kDefaultRetryInterval{10000};

    // Starts joining the system bus ($DBUS_SYSTEM_BUS_ADDRESS, else the standard
    // socket) and returns at once.
    explicit LogindPower(PowerEntry entry, QObject* parent = nullptr,
                         std::chrono::milliseconds retry_interval = kDefaultRetryInterval);
    ~LogindPower() override;
    LogindPower(const LogindPower&) = delete;
    LogindPower& operator=(const LogindPower&) = delete;

    // On the bus, listening for PrepareForSleep, and logind has answered (with or
    // without a lock).
    bool Active() const { return joined_ && logind_seen_; }
    bool HoldsLock() const { return lock_fd_ >= 0; }
    // On the bus and listening, whether or not logind is there.
    bool Joined() const { return joined_; }

    // The first wait before the bus is tried again, and the longest.
    static constexpr std::chrono::milliseconds kFirstJoinWait{1000};
    static constexpr std::chrono::milliseconds kMaxJoinWait{60000};

    // One attempt to join the bus, shared with the connecting thread.
    struct Join;

private slots:
    void OnPrepareForSleep(bool start);

private:
    // Starts the connecting thread for one attempt.
    void StartJoin();
    // On the main thread, when an attempt is over.
    void OnJoinDone(bool connected);

    QDBusMessage InhibitCall() const;
    // Keeps the descriptor of a successful Inhibit reply; false for any other reply.
    bool KeepLock(const QDBusMessage& reply);
    void ReleaseLock();
    // Starts an asynchronous request unless a lock is held or one is under way.
    void AskForLock();
    void OnLockReply(QDBusPendingCallWatcher* watcher);

    PowerEntry entry_;
    QString connection_name_;  // of the joined connection; empty before
    QDBusConnection bus_;
    std::shared_ptr<Join> join_;  // the attempt under way, if any
    QTimer* join_retry_ = nullptr;
    std::chrono::milliseconds join_wait_ = kFirstJoinWait;
    QTimer* retry_ = nullptr;
    QDBusPendingCallWatcher* pending_ = nullptr;
    int lock_fd_ = -1;
    bool joined_ = false;
    bool logind_seen_ = false;  // logind answered a request, or sent PrepareForSleep
    bool suspending_ = false;   // between PrepareForSleep(true) and (false)
};

}  // namespace platform
