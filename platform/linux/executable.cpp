/*
 * Finds the running executable's path and directory through /proc.
 */
#include "platform/executable.h"

#include <unistd.h>

namespace platform {

const char kPathSeparator = '/';

// The link /proc/self/exe names the executable.
std::string ExecutablePath() {
    char path[4096];
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    return n > 0 ? std::string(path, static_cast<std::size_t>(n)) : std::string();
}

std::string ExecutableDirectory() {
    const std::string exe = ExecutablePath();
    const std::size_t slash = exe.rfind('/');
    if (slash == std::string::npos) return ".";
    // For "/app" the result is empty, so adding a separator and a name still gives an absolute
    // path; an unreadable link gives "." above.
    return slash == 0 ? std::string() : exe.substr(0, slash);
}

}  // namespace platform
