// A reader thread against the ECU on a serial device, in a process of its own, so
// that a test can stop and continue the whole process (SIGSTOP, SIGCONT) as a
// stalled host does. It opens the port and starts the thread as the window does,
// pumps the hand-overs, and once the file STOP_FILE appears stops the thread and
// prints what the thread integrated.
//
// Usage: link_stall_probe DEVICE DIR STOP_FILE
// Prints "sampling" after the first hand-over, and at the end one line:
// "polled_ms P total_ms T trip_km D", P the time from the first hand-over to the
// last, T and D the Total accumulator's time and distance.

#include "ecu/link/read_thread.h"
#include "lib/program_dir.h"
#include "platform/main_thread.h"
#include "platform/thread.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>

int main(int argc, char** argv) {
    using namespace std::chrono_literals;
    using Clock = std::chrono::steady_clock;
    if (argc != 4) {
        std::fprintf(stderr, "usage: link_stall_probe DEVICE DIR STOP_FILE\n");
        return 2;
    }
    platform::SetMainThread();
    lib::SetProgramDirectoryForTests(argv[2]);  // buffer.log goes there
    const std::filesystem::path stop_file = argv[3];

    LinkWindowState w;
    if (!OpenPort(w, argv[1])) {
        std::fprintf(stderr, "link_stall_probe: %s does not open\n", argv[1]);
        return 1;
    }
    StartReadThread(w);
    std::optional<Clock::time_point> first;
    Clock::time_point last;
    const auto give_up = Clock::now() + 120s;
    while (w.read_thread != nullptr && !std::filesystem::exists(stop_file) && Clock::now() < give_up) {
        w.fresh_data = false;
        platform::PumpMainThreadUntil([&] { return w.fresh_data || w.read_thread == nullptr; }, 50ms);
        if (!w.fresh_data) continue;
        last = Clock::now();
        if (!first) {
            first = last;
            std::printf("sampling\n");
            std::fflush(stdout);
        }
    }
    const bool ran_to_the_stop = w.read_thread != nullptr;
    StopReadThread(w, true);
    if (!platform::WaitForAllThreadsGone(60s)) return 1;
    const double polled_ms = first ? std::chrono::duration<double, std::milli>(last - *first).count() : 0;
    std::printf("polled_ms %.3f total_ms %.3f trip_km %.9f\n", polled_ms, w.snapshot.Total.time * 3600000.0,
                w.snapshot.Total.trip);
    std::fflush(stdout);
    return ran_to_the_stop ? 0 : 1;
}
