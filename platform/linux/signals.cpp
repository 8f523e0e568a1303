// The termination requests on Linux: the signal pipe (platform/linux/signal_pipe.h),
// watched by a thread of its own that hands each signal to the main thread. The
// thread never waits for the main thread (it posts), so the destructor, on the main
// thread, wakes it through a pipe of its own and joins it at once; a signal handed
// over but not yet run when the object goes is dropped.

#include "platform/signals.h"

#include "platform/linux/main_thread_post.h"
#include "platform/linux/signal_pipe.h"

#include <poll.h>
#include <unistd.h>
#include <fcntl.h>

#include <cerrno>
#include <system_error>
#include <thread>

namespace platform {

namespace {

// What the posted calls need; they may run after the object has gone.
struct Delivery {
    std::function<void(int)> on_signal;
    bool gone = false;  // main thread only
};

}  // namespace

struct TerminationSignals::Watch {
    SignalPipe pipe;
    int stop[2] = {-1, -1};
    std::shared_ptr<Delivery> delivery = std::make_shared<Delivery>();
    std::thread thread;

    // The watching thread: until the stop pipe is readable.
    void Run() {
        pollfd fds[2] = {{pipe.ReadEnd(), POLLIN, 0}, {stop[0], POLLIN, 0}};
        for (;;) {
            if (::poll(fds, 2, -1) < 0) {
                if (errno == EINTR) continue;
                return;
            }
            if (fds[1].revents != 0) return;
            if (fds[0].revents & (POLLERR | POLLNVAL)) return;
            for (int signal : pipe.Take()) {
                PostToMainThread([delivery = delivery, signal] {
                    if (!delivery->gone && delivery->on_signal) delivery->on_signal(signal);
                });
            }
        }
    }
};

TerminationSignals::TerminationSignals(std::function<void(int)> on_signal) : watch_(std::make_unique<Watch>()) {
    watch_->delivery->on_signal = std::move(on_signal);
    if (watch_->pipe.ReadEnd() < 0) return;
    if (::pipe2(watch_->stop, O_CLOEXEC) != 0) {
        watch_->stop[0] = watch_->stop[1] = -1;
        return;
    }
    try {
        watch_->thread = std::thread([watch = watch_.get()] { watch->Run(); });
    } catch (const std::system_error&) {
        // No thread: the signals are caught but never handed on; Installed() says so.
    }
}

TerminationSignals::~TerminationSignals() {
    watch_->delivery->gone = true;
    if (watch_->thread.joinable()) {
        const char byte = 0;
        while (::write(watch_->stop[1], &byte, 1) < 0 && errno == EINTR) {
        }
        watch_->thread.join();
    }
    for (int fd : watch_->stop)
        if (fd >= 0) ::close(fd);
}

bool TerminationSignals::Installed() const { return watch_->pipe.Installed() && watch_->thread.joinable(); }

}  // namespace platform
