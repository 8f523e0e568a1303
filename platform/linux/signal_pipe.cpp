/*
 * The handler is given no object, so the pipe lives in file-scope variables: the constructor
 * claims it, OnSignal writes into it and Take drains it. A read end of -1 means unclaimed, and
 * owner_ marks the claiming object.
 */
#include "platform/linux/signal_pipe.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr std::array<int, 3> kSignals = {SIGTERM, SIGINT, SIGHUP};
int pipe_fds[2] = {-1, -1};
struct sigaction previous[kSignals.size()];

void OnSignal(int signal) {
    // The interrupted code may be about to read errno, which write can change.
    const int saved_errno = errno;
    const unsigned char byte = static_cast<unsigned char>(signal);
    // Non-blocking: a full pipe already holds a pending request, which is enough.
    [[maybe_unused]] const ssize_t n = ::write(pipe_fds[1], &byte, 1);
    errno = saved_errno;
}

}  // namespace

SignalPipe::SignalPipe() {
    if (pipe_fds[0] >= 0) return;  // another object holds the handlers
    if (::pipe2(pipe_fds, O_CLOEXEC | O_NONBLOCK) != 0) {
        pipe_fds[0] = pipe_fds[1] = -1;
        return;
    }
    owner_ = true;
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    installed_ = true;
    for (std::size_t i = 0; i < kSignals.size(); ++i)
        if (::sigaction(kSignals[i], &action, &previous[i]) != 0) installed_ = false;
}

SignalPipe::~SignalPipe() {
    if (!owner_) return;
    // Handlers go back before the pipe closes, or a late signal would write to a closed or reused
    // descriptor.
    for (std::size_t i = 0; i < kSignals.size(); ++i) ::sigaction(kSignals[i], &previous[i], nullptr);
    ::close(pipe_fds[0]);
    ::close(pipe_fds[1]);
    pipe_fds[0] = pipe_fds[1] = -1;
}

int SignalPipe::ReadEnd() const { return owner_ ? pipe_fds[0] : -1; }

std::vector<int> SignalPipe::Take() {
    std::vector<int> signals;
    if (!owner_) return signals;
    // The non-blocking read returns -1 once the pipe is empty, ending the loop.
    unsigned char byte;
    while (::read(pipe_fds[0], &byte, 1) == 1) signals.push_back(byte);
    return signals;
}

}  // namespace platform
