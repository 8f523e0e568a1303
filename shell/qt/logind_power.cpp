#include "shell/qt/logind_power.h"

#include "shell/qt/bus_answers.h"

#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusUnixFileDescriptor>
#include <QList>
#include <QTimer>
#include <QVariant>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <string>
#include <thread>

namespace platform {

namespace {

const QString kService = QStringLiteral("org.freedesktop.login1");
const QString kPath = QStringLiteral("/org/freedesktop/login1");
const QString kInterface = QStringLiteral("org.freedesktop.login1.Manager");
constexpr int kCallTimeoutMs = 20000;  // asynchronous: only how long one request may stay open
// How long the connecting thread gives the bus daemon to take it and greet it.
constexpr std::chrono::milliseconds kAnswerBound{2000};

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

// The receiver of PrepareForSleep and of the connecting thread's news, on the main
// thread. It outlives the adapter while a connecting thread still uses it; that
// thread then deletes it, through the event loop.
class LogindRelay : public QObject {
    Q_OBJECT
public:
    std::function<void(bool)> on_prepare_for_sleep;  // main thread; empty once the adapter is gone
public slots:
    void PrepareForSleep(bool start) {
        if (on_prepare_for_sleep) on_prepare_for_sleep(start);
    }
};

// One attempt to join the bus, shared by the adapter and the connecting thread.
struct LogindPower::Join {
    std::mutex mutex;
    bool cancelled = false;  // the adapter is gone, or has given this attempt up
    bool done = false;       // the thread has finished with the connection and the relay
    QString address;
    QString name;
    LogindRelay* relay = nullptr;
};

namespace {

// The connecting thread's work: the daemon's answer, the connection, the
// subscription; the outcome goes to the adapter through the event loop.
void ConnectInBackground(const std::shared_ptr<LogindPower::Join>& join,
                         std::function<void(bool)> deliver) {
    bool connected = BusAnswers(join->address.toStdString(), kAnswerBound);
    bool cancelled = false;
    {
        std::lock_guard<std::mutex> guard(join->mutex);
        cancelled = join->cancelled;
    }
    if (connected && !cancelled) {
        QDBusConnection bus = QDBusConnection::connectToBus(join->address, join->name);
        connected = bus.isConnected() && (bus.connectionCapabilities() & QDBusConnection::UnixFileDescriptorPassing) &&
                    bus.connect(kService, kPath, kInterface, QStringLiteral("PrepareForSleep"), join->relay,
                                SLOT(PrepareForSleep(bool)));
        if (!connected) QDBusConnection::disconnectFromBus(join->name);
    }
    std::unique_lock<std::mutex> guard(join->mutex);
    join->done = true;
    if (!join->cancelled) {
        // Posted to the relay: dropped if the relay goes first, which it cannot
        // while this lock is held.
        QMetaObject::invokeMethod(join->relay, [deliver, connected] { deliver(connected); }, Qt::QueuedConnection);
        return;
    }
    LogindRelay* const relay = join->relay;
    guard.unlock();
    if (connected) QDBusConnection::disconnectFromBus(join->name);
    relay->deleteLater();
}

}  // namespace

LogindPower::LogindPower(PowerEntry entry, QObject* parent, std::chrono::milliseconds retry_interval)
    : QObject(parent), entry_(std::move(entry)), bus_(QString()) {
    retry_ = new QTimer(this);
    retry_->setSingleShot(true);
    retry_->setInterval(retry_interval);
    connect(retry_, &QTimer::timeout, this, &LogindPower::AskForLock);
    join_retry_ = new QTimer(this);
    join_retry_->setSingleShot(true);
    connect(join_retry_, &QTimer::timeout, this, &LogindPower::StartJoin);
    StartJoin();
}

LogindPower::~LogindPower() {
    delete pending_;  // an answer that comes later is dropped, with its descriptor
    pending_ = nullptr;
    ReleaseLock();
    if (join_) {
        std::unique_lock<std::mutex> guard(join_->mutex);
        join_->cancelled = true;
        join_->relay->on_prepare_for_sleep = nullptr;
        if (join_->done) {
            guard.unlock();
            delete join_->relay;  // on this thread, with what was posted to it
            if (joined_) QDBusConnection::disconnectFromBus(connection_name_);
        }
        // Otherwise the thread lets its connection and the relay go when it is done.
    }
}

void LogindPower::StartJoin() {
    if (join_ || joined_) return;
    join_ = std::make_shared<Join>();
    join_->address = SystemBusAddress();
    join_->name = NextConnectionName();
    join_->relay = new LogindRelay;  // no parent: it may outlive the adapter
    join_->relay->on_prepare_for_sleep = [this](bool start) { OnPrepareForSleep(start); };
    const std::shared_ptr<Join> join = join_;
    LogindRelay* const relay = join_->relay;
    auto deliver = [this, relay](bool connected) {
        // Runs on the main thread, only while the adapter is there (the relay's
        // callback is cleared, under the join's lock, when it goes).
        if (relay->on_prepare_for_sleep) OnJoinDone(connected);
    };
    try {
        std::thread(ConnectInBackground, join, std::function<void(bool)>(deliver)).detach();
    } catch (const std::system_error&) {
        // No thread now: the attempt counts as failed and is tried again later.
        join_->done = true;
        OnJoinDone(false);
    }
}

void LogindPower::OnJoinDone(bool connected) {
    if (!join_) return;
    const std::shared_ptr<Join> join = std::move(join_);
    if (!connected) {
        delete join->relay;
        join_retry_->start(static_cast<int>(join_wait_.count()));
        join_wait_ = std::min(join_wait_ * 2, kMaxJoinWait);
        return;
    }
    // The relay stays for the connection's subscription; the join record keeps it.
    join_ = join;
    connection_name_ = join->name;
    bus_ = QDBusConnection(connection_name_);
    joined_ = true;
    join_wait_ = kFirstJoinWait;
    AskForLock();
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
    if (!joined_ || lock_fd_ >= 0 || pending_ != nullptr || suspending_) return;
    pending_ = new QDBusPendingCallWatcher(bus_.asyncCall(InhibitCall(), kCallTimeoutMs), this);
    connect(pending_, &QDBusPendingCallWatcher::finished, this, &LogindPower::OnLockReply);
}

void LogindPower::OnLockReply(QDBusPendingCallWatcher* watcher) {
    if (watcher != pending_) return;
    pending_ = nullptr;
    watcher->deleteLater();
    const QDBusMessage reply = watcher->reply();
    // Nobody owns logind's name (yet): asked again on the timer. Any other answer
    // comes from logind.
    if (!(reply.type() == QDBusMessage::ErrorMessage &&
          reply.errorName() == QDBusError::errorString(QDBusError::ServiceUnknown)))
        logind_seen_ = true;
    if (suspending_) {
        // Granted while the machine goes to sleep: holding it now would only hold the
        // suspend up. The resume asks again.
        return;
    }
    if (!KeepLock(reply)) retry_->start();
}

void LogindPower::OnPrepareForSleep(bool start) {
    logind_seen_ = true;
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

#include "logind_power.moc"
