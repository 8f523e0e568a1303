// The Windows build's poll rate on a COM port under Wine against the Linux ECU
// simulator at 4800 baud, as a share of what the line allows for one exchange
// (the same limit as bench/poll_rate_bench.cpp): the 19 request bytes coming back
// as the adapter's echo and the 10-byte answer at 10 bits a byte, the ECU's
// response time and the 50 ms pause after each poll. Run by poll_rate_wine.sh,
// which starts the simulator with these figures (town profile, --response-ms 25,
// --baud 4800) behind COM7.
//
// Prints the rate, the limit and their ratio; exits 0 when the ratio reaches the
// target, 1 when it does not, 2 when there was nothing to measure.

#include "ecu/link/read_thread.h"
#include "lib/program_dir.h"
#include "platform/main_thread.h"
#include "platform/thread.h"
#include "tests/ecu/ecu_session.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr int kBaud = 4800;
constexpr int kResponseMs = 25;
constexpr double kRequestBytes = 19, kAnswerBytes = 10, kBitsPerByte = 10;
constexpr double kTarget = 0.98;
constexpr auto kDefaultMeasure = std::chrono::seconds(10);

double LineLimitPollsPerSecond() {
    const double exchange_s = (kRequestBytes + kAnswerBytes) * kBitsPerByte / kBaud + kResponseMs / 1000.0 +
                              std::chrono::duration<double>(kPollPause).count();
    return 1.0 / exchange_s;
}

}  // namespace

int main(int argc, char** argv) {
    using clock = std::chrono::steady_clock;
    const auto measure = argc > 1 ? std::chrono::seconds(std::atoi(argv[1])) : kDefaultMeasure;
    const auto session = ecurecord::EcuSession::FromEnvironment();
    if (!session) {
        std::fprintf(stderr, "poll_rate_wine: no simulator; run it by bench/win32/poll_rate_wine.sh\n");
        return 2;
    }
    platform::SetMainThread();
    lib::SetProgramDirectoryForTests(session->FreshFolder("program").string());

    LinkWindowState w;
    if (!OpenPort(w, session->Port())) {
        std::fprintf(stderr, "poll_rate_wine: cannot open %s\n", session->Port().c_str());
        return 2;
    }
    StartReadThread(w);
    int polls = 0;
    clock::time_point first, last;
    std::vector<double> periods_ms;
    const auto end = clock::now() + measure;
    while (clock::now() < end && w.read_thread != nullptr) {
        if (!platform::PumpMainThreadUntil([&] { return w.fresh_data || w.read_thread == nullptr; },
                                           std::chrono::seconds(5)) ||
            !w.fresh_data)
            break;
        w.fresh_data = false;
        const auto now = clock::now();
        if (polls > 0) periods_ms.push_back(std::chrono::duration<double, std::milli>(now - last).count());
        last = now;
        if (polls++ == 0) first = last;
    }
    const bool ended_early = w.read_thread == nullptr;
    StopReadThread(w, true);
    platform::WaitForAllThreadsGone(std::chrono::seconds(30));
    lib::SetProgramDirectoryForTests("");

    const double seconds = std::chrono::duration<double>(last - first).count();
    if (polls < 2 || seconds <= 0) {
        std::fprintf(stderr, "poll_rate_wine: the link delivered no samples\n");
        return 2;
    }
    const double rate = (polls - 1) / seconds;
    const double limit = LineLimitPollsPerSecond();
    std::sort(periods_ms.begin(), periods_ms.end());
    std::printf("polls %d in %.3f s%s\nperiod_ms median %.2f, longest %.2f (the line's: %.2f)\npolls_per_s %.4f\nline_limit_per_s %.4f\nratio %.5f (target %.2f: %s)\n",
                polls, seconds, ended_early ? " (the thread ended early)" : "", periods_ms[periods_ms.size() / 2],
                periods_ms.back(), 1000 / limit, rate, limit, rate / limit, kTarget,
                rate / limit >= kTarget ? "met" : "missed");
    return rate / limit >= kTarget ? 0 : 1;
}
