#include "platform/logind_power.h"

#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>
#include <QList>
#include <QTimer>
#include <QVariant>

#include <atomic>
#include <exception>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace platform {

namespace {

const QString kService = QStringLiteral("org.freedesktop.login1");
const QString kPath = QStringLiteral("/org/freedesktop/login1");
const QString kInterface = QStringLiteral("org.freedesktop.login1.Manager");
constexpr int kCallTimeoutMs = 2000;

QString SystemBusAddress() {
    const char* env = std::getenv("DBUS_SYSTEM_BUS_ADDRESS");
    if (env != nullptr && *env != '\0') return QString::fromLocal8Bit(env);
    return QStringLiteral("unix:path=/run/dbus/system_bus_socket");
}

QString NextConnectionName() {
    static std::atomic<int> counter{0};
    return QStringLiteral("vimk-logind-%1").arg(counter++);
}

}  // namespace

LogindPower::LogindPower(PowerEntry entry, QObject* parent)
    : QObject(parent),
      entry_(std::move(entry)),
      connection_name_(NextConnectionName()),
      // Our own connection, read from the address each time, so it can be closed again.
      bus_(QDBusConnection::connectToBus(SystemBusAddress(), connection_name_)) {
    if (!bus_.isConnected()) return;
    if (!(bus_.connectionCapabilities() & QDBusConnection::UnixFileDescriptorPassing)) return;
    if (!TakeLock()) return;
    active_ = bus_.connect(kService, kPath, kInterface, QStringLiteral("PrepareForSleep"), this,
                           SLOT(OnPrepareForSleep(bool)));
    if (!active_) ReleaseLock();
}

LogindPower::~LogindPower() {
    ReleaseLock();
    QDBusConnection::disconnectFromBus(connection_name_);
}

bool LogindPower::TakeLock() {
    if (lock_fd_ >= 0) return true;
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Inhibit"));
    call << QStringLiteral("sleep") << QStringLiteral("Orlimax")
         << QStringLiteral("Сохранение итогов поездки") << QStringLiteral("delay");
    int fd = -1;
    {
        const QDBusMessage reply = bus_.call(call, QDBus::Block, kCallTimeoutMs);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return false;
        const auto received = qvariant_cast<QDBusUnixFileDescriptor>(reply.arguments().first());
        if (!received.isValid()) return false;
        // Keep one copy of our own; the reply and its descriptor object close theirs
        // when they go out of scope here, so this is the only one left.
        fd = ::fcntl(received.fileDescriptor(), F_DUPFD_CLOEXEC, 0);
    }
    lock_fd_ = fd;
    return lock_fd_ >= 0;
}

void LogindPower::ReleaseLock() {
    if (lock_fd_ < 0) return;
    ::close(lock_fd_);
    lock_fd_ = -1;
}

void LogindPower::OnPrepareForSleep(bool start) {
    if (start) {
        // Everything the window must do before the machine sleeps runs first, the lock
        // goes last: logind suspends as soon as no lock is left.
        std::exception_ptr error;
        try {
            if (entry_) entry_(kWmPowerBroadcast, kPbtApmQuerySuspend);
        } catch (...) {
            error = std::current_exception();
        }
        ReleaseLock();  // also after a failed save: it must not hold the suspend up
        // An error must not unwind through the D-Bus library that called this slot:
        // it is raised again from the event loop, where the error display shows it.
        if (error) QTimer::singleShot(0, this, [error] { std::rethrow_exception(error); });
    } else {
        if (entry_) entry_(kWmPowerBroadcast, kPbtApmResumeSuspend);
        // A refusal now only means the next suspend is not delayed for us; the steps still run.
        TakeLock();
    }
}

}  // namespace platform
