#pragma once
// Subsystem: the program entry.
// The termination signals on POSIX (SIGTERM, SIGINT, SIGHUP) caught into a
// self-pipe. A signal handler may do almost nothing, so it only writes the signal
// number into the pipe; the event loop watches the other end and takes the numbers
// from there, on the main thread.
//
// One object at a time holds the handlers: a second one, while the first lives,
// installs nothing. Created and destroyed on the main thread; the destructor puts
// back the handlers that were there before and closes the pipe.

#include <vector>

namespace platform {

class SignalPipe {
public:
    SignalPipe();
    ~SignalPipe();
    SignalPipe(const SignalPipe&) = delete;
    SignalPipe& operator=(const SignalPipe&) = delete;

    // True when the pipe is there and every handler is in place.
    bool Installed() const { return installed_; }
    // The end to watch for reading; -1 when this object holds no pipe.
    int ReadEnd() const;
    // The signals caught since the last call, in order; never waits.
    std::vector<int> Take();

private:
    bool owner_ = false;
    bool installed_ = false;
};

}  // namespace platform
