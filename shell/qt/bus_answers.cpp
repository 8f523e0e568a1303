/*
 * Opens a private libdbus connection and pumps it by hand, first through authentication, then
 * through the Hello call, with one deadline shared by both waits.
 */
#include "shell/qt/bus_answers.h"

#include <dbus/dbus.h>

namespace platform {

bool BusAnswers(const std::string& address, std::chrono::milliseconds bound) {
    using Clock = std::chrono::steady_clock;
    static const bool threads_ready = dbus_threads_init_default();
    if (!threads_ready) return false;
    DBusError error;
    dbus_error_init(&error);
    DBusConnection* connection = dbus_connection_open_private(address.c_str(), &error);
    dbus_error_free(&error);
    if (connection == nullptr) return false;
    dbus_connection_set_exit_on_disconnect(connection, FALSE);
    const Clock::time_point deadline = Clock::now() + bound;
    auto left_ms = [&] {
        // Rounded up, so 0.4 ms left still counts as 1; past the deadline it gives zero or less.
        return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count());
    };
    bool answered = true;
    // Authentication advances inside read_write, which returns false once the connection is lost.
    while (answered && !dbus_connection_get_is_authenticated(connection))
        answered = left_ms() > 0 && dbus_connection_read_write(connection, left_ms());
    if (answered) {
        DBusMessage* hello = dbus_message_new_method_call("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                          "org.freedesktop.DBus", "Hello");
        DBusMessage* reply = nullptr;
        if (hello != nullptr && left_ms() > 0) {
            dbus_error_init(&error);
            reply = dbus_connection_send_with_reply_and_block(connection, hello, left_ms(), &error);
            dbus_error_free(&error);
        }
        if (hello != nullptr) dbus_message_unref(hello);
        // An error reply also leaves reply null, so it counts as no answer.
        answered = reply != nullptr;
        if (reply != nullptr) dbus_message_unref(reply);
    }
    // A private connection has to be closed before its last reference goes.
    dbus_connection_close(connection);
    dbus_connection_unref(connection);
    return answered;
}

}  // namespace platform
