/*
 * Runs a D-Bus daemon of its own out of dir_ and holds a named Qt connection to it. The
 * constructor writes the configuration, starts the daemon, reads back the address it prints and
 * connects; address_ is assigned last, once the connection is up. Later calls find that connection
 * again through connection_name_, and the destructor drops it before stopping the daemon.
 */
#include "tests/support/private_bus.h"

#include <QDBusConnectionInterface>
#include <QDBusReply>
#include <QDir>
#include <QFile>
#include <QProcessEnvironment>

#include <atomic>

namespace {

constexpr int kStartMs = 30000;  // generous: the machine may be loaded

bool WriteFile(const QString& path, const QByteArray& text) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text) == text.size();
}

}  // namespace

PrivateBus::PrivateBus(const QString& activatable_command) {
    if (!dir_.isValid()) return;
    const QString services = dir_.filePath(QStringLiteral("services"));
    QDir().mkpath(services);
    // With no command the services directory stays empty, so the bus has nothing to activate.
    if (!activatable_command.isEmpty()) {
        WriteFile(services + QStringLiteral("/RoadRunner.SDK.service"),
                  "[D-BUS Service]\nName=RoadRunner.SDK\nExec=" + activatable_command.toUtf8() +
                      "\n");
    }
    const QString config = dir_.filePath(QStringLiteral("bus.conf"));
    WriteFile(config,
              "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
              " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
              "<busconfig>\n"
              "  <type>session</type>\n"
              "  <listen>unix:path=" + dir_.filePath(QStringLiteral("bus")).toUtf8() + "</listen>\n"
              "  <servicedir>" + services.toUtf8() + "</servicedir>\n"
              "  <policy context=\"default\">\n"
              "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
              "    <allow eavesdrop=\"true\"/>\n"
              "    <allow own=\"*\"/>\n"
              "  </policy>\n"
              "</busconfig>\n");

    // A front-end the daemon starts by activation must find this bus, not the caller's.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
               QStringLiteral("unix:path=") + dir_.filePath(QStringLiteral("bus")));
    daemon_.setProcessEnvironment(env);
    // Its complaints (an fd limit it may not raise, say) are no concern of the tests;
    // a daemon that fails shows as a bus that is not running.
    daemon_.setStandardErrorFile(QProcess::nullDevice());
    // With --nofork the daemon stays the direct child, so the destructor's terminate and wait
    // reach it.
    daemon_.start(QStringLiteral("dbus-daemon"),
                  {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                   QStringLiteral("--print-address")});
    if (!daemon_.waitForStarted(kStartMs)) return;
    // One read may bring only part of the line, so this waits until a newline is there. It gives
    // up when the daemon exits or stays silent for kStartMs; the limit holds for each wait, not
    // for the sum.
    while (!daemon_.canReadLine() && daemon_.waitForReadyRead(kStartMs)) {
    }
    const QString address = QString::fromUtf8(daemon_.readLine()).trimmed();
    if (address.isEmpty()) return;

    static std::atomic<int> serial{0};
    // Qt keeps connections by name across the process, so each bus takes a new number, from
    // private-bus-1 on. The name is set before connecting, so a failed attempt is dropped by the
    // destructor too.
    connection_name_ = QStringLiteral("private-bus-%1").arg(++serial);
    if (QDBusConnection::connectToBus(address, connection_name_).isConnected()) {
        address_ = address;
    }
}

PrivateBus::~PrivateBus() {
    if (!connection_name_.isEmpty()) QDBusConnection::disconnectFromBus(connection_name_);
    if (daemon_.state() != QProcess::NotRunning) {
        daemon_.terminate();
        if (!daemon_.waitForFinished(kStartMs)) {
            daemon_.kill();
            daemon_.waitForFinished(kStartMs);
        }
    }
}

QDBusConnection PrivateBus::Connection() const {
    return QDBusConnection(connection_name_);
}

// False also when there is no connection or the call fails, not just when the name is unowned.
bool PrivateBus::NameHasOwner(const QString& name) const {
    QDBusConnectionInterface* daemon = Connection().interface();
    if (!daemon) return false;
    const QDBusReply<bool> reply = daemon->isServiceRegistered(name);
    return reply.isValid() && reply.value();
}
