#include "platform/linux/frontend_bus.h"

#include "platform/linux/bus_connection.h"

#include <dbus/dbus.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <utility>

namespace {

using Clock = std::chrono::steady_clock;

// The front-end's one object.
constexpr const char* kObjectPath = "/";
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
// text not valid UTF-8, names that are no D-Bus names: libdbus would end the process
// on those rather than fail the call).
DBusMessage* NewCall(const char* service, const char* path, const char* interface,
                     const char* method, const char* argument) {
    if (!dbus_validate_bus_name(service, nullptr) || !dbus_validate_path(path, nullptr) ||
        !dbus_validate_interface(interface, nullptr) || !dbus_validate_member(method, nullptr)) {
        return nullptr;
    }
    DBusMessage* message = dbus_message_new_method_call(service, path, interface, method);
    if (!message) return nullptr;
    if (!dbus_validate_utf8(argument, nullptr) ||
        !dbus_message_append_args(message, DBUS_TYPE_STRING, &argument, DBUS_TYPE_INVALID)) {
        dbus_message_unref(message);
        return nullptr;
    }
    return message;
}

// A call of the front-end's method with `command`; null as NewCall.
DBusMessage* NewCommand(const platform::FrontEndNames& names, const std::string& command) {
    const char* object = names.object_name.c_str();
    return NewCall(object, kObjectPath, object, names.method.c_str(), command.c_str());
}

}  // namespace

FrontEndBus::FrontEndBus(platform::FrontEndNames names) : names_(std::move(names)), session_(true) {}

FrontEndBus::FrontEndBus(platform::FrontEndNames names, std::string address)
    : names_(std::move(names)), session_(false), address_(std::move(address)) {}

FrontEndBus::~FrontEndBus() { Drop(); }

void FrontEndBus::Drop() {
    sends_at_once_ = false;
    watching_ = false;
    known_absent_ = false;
    if (!connection_) return;
    dbus_connection_close(connection_);
    dbus_connection_unref(connection_);
    connection_ = nullptr;
}

DBusConnection* FrontEndBus::Connection() {
    if (connection_ && !dbus_connection_get_is_connected(connection_)) Drop();
    if (connection_) {
        TakeIncoming();
        return connection_;
    }
    if (Clock::now() < next_open_) return nullptr;
    const std::string address = session_ ? SessionBusAddress() : address_;
    if (address.empty()) return nullptr;

    // The authentication and then the bus's greeting, together as long as two calls may take.
    bool accepted = false;
    connection_ = platform::OpenBusWithin(address, 2 * std::chrono::milliseconds(kFrontEndCallTimeoutMs), &accepted);
    if (!connection_) {
        if (!accepted) return nullptr;
        // A daemon that takes connections but does not answer keeps every one we open
        // in its queue until it runs again: wait longer and longer before the next try.
        next_open_ = Clock::now() + open_backoff_;
        open_backoff_ = std::min(open_backoff_ * 2, kMaxOpenBackoff);
        return nullptr;
    }
    open_backoff_ = kFirstOpenBackoff;
    watching_ = Watch();
    return connection_;
}

bool FrontEndBus::Watch() {
    const std::string& name = names_.object_name;
    if (!dbus_validate_bus_name(name.c_str(), nullptr)) return false;
    const std::string rule = std::string("type='signal',sender='") + kDaemon + "',path='" + kDaemonPath +
                             "',interface='" + kDaemon + "',member='NameOwnerChanged',arg0='" + name + "'";
    return Call(connection_, NewCall(kDaemon, kDaemonPath, kDaemon, "AddMatch", rule.c_str()));
}

void FrontEndBus::TakeIncoming() {
    // Only what has come already: no wait.
    dbus_connection_read_write(connection_, 0);
    // The owner's news is taken; the rest (the bus's greeting, replies that came
    // after their time-out) is thrown away so that it does not pile up.
    while (DBusMessage* message = dbus_connection_pop_message(connection_)) {
        const char *name = nullptr, *old_owner = nullptr, *new_owner = nullptr;
        if (watching_ && dbus_message_is_signal(message, kDaemon, "NameOwnerChanged") &&
            dbus_message_has_sender(message, kDaemon) &&
            dbus_message_get_args(message, nullptr, DBUS_TYPE_STRING, &name, DBUS_TYPE_STRING, &old_owner,
                                  DBUS_TYPE_STRING, &new_owner, DBUS_TYPE_INVALID) &&
            names_.object_name == name) {
            known_absent_ = *new_owner == '\0';
        }
        dbus_message_unref(message);
    }
}

