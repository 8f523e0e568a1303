#pragma once
// SIGTERM, SIGINT and SIGHUP (a shutdown of the car PC, Ctrl+C, a closed terminal)
// end the program the ordinary way: the window is closed and its destructor saves
// everything. A signal handler may do almost nothing, so it only writes the signal
// number into a self-pipe; a QSocketNotifier on the other end runs the callback on
// the main thread from the event loop.
//
// One object at a time, created and destroyed on the main thread; the destructor
// puts back the handlers that were there before.

#include <QObject>

#include <functional>

class QSocketNotifier;

namespace platform {

class TerminationSignals : public QObject {
public:
    explicit TerminationSignals(std::function<void(int signal)> on_signal, QObject* parent = nullptr);
    ~TerminationSignals() override;
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

    // False when the pipe or a handler could not be set up (the program runs on without).
    bool Installed() const { return installed_; }

private:
    void ReadPipe();

    std::function<void(int)> on_signal_;
    QSocketNotifier* notifier_ = nullptr;
    bool installed_ = false;
};

}  // namespace platform
