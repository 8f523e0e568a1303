#include "shell/qt/toolkit_session_bus.h"

#include "platform/linux/bus_connection.h"

#include <QAccessible>

#include <cstdlib>
#include <optional>
#include <string>

namespace platform {

namespace {

constexpr const char* kAddressVariable = "DBUS_SESSION_BUS_ADDRESS";

}  // namespace

void StartToolkitAccessibility(std::chrono::milliseconds bound) {
    const std::string address = SessionBusAddress();
    if (address.empty() || BusAnswers(address, bound)) {
        (void)QAccessible::isActive();  // the bridge, on a bus that answers (or on none)
        return;
    }
    std::optional<std::string> saved;
    if (const char* value = std::getenv(kAddressVariable)) saved = value;
    // An address that refuses at once: a path that cannot exist.
    ::setenv(kAddressVariable, "unix:path=/nonexistent/vimk-hung-session-bus", 1);
    (void)QAccessible::isActive();
    if (saved) {
        ::setenv(kAddressVariable, saved->c_str(), 1);
    } else {
        ::unsetenv(kAddressVariable);
    }
}

}  // namespace platform
