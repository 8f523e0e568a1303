/*
 * Opens private libdbus connections so that one deadline covers both the authentication and the
 * Hello call a bus wants first. OpenBusWithin does the work; BusAnswers uses it as a probe and
 * drops the connection at once. SessionBusAddress only looks for an address in the environment and
 * connects to nothing. A failure after the connection is open goes through Release.
 */
#include "platform/linux/bus_connection.h"

#include <dbus/dbus.h>
#include <sys/stat.h>

#include <cstdlib>

namespace platform {

namespace {

constexpr const char* kDaemon = "org.freedesktop.DBus";
constexpr const char* kDaemonPath = "/org/freedesktop/DBus";

// libdbus wants a private connection closed before its last reference goes; an unref alone would
// be a misuse.
void Release(DBusConnection* connection) {
    dbus_connection_close(connection);
    dbus_connection_unref(connection);
}

}  // namespace

DBusConnection* OpenBusWithin(const std::string& address, std::chrono::milliseconds bound, bool* accepted) {
    using Clock = std::chrono::steady_clock;
    if (accepted != nullptr) *accepted = false;
    // Runs once per process, ahead of the first connection opened here; a failure is remembered,
    // so later calls return null too.
    static const bool threads_ready = dbus_threads_init_default();
    if (!threads_ready || address.empty()) return nullptr;
    const Clock::time_point deadline = Clock::now() + bound;
    auto left_ms = [&] {
        // Rounded up, so 0.4 ms left counts as 1 and not as time run out.
        return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count());
    };
    DBusError error;
    dbus_error_init(&error);
    DBusConnection* connection = dbus_connection_open_private(address.c_str(), &error);
    dbus_error_free(&error);
    if (connection == nullptr) return nullptr;
    if (accepted != nullptr) *accepted = true;
    dbus_connection_set_exit_on_disconnect(connection, FALSE);
    // libdbus's blocking calls do not count the authentication against their
    // time-out: it is driven here, within the bound.
    while (!dbus_connection_get_is_authenticated(connection)) {
        if (left_ms() <= 0 || !dbus_connection_read_write(connection, left_ms())) {
            Release(connection);
            return nullptr;
        }
    }
    // The greeting, by hand: dbus_bus_register would wait up to 25 s.
    DBusMessage* hello = dbus_message_new_method_call(kDaemon, kDaemonPath, kDaemon, "Hello");
    DBusMessage* reply = nullptr;
    if (hello != nullptr && left_ms() > 0) {
        dbus_error_init(&error);
        // Null for an error reply as well as for a time-out, so a refused Hello ends like no
        // answer.
        reply = dbus_connection_send_with_reply_and_block(connection, hello, left_ms(), &error);
        dbus_error_free(&error);
    }
    if (hello != nullptr) dbus_message_unref(hello);
    if (reply == nullptr) {
        Release(connection);
        return nullptr;
    }
    dbus_message_unref(reply);
    return connection;
}

std::string SessionBusAddress() {
    if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address != nullptr && *address != '\0') {
        return address;
    }
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && *runtime != '\0') {
        const std::string socket = std::string(runtime) + "/bus";
        struct stat info{};
        // Checked so that a runtime directory without a bus socket gives no address.
        if (::stat(socket.c_str(), &info) == 0 && S_ISSOCK(info.st_mode)) return "unix:path=" + socket;
    }
    return {};
}

bool BusAnswers(const std::string& address, std::chrono::milliseconds bound) {
    DBusConnection* connection = OpenBusWithin(address, bound);
    if (connection == nullptr) return false;
    Release(connection);
    return true;
}

}  // namespace platform
