/*
 * Turns a stop signal or a RequestStop call into a flag to check and a pipe byte to poll for.
 */
#include "tools/ecu_sim/stop_signal.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace ecusim {
namespace {

std::atomic<bool> g_stop{false};
int g_wake[2] = {-1, -1};

void OnStopSignal(int) {
    // write may change errno, which the interrupted code may be about to test.
    const int saved = errno;
    g_stop.store(true);
    if (g_wake[1] >= 0) {
        const char byte = 1;
        [[maybe_unused]] const ssize_t n = write(g_wake[1], &byte, 1);
    }
    errno = saved;
}

}  // namespace

bool InstallStopSignals() {
    // Non-blocking, so a full pipe cannot hang the handler; made before the handlers that write to
    // it.
    if (pipe2(g_wake, O_CLOEXEC | O_NONBLOCK) != 0) return false;
    struct sigaction sa {};
    sa.sa_handler = OnStopSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGHUP, &sa, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
    return true;
}

void RequestStop() { OnStopSignal(0); }

bool StopRequested() { return g_stop.load(); }

int StopWakeFd() { return g_wake[0]; }

}  // namespace ecusim
