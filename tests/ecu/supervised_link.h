#pragma once
// The link as the window's main cycle keeps it, for tests and benchmarks that are
// the main thread: every 250 ms tick, while no reader thread runs, the port is
// opened again and, once it opens, a reader thread started; between ticks the
// main thread serves the reader's hand-overs and end handler. Every hand-over is
// counted when it arrives, with its time.

#include "ecu/link/read_thread.h"

#include <chrono>
#include <functional>
#include <string>

class SupervisedLink {
public:
    using clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds kTick{250};

    explicit SupervisedLink(std::string port) : port_(std::move(port)) {}
    // Stops the reader thread and waits for its end.
    ~SupervisedLink();
    SupervisedLink(const SupervisedLink&) = delete;
    SupervisedLink& operator=(const SupervisedLink&) = delete;

    // Runs the cycle until done() holds (looked at after every hand-over, end and
    // tick) or limit has passed; returns done().
    bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds limit);
    // Asks the reader thread to stop and serves it until it has ended.
    void Stop();

    LinkWindowState w;  // the window's part: port, thread, snapshot
    int starts = 0;     // reader threads started
    int samples = 0;    // hand-overs seen
    int samples_of_this_thread = 0;
    clock::time_point first_sample{}, last_sample{};

private:
    void Observe();
    std::string port_;
    clock::time_point next_tick_{};
};
