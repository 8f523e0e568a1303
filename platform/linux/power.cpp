// The power notifications on Linux: systemd-logind on the system bus, through
// libdbus on a thread of the adapter's own (see platform/linux/power.h).

#include "platform/linux/power.h"

#include "platform/linux/bus_connection.h"
#include "platform/linux/main_thread_post.h"

#include <dbus/dbus.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

namespace platform {

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kService = "org.freedesktop.login1";
constexpr const char* kPath = "/org/freedesktop/login1";
constexpr const char* kInterface = "org.freedesktop.login1.Manager";
constexpr const char* kSleepMatch =
    "type='signal',sender='org.freedesktop.login1',path='/org/freedesktop/login1',"
    "interface='org.freedesktop.login1.Manager',member='PrepareForSleep'";
// Who owns logind's name: only its owner's PrepareForSleep is taken, since any
// peer on the bus may send a signal to us.
constexpr const char* kOwnerMatch =
    "type='signal',sender='org.freedesktop.DBus',path='/org/freedesktop/DBus',"
    "interface='org.freedesktop.DBus',member='NameOwnerChanged',arg0='org.freedesktop.login1'";
// How long one lock request may stay unanswered before it counts as refused.
constexpr std::chrono::milliseconds kCallTimeout{20000};
// How long the bus daemon has to take the connection and greet it, and to confirm
// the subscription.
constexpr std::chrono::milliseconds kAnswerBound{2000};

std::string SystemBusAddress() {
    const char* env = std::getenv("DBUS_SYSTEM_BUS_ADDRESS");
    if (env != nullptr && *env != '\0') return env;
    return "unix:path=/run/dbus/system_bus_socket";
}

int MillisecondsUntil(Clock::time_point when) {
    if (when == Clock::time_point::max()) return -1;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(when - Clock::now()).count();
    return static_cast<int>(std::clamp<long long>(left, 0, 60000));
}

}  // namespace

struct LogindPower::Shared {
    Shared(PowerEntry entry_in, std::chrono::milliseconds retry)
        : entry(std::move(entry_in)), address(SystemBusAddress()), retry_interval(retry) {
        if (::pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) wake[0] = wake[1] = -1;
    }
    ~Shared() {
        for (int fd : wake)
            if (fd >= 0) ::close(fd);
        if (lock_fd >= 0) ::close(lock_fd);
    }

    const PowerEntry entry;  // called on the main thread only
    const std::string address;
    const std::chrono::milliseconds retry_interval;
    int wake[2] = {-1, -1};  // a byte tells the thread to look at `stop` and the lock again

    std::mutex mutex;
    bool stop = false;     // the adapter is gone
    int lock_fd = -1;      // the lock held, if any
    bool releasing = false;  // a suspend is handed to the main thread, which lets the lock go

    std::atomic<bool> joined{false};
    std::atomic<bool> logind_seen{false};  // logind answered a request, or sent PrepareForSleep

    bool Stopping() {
        std::lock_guard<std::mutex> guard(mutex);
        return stop;
    }
    void Wake() {
        const char byte = 0;
        [[maybe_unused]] const ssize_t n = ::write(wake[1], &byte, 1);  // full: a wake is pending already
    }
    void DrainWake() {
        char buffer[64];
        while (::read(wake[0], buffer, sizeof buffer) > 0) {
        }
    }
    // Waits for `wait` or a wake; true when the adapter is gone.
    bool Sleep(std::chrono::milliseconds wait) {
        pollfd fd{wake[0], POLLIN, 0};
        const Clock::time_point until = Clock::now() + wait;
        while (!Stopping()) {
            const int left = MillisecondsUntil(until);
            if (left <= 0) return false;
            if (::poll(&fd, 1, left) > 0) DrainWake();
        }
        return true;
    }
};

