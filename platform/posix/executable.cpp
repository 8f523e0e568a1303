/*
 * Finds the running program's path through procfs and names threads.
 */
#include "platform/executable.h"

#include <pthread.h>
#include <unistd.h>

namespace platform {

std::string ExecutablePath() {
    char path[4096];
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    // readlink writes no terminator, so n sets the length; failure gives an empty string.
    return n > 0 ? std::string(path, static_cast<std::size_t>(n)) : std::string();
}

void NameThisThread(const char* name) { pthread_setname_np(pthread_self(), name); }

}  // namespace platform
