// The termination requests in the Qt program: the POSIX signal pipe, watched by a
// QSocketNotifier in the event loop.

#include "platform/signals.h"

#include "platform/linux/signal_pipe.h"

#include <QSocketNotifier>

namespace platform {

struct TerminationSignals::Watch {
    SignalPipe pipe;
    // Declared after the pipe: it goes first, while the pipe is still open.
    std::unique_ptr<QSocketNotifier> notifier;
};

TerminationSignals::TerminationSignals(std::function<void(int)> on_signal) : watch_(std::make_unique<Watch>()) {
    const int fd = watch_->pipe.ReadEnd();
    if (fd < 0) return;
    watch_->notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    Watch* watch = watch_.get();
    QObject::connect(watch->notifier.get(), &QSocketNotifier::activated, watch->notifier.get(),
                     [watch, on_signal = std::move(on_signal)] {
                         for (int signal : watch->pipe.Take())
                             if (on_signal) on_signal(signal);
                     });
}

TerminationSignals::~TerminationSignals() = default;

bool TerminationSignals::Installed() const { return watch_->pipe.Installed(); }

}  // namespace platform