namespace {

using Shared = LogindPower::Shared;

// Runs on the main thread: the entry first, and only then the lock goes, since
// logind suspends as soon as no lock is left; also after a failed save, which must
// not hold the suspend up.
void DeliverSuspend(const std::shared_ptr<Shared>& shared) {
    if (shared->Stopping()) return;  // the adapter let the lock go when it went
    std::exception_ptr error;
    try {
        if (shared->entry) shared->entry(kWmPowerBroadcast, kPbtApmQuerySuspend);
    } catch (...) {
        error = std::current_exception();
    }
    {
        std::lock_guard<std::mutex> guard(shared->mutex);
        if (shared->lock_fd >= 0) ::close(shared->lock_fd);
        shared->lock_fd = -1;
        shared->releasing = false;
    }
    shared->Wake();  // a resume that came meanwhile asks for the next lock now
    if (error) std::rethrow_exception(error);
}

void DeliverResume(const std::shared_ptr<Shared>& shared) {
    if (shared->Stopping()) return;
    if (shared->entry) shared->entry(kWmPowerBroadcast, kPbtApmResumeSuspend);
}

DBusMessage* InhibitCall() {
    DBusMessage* call = dbus_message_new_method_call(kService, kPath, kInterface, "Inhibit");
    if (call == nullptr) return nullptr;
    const char* what = "sleep";
    const char* who = "Orlimax";
    const char* why = "Сохранение итогов поездки";
    const char* mode = "delay";
    if (!dbus_message_append_args(call, DBUS_TYPE_STRING, &what, DBUS_TYPE_STRING, &who, DBUS_TYPE_STRING, &why,
                                  DBUS_TYPE_STRING, &mode, DBUS_TYPE_INVALID)) {
        dbus_message_unref(call);
        return nullptr;
    }
    return call;
}

DBusMessage* DaemonCall(const char* method, const char* argument) {
    DBusMessage* call = dbus_message_new_method_call(DBUS_SERVICE_DBUS, DBUS_PATH_DBUS, DBUS_INTERFACE_DBUS, method);
    if (call == nullptr) return nullptr;
    if (!dbus_message_append_args(call, DBUS_TYPE_STRING, &argument, DBUS_TYPE_INVALID)) {
        dbus_message_unref(call);
        return nullptr;
    }
    return call;
}

// Subscribes to the signals of `rule`; waits for the bus daemon's answer within the bound.
bool Subscribe(DBusConnection* connection, const char* rule) {
    DBusMessage* call = DaemonCall("AddMatch", rule);
    if (call == nullptr) return false;
    DBusMessage* reply = nullptr;
    DBusError error;
    dbus_error_init(&error);
    reply = dbus_connection_send_with_reply_and_block(connection, call, static_cast<int>(kAnswerBound.count()), &error);
    dbus_error_free(&error);
    dbus_message_unref(call);
    if (reply == nullptr) return false;
    dbus_message_unref(reply);
    return true;
}

// One joined connection, served until it is lost or the adapter goes.
class Session {
public:
    Session(std::shared_ptr<Shared> shared, DBusConnection* connection)
        : shared_(std::move(shared)), connection_(connection) {}

    void Run() {
        AskForOwner();
        while (!shared_->Stopping() && dbus_connection_get_is_connected(connection_)) {
            AskIfDue();
            dbus_connection_read_write(connection_, 0);
            while (DBusMessage* message = dbus_connection_pop_message(connection_)) {
                Take(message);
                dbus_message_unref(message);
            }
            if (!dbus_connection_get_is_connected(connection_)) return;
            if (pending_ != 0 && Clock::now() >= pending_until_) {
                // No answer in time: asked again later; a late answer is not taken.
                pending_ = 0;
                next_ask_ = Clock::now() + shared_->retry_interval;
            }
            Wait();
        }
    }

private:
    bool MayAsk() {
        std::lock_guard<std::mutex> guard(shared_->mutex);
        return shared_->lock_fd < 0 && !shared_->releasing;
    }

    void AskIfDue() {
        if (pending_ != 0 || suspending_ || Clock::now() < next_ask_ || !MayAsk()) return;
        DBusMessage* call = InhibitCall();
        dbus_uint32_t serial = 0;
        const bool sent = call != nullptr && dbus_connection_send(connection_, call, &serial);
        if (call != nullptr) dbus_message_unref(call);
        if (!sent) {
            next_ask_ = Clock::now() + shared_->retry_interval;
            return;
        }
        pending_ = serial;
        pending_until_ = Clock::now() + kCallTimeout;
        next_ask_ = Clock::time_point::max();
    }

