#pragma once
// Suspend and resume through systemd-logind on the system bus.
//
// At start the adapter takes a "delay" inhibitor lock for "sleep": logind then
// announces a suspend with PrepareForSleep(true) and waits (up to its
// InhibitDelayMaxSec, 5 s by default) until every holder has let its lock go. On
// that signal the adapter calls the window's power entry with the query-suspend
// notification (message 536, wParam 0), which stops the link and saves the totals,
// and then closes its lock descriptor: the only copy it keeps, since every copy
// left open would make logind wait the full limit. On PrepareForSleep(false) it
// calls the entry with the resume notification (wParam 7) and takes a new lock for
// the next suspend.
//
// No system bus, no logind, or a refused lock at start: the adapter stays inactive
// and the program runs without power handling. Main thread only.

#include <QDBusConnection>
#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>

namespace platform {

inline constexpr unsigned kWmPowerBroadcast = 536;
inline constexpr std::uintptr_t kPbtApmQuerySuspend = 0;
inline constexpr std::uintptr_t kPbtApmResumeSuspend = 7;

class LogindPower : public QObject {
    Q_OBJECT
public:
    using PowerEntry = std::function<long(unsigned message, std::uintptr_t wparam)>;

    // Connects to the system bus ($DBUS_SYSTEM_BUS_ADDRESS, else the standard socket),
    // takes the first lock and listens for PrepareForSleep.
    explicit LogindPower(PowerEntry entry, QObject* parent = nullptr);
    ~LogindPower() override;
    LogindPower(const LogindPower&) = delete;
    LogindPower& operator=(const LogindPower&) = delete;

    bool Active() const { return active_; }
    bool HoldsLock() const { return lock_fd_ >= 0; }

private slots:
    void OnPrepareForSleep(bool start);

private:
    bool TakeLock();
    void ReleaseLock();

    PowerEntry entry_;
    QString connection_name_;
    QDBusConnection bus_;
    int lock_fd_ = -1;
    bool active_ = false;
};

}  // namespace platform
