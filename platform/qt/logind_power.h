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
// The first lock is asked for at start and waited for (bounded). A refused lock
// does not switch power handling off: the adapter listens all the same (a suspend
// then still runs the query-suspend steps, only logind does not wait for them) and
// asks again on a timer while it holds none, and after each resume. Those later
// requests never wait: they are asynchronous calls whose answer the event loop
// delivers, one at a time.
//
// No system bus, or no logind on it: the adapter stays inactive and the program runs
// without power handling. Main thread only.

#include "platform/power.h"

#include <QDBusConnection>
#include <QObject>
#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>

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

    // Connects to the system bus ($DBUS_SYSTEM_BUS_ADDRESS, else the standard socket),
    // asks for the first lock and listens for PrepareForSleep.
    explicit LogindPower(PowerEntry entry, QObject* parent = nullptr,
                         std::chrono::milliseconds retry_interval = kDefaultRetryInterval);
    ~LogindPower() override;
    LogindPower(const LogindPower&) = delete;
    LogindPower& operator=(const LogindPower&) = delete;

    // Listening for PrepareForSleep (with or without a lock).
    bool Active() const { return active_; }
    bool HoldsLock() const { return lock_fd_ >= 0; }

private slots:
    void OnPrepareForSleep(bool start);

private:
    QDBusMessage InhibitCall() const;
    // Keeps the descriptor of a successful Inhibit reply; false for any other reply.
    bool KeepLock(const QDBusMessage& reply);
    void ReleaseLock();
    // Starts an asynchronous request unless a lock is held or one is under way.
    void AskForLock();
    void OnLockReply(QDBusPendingCallWatcher* watcher);

    PowerEntry entry_;
    QString connection_name_;
    QDBusConnection bus_;
    QTimer* retry_ = nullptr;
    QDBusPendingCallWatcher* pending_ = nullptr;
    int lock_fd_ = -1;
    bool active_ = false;
    bool suspending_ = false;  // between PrepareForSleep(true) and (false)
};

}  // namespace platform
