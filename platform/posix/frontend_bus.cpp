#include "platform/posix/frontend_bus.h"

#include "platform/frontend_transport.h"

#include <dbus/dbus.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <utility>

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kService = "RoadRunner.SDK";
constexpr const char* kDaemon = "org.freedesktop.DBus";
constexpr const char* kDaemonPath = "/org/freedesktop/DBus";

// The session bus's address as libdbus finds it, without its last resort: autolaunch
// would start a bus daemon of its own. Empty when there is none.
std::string SessionBusAddress() {
    if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address) {
        return address;
    }
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
        const std::string socket = std::string(runtime) + "/bus";
        struct stat info{};
        if (stat(socket.c_str(), &info) == 0 && S_ISSOCK(info.st_mode)) {
            return "unix:path=" + socket;
        }
    }
    return {};
}

// A blocking call without auto-start that succeeds only on a method reply, which it
// hands over in `reply` when asked (else frees it). Takes `message`; null is a failure.
bool Call(DBusConnection* connection, DBusMessage* message, DBusMessage** reply = nullptr) {
    if (!message) return false;
    // A bus that has not taken what was sent before (its daemon is stopped or hung)
    // gets nothing more, so the connection's outgoing queue cannot grow without end.
    // The queue is given one chance to drain first; a healthy bus has none.
    if (dbus_connection_has_messages_to_send(connection)) {
        dbus_connection_read_write(connection, 0);
        if (dbus_connection_has_messages_to_send(connection)) {
            dbus_message_unref(message);
            return false;
        }
    }
    dbus_message_set_auto_start(message, FALSE);
    DBusError error;
    dbus_error_init(&error);
    DBusMessage* answer =
        dbus_connection_send_with_reply_and_block(connection, message, kFrontEndCallTimeoutMs, &error);
    dbus_message_unref(message);
    dbus_error_free(&error);
    if (!answer) return false;
    if (reply) {
        *reply = answer;
    } else {
        dbus_message_unref(answer);
    }
    return true;
}

// A method call with one string argument; null when it cannot be built (no memory,
// text not valid UTF-8).
DBusMessage* NewCall(const char* service, const char* path, const char* interface,
                     const char* method, const char* argument) {
    DBusMessage* message = dbus_message_new_method_call(service, path, interface, method);
    if (!message) return nullptr;
    if (!dbus_validate_utf8(argument, nullptr) ||
        !dbus_message_append_args(message, DBUS_TYPE_STRING, &argument, DBUS_TYPE_INVALID)) {
        dbus_message_unref(message);
        return nullptr;
    }
    return message;
}

// Drives the new connection's authentication until it is done, the connection is
// lost, or the call time-out has passed. libdbus's blocking calls do not count the
// authentication against their time-out: against a bus daemon that has stopped
// they would wait for ever.
bool Authenticate(DBusConnection* connection) {
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(kFrontEndCallTimeoutMs);
    while (!dbus_connection_get_is_authenticated(connection)) {
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return false;
        if (!dbus_connection_read_write(connection, static_cast<int>(left))) return false;
    }
    return true;
}

bool FrontEndPresent(DBusConnection* connection) {
    DBusMessage* reply = nullptr;
    if (!Call(connection, NewCall(kDaemon, kDaemonPath, kDaemon, "NameHasOwner", kService), &reply)) {
        return false;
    }
    dbus_bool_t owned = FALSE;
    const bool read = dbus_message_get_args(reply, nullptr, DBUS_TYPE_BOOLEAN, &owned, DBUS_TYPE_INVALID);
    dbus_message_unref(reply);
    return read && owned;
}

}  // namespace

FrontEndBus::FrontEndBus() : session_(true) {}

FrontEndBus::FrontEndBus(std::string address) : session_(false), address_(std::move(address)) {}

FrontEndBus::~FrontEndBus() { Drop(); }

void FrontEndBus::Drop() {
    if (!connection_) return;
    dbus_connection_close(connection_);
    dbus_connection_unref(connection_);
    connection_ = nullptr;
}

DBusConnection* FrontEndBus::Connection() {
    if (connection_ && !dbus_connection_get_is_connected(connection_)) Drop();
    if (connection_) {
        // Nothing here reads incoming messages but the calls' own replies; the rest
        // (the bus's greeting, replies that came after their time-out) is thrown away
        // so that it does not pile up.
        while (DBusMessage* stray = dbus_connection_pop_message(connection_)) {
            dbus_message_unref(stray);
        }
        return connection_;
    }
    static const bool threads_ready = dbus_threads_init_default();
    if (!threads_ready) return nullptr;
    if (Clock::now() < next_open_) return nullptr;
    const std::string address = session_ ? SessionBusAddress() : address_;
    if (address.empty()) return nullptr;

    DBusError error;
    dbus_error_init(&error);
    connection_ = dbus_connection_open_private(address.c_str(), &error);
    dbus_error_free(&error);
    if (!connection_) return nullptr;
    dbus_connection_set_exit_on_disconnect(connection_, FALSE);
    // The authentication and then the bus's greeting, each bounded like every other
    // call (dbus_bus_register would wait up to 25 s for a bus that does not answer).
    if (!Authenticate(connection_) ||
        !Call(connection_, dbus_message_new_method_call(kDaemon, kDaemonPath, kDaemon, "Hello"))) {
        Drop();
        // A daemon that takes connections but does not answer keeps every one we open
        // in its queue until it runs again: wait longer and longer before the next try.
        next_open_ = Clock::now() + open_backoff_;
        open_backoff_ = std::min(open_backoff_ * 2, kMaxOpenBackoff);
        return nullptr;
    }
    open_backoff_ = kFirstOpenBackoff;
    return connection_;
}

bool SendFrontEndCommands(FrontEndBus& bus, const std::vector<std::string>& commands) {
    try {
        DBusConnection* connection = bus.Connection();
        if (!connection || !FrontEndPresent(connection)) return false;
        for (const std::string& command : commands) {
            // A front-end that is not running stays not running: no bus activation.
            if (!Call(connection, NewCall(kService, "/", kService, "Execute", command.c_str()))) {
                return false;
            }
        }
        return true;
    } catch (...) {
        return false;
    }
}

namespace platform {

namespace {

FrontEndSender SenderOn(std::shared_ptr<FrontEndBus> bus) {
    return [bus = std::move(bus)](const std::vector<std::string>& commands) {
        return SendFrontEndCommands(*bus, commands);
    };
}

}  // namespace

FrontEndSender SessionFrontEndSender() { return SenderOn(std::make_shared<FrontEndBus>()); }

FrontEndSender FrontEndSenderAt(std::string address) {
    return SenderOn(std::make_shared<FrontEndBus>(std::move(address)));
}

}  // namespace platform