    // The owner of logind's name, asked once; NameOwnerChanged keeps it up to date.
    void AskForOwner() {
        DBusMessage* call = DaemonCall("GetNameOwner", kService);
        if (call == nullptr) return;
        if (!dbus_connection_send(connection_, call, &owner_request_)) owner_request_ = 0;
        dbus_message_unref(call);
    }

    void Take(DBusMessage* message) {
        const int type = dbus_message_get_type(message);
        if ((type == DBUS_MESSAGE_TYPE_METHOD_RETURN || type == DBUS_MESSAGE_TYPE_ERROR) && owner_request_ != 0 &&
            dbus_message_get_reply_serial(message) == owner_request_) {
            owner_request_ = 0;
            const char* owner = nullptr;
            if (type == DBUS_MESSAGE_TYPE_METHOD_RETURN &&
                dbus_message_get_args(message, nullptr, DBUS_TYPE_STRING, &owner, DBUS_TYPE_INVALID))
                owner_ = owner;
            return;
        }
        if (dbus_message_is_signal(message, DBUS_INTERFACE_DBUS, "NameOwnerChanged") &&
            dbus_message_has_sender(message, DBUS_SERVICE_DBUS)) {
            const char* name = nullptr;
            const char* old_owner = nullptr;
            const char* new_owner = nullptr;
            if (dbus_message_get_args(message, nullptr, DBUS_TYPE_STRING, &name, DBUS_TYPE_STRING, &old_owner,
                                      DBUS_TYPE_STRING, &new_owner, DBUS_TYPE_INVALID) &&
                std::string(name) == kService)
                owner_ = new_owner;
            return;
        }
        if (dbus_message_is_signal(message, kInterface, "PrepareForSleep") &&
            dbus_message_has_path(message, kPath)) {
            if (owner_.empty() || !dbus_message_has_sender(message, owner_.c_str())) return;
            dbus_bool_t start = FALSE;
            if (!dbus_message_get_args(message, nullptr, DBUS_TYPE_BOOLEAN, &start, DBUS_TYPE_INVALID)) return;
            OnPrepareForSleep(start);
            return;
        }
        if ((type == DBUS_MESSAGE_TYPE_METHOD_RETURN || type == DBUS_MESSAGE_TYPE_ERROR) && pending_ != 0 &&
            dbus_message_get_reply_serial(message) == pending_) {
            pending_ = 0;
            OnLockReply(message);
        }
    }

    void OnPrepareForSleep(bool start) {
        shared_->logind_seen = true;
        const std::shared_ptr<Shared> shared = shared_;
        if (start) {
            suspending_ = true;
            next_ask_ = Clock::time_point::max();
            {
                std::lock_guard<std::mutex> guard(shared_->mutex);
                shared_->releasing = true;
            }
            PostToMainThread([shared] { DeliverSuspend(shared); });
        } else {
            suspending_ = false;
            PostToMainThread([shared] { DeliverResume(shared); });
            // For the next suspend, without waiting for the main thread (once the
            // suspend's lock is gone).
            next_ask_ = Clock::now();
        }
    }

    void OnLockReply(DBusMessage* reply) {
        // Nobody owns logind's name (yet): asked again after the interval. Any other
        // answer comes from logind.
        if (!dbus_message_is_error(reply, DBUS_ERROR_SERVICE_UNKNOWN)) shared_->logind_seen = true;
        if (suspending_) {
            // Granted while the machine goes to sleep: holding it now would only hold
            // the suspend up (the reply closes its descriptor). The resume asks again.
            return;
        }
        int fd = -1;
        if (dbus_message_get_type(reply) == DBUS_MESSAGE_TYPE_METHOD_RETURN &&
            dbus_message_get_args(reply, nullptr, DBUS_TYPE_UNIX_FD, &fd, DBUS_TYPE_INVALID) && fd >= 0) {
            // libdbus hands over a copy of our own (close-on-exec); the reply closes
            // its copy when it goes, so this is the only one left.
            std::lock_guard<std::mutex> guard(shared_->mutex);
            if (shared_->lock_fd < 0 && !shared_->stop) {
                shared_->lock_fd = fd;
                return;
            }
            ::close(fd);
            return;
        }
        next_ask_ = Clock::now() + shared_->retry_interval;
    }