namespace {

// The calls of one sample in flight, cancelled and freed when it goes.
class InFlight {
  public:
    ~InFlight() {
        for (DBusPendingCall* call : calls_) {
            dbus_pending_call_cancel(call);
            dbus_pending_call_unref(call);
        }
    }
    // Sends `message` (taken; null is a failure) without waiting for its answer.
    bool Send(DBusConnection* connection, DBusMessage* message) {
        if (!message) return false;
        dbus_message_set_auto_start(message, FALSE);
        DBusPendingCall* call = nullptr;
        const bool sent = dbus_connection_send_with_reply(connection, message, &call, kFrontEndCallTimeoutMs);
        dbus_message_unref(message);
        if (!sent || !call) return false;
        calls_.push_back(call);
        return true;
    }
    // Whether call i got a method reply, waited for at most the call time-out from
    // now; an error reply or none in time is a failure.
    bool Answer(std::size_t i) {
        dbus_pending_call_block(calls_[i]);
        DBusMessage* answer = dbus_pending_call_steal_reply(calls_[i]);
        if (!answer) return false;
        const bool good = dbus_message_get_type(answer) == DBUS_MESSAGE_TYPE_METHOD_RETURN;
        dbus_message_unref(answer);
        return good;
    }
    std::size_t Size() const { return calls_.size(); }

  private:
    std::vector<DBusPendingCall*> calls_;
};

// The owner check, its answer noted: a "no" from the daemon holds until it says otherwise.
bool OwnerChecked(FrontEndBus& bus, DBusConnection* connection) {
    DBusMessage* reply = nullptr;
    if (!Call(connection,
              NewCall(kDaemon, kDaemonPath, kDaemon, "NameHasOwner", bus.Names().object_name.c_str()), &reply)) {
        return false;  // no answer: nothing is known
    }
    dbus_bool_t owned = FALSE;
    const bool read = dbus_message_get_args(reply, nullptr, DBUS_TYPE_BOOLEAN, &owned, DBUS_TYPE_INVALID);
    dbus_message_unref(reply);
    if (!read) return false;
    bus.NoteOwner(owned);
    return owned;
}

// After the owner check (answered by the bus daemon itself, so a daemon that does
// not answer gets no command), every command sent at once, the answers then taken
// in order. Each answer is waited for at most the call time-out after the one
// before it, so a front-end taking up to that long for each call, one after
// another, still has every call answered in time. The first that fails ends the
// delivery; the calls sent after it have gone already and their answers are left
// unread.
bool SendAtOnce(FrontEndBus& bus, DBusConnection* connection, const std::vector<std::string>& commands) {
    const platform::FrontEndNames& names = bus.Names();
    if (!OwnerChecked(bus, connection)) return false;
    InFlight calls;
    for (const std::string& command : commands) {
        // A front-end that is not running stays not running: no bus activation.
        if (!calls.Send(connection, NewCommand(names, command))) return false;
    }
    for (std::size_t i = 0; i < calls.Size(); ++i) {
        if (!calls.Answer(i)) return false;
    }
    return true;
}

}  // namespace

bool SendFrontEndCommands(FrontEndBus& bus, const std::vector<std::string>& commands) {
    try {
        DBusConnection* connection = bus.Connection();
        if (!connection) return false;
        // A front-end that has answered a whole sample gets the next one at once;
        // after any failure, samples go call by call until one gets through whole.
        bool whole = false;
        if (bus.KnownAbsent()) {
            whole = false;  // no owner, as the daemon last said: nothing is asked of it
        } else if (bus.SendsAtOnce()) {
            whole = SendAtOnce(bus, connection, commands);
        } else {
            whole = OwnerChecked(bus, connection);
            for (std::size_t i = 0; whole && i < commands.size(); ++i) {
                // A front-end that is not running stays not running: no bus activation.
                whole = Call(connection, NewCommand(bus.Names(), commands[i]));
            }
        }
        bus.SetSendsAtOnce(whole);
        return whole;
    } catch (...) {
        bus.SetSendsAtOnce(false);
        return false;
    }
}
