#pragma once
// Subsystem: the program entry.
// The system's requests to end the program (a shutdown of the car PC, Ctrl+C, a
// closed terminal; on POSIX SIGTERM, SIGINT and SIGHUP) end it the ordinary way:
// the window is closed and its destructor saves everything. Nothing runs at the
// moment of the request: it is handed to the main thread, where the callback runs
// from the event loop.
//
// One object at a time, created and destroyed on the main thread; the destructor
// puts back what was there before. On Linux the request comes through the
// main-thread dispatcher (platform/main_thread.h): the main thread must be marked
// and its event loop must serve the dispatcher while the object lives.

#include <functional>
#include <memory>

namespace platform {

class TerminationSignals {
public:
    explicit TerminationSignals(std::function<void(int signal)> on_signal);
    ~TerminationSignals();
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

    // False when the requests could not be caught (the program runs on without).
    bool Installed() const;

private:
    struct Watch;
    std::unique_ptr<Watch> watch_;
};

}  // namespace platform
