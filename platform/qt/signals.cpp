/*
 * Carries termination signals from the handler into the Qt event loop through a pipe. The handler
 * writes the signal number as one byte; a socket notifier on the read end then has the callback
 * run as ordinary code, free of the handler's limits. The pipe and saved handlers are shared by
 * the process, so one object owns them at a time.
 */
#include "platform/signals.h"

#include <QSocketNotifier>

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
    // write may change errno, which the interrupted code may be about to read.
    const int saved_errno = errno;
    const unsigned char byte = static_cast<unsigned char>(signal);
    // Non-blocking: a full pipe already holds a pending request, which is enough.
    [[maybe_unused]] const ssize_t n = ::write(pipe_fds[1], &byte, 1);
    errno = saved_errno;
}

}  // namespace

TerminationSignals::TerminationSignals(std::function<void(int)> on_signal, QObject* parent)
    : QObject(parent), on_signal_(std::move(on_signal)) {
    if (pipe_fds[0] >= 0) return;  // another object owns the handlers
    if (::pipe2(pipe_fds, O_CLOEXEC | O_NONBLOCK) != 0) {
        pipe_fds[0] = pipe_fds[1] = -1;
        return;
    }
    notifier_ = new QSocketNotifier(pipe_fds[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] { ReadPipe(); });
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    installed_ = true;
    for (std::size_t i = 0; i < kSignals.size(); ++i)
        if (::sigaction(kSignals[i], &action, &previous[i]) != 0) installed_ = false;
}

TerminationSignals::~TerminationSignals() {
    if (notifier_ == nullptr) return;
    // The old handlers return before the pipe closes, or a late signal could write to a reused
    // descriptor.
    for (std::size_t i = 0; i < kSignals.size(); ++i) ::sigaction(kSignals[i], &previous[i], nullptr);
    delete notifier_;
    ::close(pipe_fds[0]);
    ::close(pipe_fds[1]);
    pipe_fds[0] = pipe_fds[1] = -1;
}

void TerminationSignals::ReadPipe() {
    unsigned char byte;
    // Reads until the non-blocking pipe is empty: SIGTERM then SIGINT gives two calls, 15 and 2.
    while (::read(pipe_fds[0], &byte, 1) == 1)
        if (on_signal_) on_signal_(byte);
}

}  // namespace platform