    // Until the connection has something, the thread is woken, or the next request
    // or time-out is due.
    void Wait() {
        Clock::time_point until = next_ask_;
        if (pending_ != 0) until = std::min(until, pending_until_);
        int fd = -1;
        if (!dbus_connection_get_socket(connection_, &fd)) {
            // No socket to watch (the connection is going): the wake or the time only.
            shared_->Sleep(std::chrono::milliseconds(std::max(MillisecondsUntil(until), 10)));
            return;
        }
        short events = POLLIN;
        if (dbus_connection_has_messages_to_send(connection_)) events |= POLLOUT;
        pollfd fds[2] = {{fd, events, 0}, {shared_->wake[0], POLLIN, 0}};
        const int ready = ::poll(fds, 2, MillisecondsUntil(until));
        if (ready > 0 && fds[1].revents != 0) shared_->DrainWake();
    }

    std::shared_ptr<Shared> shared_;
    DBusConnection* connection_;
    dbus_uint32_t owner_request_ = 0;  // serial of GetNameOwner under way; 0: none
    std::string owner_;                // the unique name that owns logind's; empty: none
    dbus_uint32_t pending_ = 0;        // serial of the lock request under way; 0: none
    Clock::time_point pending_until_{};
    Clock::time_point next_ask_ = Clock::now();  // the first request goes at once
    bool suspending_ = false;                    // between PrepareForSleep(true) and (false)
};

// The adapter's thread: joins the bus, serves it, and joins it again when it is
// lost, until the adapter goes.
void Serve(const std::shared_ptr<Shared>& shared) {
    std::chrono::milliseconds wait = LogindPower::kFirstJoinWait;
    while (!shared->Stopping()) {
        DBusConnection* connection = OpenBusWithin(shared->address, kAnswerBound);
        // The lock comes as a descriptor: a connection that cannot carry one is no use.
        if (connection != nullptr &&
            (!dbus_connection_can_send_type(connection, DBUS_TYPE_UNIX_FD) || !Subscribe(connection, kOwnerMatch) ||
             !Subscribe(connection, kSleepMatch))) {
            dbus_connection_close(connection);
            dbus_connection_unref(connection);
            connection = nullptr;
        }
        if (connection == nullptr) {
            if (shared->Sleep(wait)) return;
            wait = std::min(wait * 2, LogindPower::kMaxJoinWait);
            continue;
        }
        wait = LogindPower::kFirstJoinWait;
        shared->joined = true;
        Session(shared, connection).Run();
        shared->joined = false;
        dbus_connection_close(connection);
        dbus_connection_unref(connection);
    }
}

}  // namespace

LogindPower::LogindPower(PowerEntry entry, std::chrono::milliseconds retry_interval)
    : shared_(std::make_shared<Shared>(std::move(entry), retry_interval)) {
    if (shared_->wake[0] < 0) return;  // no pipe: no power handling
    try {
        std::thread([shared = shared_] { Serve(shared); }).detach();
    } catch (const std::system_error&) {
        // No thread: the program runs without power handling.
    }
}

LogindPower::~LogindPower() {
    {
        std::lock_guard<std::mutex> guard(shared_->mutex);
        shared_->stop = true;
        if (shared_->lock_fd >= 0) ::close(shared_->lock_fd);
        shared_->lock_fd = -1;
    }
    if (shared_->wake[1] >= 0) shared_->Wake();
}

bool LogindPower::Active() const { return shared_->joined && shared_->logind_seen; }

bool LogindPower::HoldsLock() const {
    std::lock_guard<std::mutex> guard(shared_->mutex);
    return shared_->lock_fd >= 0;
}

bool LogindPower::Joined() const { return shared_->joined; }

struct PowerNotifications::Source {
    explicit Source(PowerEntry entry) : logind(std::move(entry)) {}
    LogindPower logind;
};

PowerNotifications::PowerNotifications(PowerEntry entry) : source_(std::make_unique<Source>(std::move(entry))) {}

PowerNotifications::~PowerNotifications() = default;

bool PowerNotifications::Active() const { return source_->logind.Active(); }

}  // namespace platform
