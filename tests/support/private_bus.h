#pragma once
// A dbus-daemon of its own for one test or benchmark, on a socket in a temporary
// directory, ended when the object goes.

#include <QDBusConnection>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

class PrivateBus {
  public:
    // With `activatable_command`, the daemon may start that command for the name
    // "RoadRunner.SDK" by bus activation (a call without the no-auto-start flag).
    explicit PrivateBus(const QString& activatable_command = {});
    ~PrivateBus();
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    bool Running() const { return !address_.isEmpty(); }
    const QString& Address() const { return address_; }
    QString Directory() const { return dir_.path(); }
    // This process's own connection to the bus (one per PrivateBus).
    QDBusConnection Connection() const;
    // Asks the daemon itself; false also when the bus cannot be asked.
    bool NameHasOwner(const QString& name) const;
    // The daemon's process id (0 when it is not running), for a test that stops it.
    qint64 DaemonPid() const { return daemon_.processId(); }

  private:
    QTemporaryDir dir_;
    QProcess daemon_;
    QString address_;
    QString connection_name_;
};
