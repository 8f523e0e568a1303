// The reader thread's poll rate against the ECU simulator at 4800 baud, as a
// share of what the line allows for one exchange: the 19 request bytes coming
// back as the adapter's echo and the 10-byte answer at 10 bits a byte, the ECU's
// response time and the 50 ms pause after each poll. The request itself costs
// nothing on a pseudo-terminal; on a real adapter it overlaps its own echo.

#include "ecu/link/read_thread.h"
#include "lib/program_dir.h"
#include "platform/main_thread.h"
#include "platform/thread.h"
#include "tests/support/sim_process.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

namespace {

constexpr int kBaud = 4800;
constexpr int kResponseMs = 25;
constexpr double kRequestBytes = 19, kAnswerBytes = 10, kBitsPerByte = 10;
constexpr auto kMeasure = std::chrono::seconds(10);

double LineLimitPollsPerSecond() {
    const double exchange_s = (kRequestBytes + kAnswerBytes) * kBitsPerByte / kBaud + kResponseMs / 1000.0 +
                              std::chrono::duration<double>(kPollPause).count();
    return 1.0 / exchange_s;
}

void BM_PollRateAgainstSimulator(benchmark::State& state) {
    platform::SetMainThread();
    const auto dir = std::filesystem::temp_directory_path() / ("vimk_bench_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    lib::SetProgramDirectoryForTests(dir.string());

    // The simulator's first line of output names its device; its stdin stays open
    // (it keeps reading its commands).
    simtest::SimProcess sim({"--profile", "town", "--response-ms", std::to_string(kResponseMs), "--baud",
                             std::to_string(kBaud)});
    const std::string device = sim.ReadLine(std::chrono::seconds(10)).value_or("");
    if (device.empty()) {
        state.SkipWithError("ecu-sim did not start (" VIMK_ECU_SIM_PATH ")");
        return;
    }
    double rate = 0;
    for (auto _ : state) {
        LinkWindowState w;
        if (!OpenPort(w, device)) {
            state.SkipWithError("cannot open the simulator's device");
            break;
        }
        StartReadThread(w);
        using clock = std::chrono::steady_clock;
        int polls = 0;
        clock::time_point first, last;
        const auto end = clock::now() + kMeasure;
        while (clock::now() < end && w.read_thread != nullptr) {
            if (!platform::PumpMainThreadUntil([&] { return w.fresh_data || w.read_thread == nullptr; },
                                               std::chrono::seconds(5)))
                break;
            if (!w.fresh_data) break;
            w.fresh_data = false;
            last = clock::now();
            if (polls++ == 0) first = last;
        }
        StopReadThread(w, true);
        const double seconds = std::chrono::duration<double>(last - first).count();
        state.SetIterationTime(seconds > 0 ? seconds : 1e-9);
        if (polls < 2 || seconds <= 0) {
            state.SkipWithError("the link delivered no samples");
            break;
        }
        rate = (polls - 1) / seconds;
    }
    platform::WaitForAllThreadsGone(std::chrono::seconds(30));
    lib::SetProgramDirectoryForTests("");
    std::filesystem::remove_all(dir);

    const double limit = LineLimitPollsPerSecond();
    state.counters["polls_per_s"] = rate;
    state.counters["line_limit_per_s"] = limit;
    state.counters["ratio"] = rate / limit;
    if (rate > 0 && rate / limit < 0.95) state.SkipWithError("poll rate below 0.95 of the line limit");
}

BENCHMARK(BM_PollRateAgainstSimulator)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
