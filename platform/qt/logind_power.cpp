#include "platform/qt/logind_power.h"

#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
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
constexpr int kFirstCallTimeoutMs = 2000;   // the one request that is waited for, at start
constexpr int kLaterCallTimeoutMs = 20000;  // the asynchronous ones: only how long one may stay open

QString SystemBusAddress() {
    const char* env = std::getenv("DBUS_SYSTEM_BUS_ADDRESS");
    if (env != nullptr && *env != '\0') return QString::fromLocal8Bit(env);
    return QStringLiteral("unix:path=/run/dbus/system_bus_socket");
}

QString NextConnectionName() {
    static std::atomic<int> counter{0};
    return QStringLiteral("vimk-logind-%1").arg(counter++);
}

// An error raised by the window's power entry must not unwind through the D-Bus
// library that called the slot: it is raised again from the event loop, where the
// error display shows it.
void RaiseLater(QObject* context, std::exception_ptr error) {
    if (error) QTimer::singleShot(0, context, [error] { std::rethrow_exception(error); });
}

}  // namespace

LogindPower::LogindPower(PowerEntry entry, QObject* parent, std::chrono::milliseconds retry_interval)
    : QObject(parent),
      entry_(std::move(entry)),
      connection_name_(NextConnectionName()),
      // Our own connection, read from the address each time, so it can be closed again.
      bus_(QDBusConnection::connectToBus(SystemBusAddress(), connection_name_)) {
    retry_ = new QTimer(this);
    retry_->setSingleShot(true);
    retry_->setInterval(retry_interval);
    connect(retry_, &QTimer::timeout, this, &LogindPower::AskForLock);

    if (!bus_.isConnected()) return;
    if (!(bus_.connectionCapabilities() & QDBusConnection::UnixFileDescriptorPassing)) return;
    const QDBusMessage reply = bus_.call(InhibitCall(), QDBus::Block, kFirstCallTimeoutMs);
    // Nobody owns logind's name: there is no logind to ask, now or later.
    if (reply.type() == QDBusMessage::ErrorMessage &&
        reply.errorName() == QDBusError::errorString(QDBusError::ServiceUnknown))
        return;
    const bool locked = KeepLock(reply);
    active_ = bus_.connect(kService, kPath, kInterface, QStringLiteral("PrepareForSleep"), this,
                           SLOT(OnPrepareForSleep(bool)));
    if (!active_)
        ReleaseLock();
    else if (!locked)
        retry_->start();
}

LogindPower::~LogindPower() {
    delete pending_;  // an answer that comes later is dropped, with its descriptor
    pending_ = nullptr;
    ReleaseLock();
    QDBusConnection::disconnectFromBus(connection_name_);
}

QDBusMessage LogindPower::InhibitCall() const {
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Inhibit"));
    call << QStringLiteral("sleep") << QStringLiteral("Orlimax")
         << QStringLiteral("Сохранение итогов поездки") << QStringLiteral("delay");
    return call;
}

bool LogindPower::KeepLock(const QDBusMessage& reply) {
    if (lock_fd_ >= 0) return true;
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return false;
    const auto received = qvariant_cast<QDBusUnixFileDescriptor>(reply.arguments().first());
    if (!received.isValid()) return false;
    // Keep one copy of our own; the reply and its descriptor object close theirs when
    // they are gone, so this is the only one left.
    lock_fd_ = ::fcntl(received.fileDescriptor(), F_DUPFD_CLOEXEC, 0);
    return lock_fd_ >= 0;
}

void LogindPower::ReleaseLock() {
    if (lock_fd_ < 0) return;
    ::close(lock_fd_);
    lock_fd_ = -1;
}

void LogindPower::AskForLock() {
    if (!active_ || lock_fd_ >= 0 || pending_ != nullptr || suspending_) return;
    pending_ = new QDBusPendingCallWatcher(bus_.asyncCall(InhibitCall(), kLaterCallTimeoutMs), this);
    connect(pending_, &QDBusPendingCallWatcher::finished, this, &LogindPower::OnLockReply);
}

void LogindPower::OnLockReply(QDBusPendingCallWatcher* watcher) {
    if (watcher != pending_) return;
    pending_ = nullptr;
    watcher->deleteLater();
    const QDBusMessage reply = watcher->reply();
    if (suspending_) {
        // Granted while the machine goes to sleep: holding it now would only hold the
        // suspend up. The resume asks again.
        return;
    }
    if (!KeepLock(reply)) retry_->start();
}

void LogindPower::OnPrepareForSleep(bool start) {
    std::exception_ptr error;
    if (start) {
        suspending_ = true;
        retry_->stop();
        // Everything the window must do before the machine sleeps runs first, the lock
        // goes last: logind suspends as soon as no lock is left.
        try {
            if (entry_) entry_(kWmPowerBroadcast, kPbtApmQuerySuspend);
        } catch (...) {
            error = std::current_exception();
        }
        ReleaseLock();  // also after a failed save: it must not hold the suspend up
    } else {
        suspending_ = false;
        try {
            if (entry_) entry_(kWmPowerBroadcast, kPbtApmResumeSuspend);
        } catch (...) {
            error = std::current_exception();
        }
        // For the next suspend; without waiting for logind's answer.
        AskForLock();
    }
    RaiseLater(this, error);
}

}  // namespace platform
