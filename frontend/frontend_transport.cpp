/*
 * Turns each command text into a blocking D-Bus method call, after one ownership query to the bus
 * daemon. Query and commands share one helper that reduces any failed call to false, which ends
 * the delivery.
 */
#include "frontend/frontend_transport.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QString>
#include <QVariant>

namespace {

const QString kService = QStringLiteral("RoadRunner.SDK");

// A blocking call (no event loop) that succeeds only on a method reply.
bool Call(const QDBusConnection& bus, const QDBusMessage& message, QDBusMessage* reply = nullptr) {
    QDBusMessage answer = bus.call(message, QDBus::Block, kFrontEndCallTimeoutMs);
    // Qt hands back a time-out or a missing object as an error message, not an exception, so this
    // one test covers them.
    if (answer.type() != QDBusMessage::ReplyMessage) return false;
    if (reply) *reply = answer;
    return true;
}

bool FrontEndPresent(const QDBusConnection& bus) {
    QDBusMessage ask = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameHasOwner"));
    ask << kService;
    QDBusMessage reply;
    if (!Call(bus, ask, &reply)) return false;
    const QList<QVariant> args = reply.arguments();
    // The emptiness test must come first, since first() needs a non-empty list; a reply without
    // arguments counts as no owner.
    return !args.isEmpty() && args.first().toBool();
}

}  // namespace

bool SendFrontEndCommands(const QDBusConnection& bus, const std::vector<std::string>& commands) {
    try {
        // Asked once per delivery, even for an empty list, which therefore gives false without an
        // owner and true with one.
        if (!bus.isConnected() || !FrontEndPresent(bus)) return false;
        for (const std::string& command : commands) {
            QDBusMessage execute = QDBusMessage::createMethodCall(
                kService, QStringLiteral("/"), kService, QStringLiteral("Execute"));
            // A front-end that is not running stays not running: no bus activation.
            execute.setAutoStartService(false);
            execute << QString::fromStdString(command);
            // The time-out applies per call: three commands answered after 150 ms each pass, yet
            // block for about 450 ms. On false, earlier commands have already been answered, so
            // sending the whole list again would repeat them.
            if (!Call(bus, execute)) return false;
        }
        return true;
    } catch (...) {
        return false;
    }
}
