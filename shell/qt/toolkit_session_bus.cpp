#include "shell/qt/toolkit_session_bus.h"

#include "platform/linux/bus_connection.h"

#include <QAccessible>

#include <sys/stat.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace platform {

namespace {

constexpr const char* kAddressVariable = "DBUS_SESSION_BUS_ADDRESS";

// The session bus as libdbus finds it without starting one: the variable, else the
// user's bus socket. Empty when there is none.
std::string SessionBusAddress() {
    if (const char* address = std::getenv(kAddressVariable); address != nullptr && *address != '\0') return address;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && *runtime != '\0') {
        const std::string socket = std::string(runtime) + "/bus";
        struct stat info{};
        if (::stat(socket.c_str(), &info) == 0 && S_ISSOCK(info.st_mode)) return "unix:path=" + socket;
    }
    return {};
}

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
