/*
 * Drives the link from the calling thread: RunUntil opens the port and starts a reader when a tick
 * finds none, then pumps main-thread work until the next tick or the limit. RunUntil and Stop both
 * collect hand-overs through Observe, which turns the fresh_data flag into counts and times.
 */
#include "tests/ecu/supervised_link.h"

#include "platform/main_thread.h"

#include <algorithm>

SupervisedLink::~SupervisedLink() { Stop(); }

void SupervisedLink::Observe() {
    if (!w.fresh_data) return;
    w.fresh_data = false;
    last_sample = clock::now();
    if (samples++ == 0) first_sample = last_sample;
    ++samples_of_this_thread;
}

bool SupervisedLink::RunUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto end = clock::now() + limit;
    for (;;) {
        const auto now = clock::now();
        if (now >= next_tick_) {
            if (w.read_thread == nullptr && OpenPort(w, port_)) {
                StartReadThread(w);
                ++starts;
                samples_of_this_thread = 0;
            }
            // The timer's pace; ticks missed while the main thread was busy are not made up.
            next_tick_ += kTick;
            // With a tick due at 250 ms and now at 900, the sum 500 is already past, so the next
            // tick is 1150.
            if (next_tick_ <= now) next_tick_ = now + kTick;
        }
        if (done()) return true;
        if (now >= end) return false;
        const auto until = std::min(next_tick_, end);
        // Rounded up, so the pump does not wake just short of the tick and spin on zero waits.
        const auto wait = std::chrono::ceil<std::chrono::milliseconds>(until - clock::now());
        if (platform::PumpMainThreadUntil(
                [&] {
                    Observe();
                    return done();
                },
                std::max(wait, std::chrono::milliseconds(0))))
            return true;
    }
}

void SupervisedLink::Stop() {
    StopReadThread(w, true);
    Observe();
}
