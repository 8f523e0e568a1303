// The reader thread's poll rate against the ECU simulator at 4800 baud, as a
// share of what the line allows for one exchange: the 19 request bytes coming
// back as the adapter's echo and the 10-byte answer at 10 bits a byte, the ECU's
// response time and the 50 ms pause after each poll. The request itself costs
// nothing on a pseudo-terminal; on a real adapter it overlaps its own echo.

#include "ecu/read_thread.h"
#include "lib/program_dir.h"
#include "platform/main_thread.h"
#include "platform/thread.h"

#include <benchmark/benchmark.h>

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

extern char** environ;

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

// The simulator as a child process: its first line of output names its device.
class Simulator {
public:
    bool Start() {
        int out[2], in[2];
        if (pipe(out) != 0 || pipe(in) != 0) return false;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        posix_spawn_file_actions_addclose(&actions, in[1]);
        const std::string response = std::to_string(kResponseMs), baud = std::to_string(kBaud);
        const char* argv[] = {VIMK_ECU_SIM_PATH, "--profile", "town", "--response-ms", response.c_str(),
                              "--baud", baud.c_str(), nullptr};
        const int r = posix_spawn(&pid_, VIMK_ECU_SIM_PATH, &actions, nullptr, const_cast<char**>(argv), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        close(in[0]);
        stdin_ = in[1];  // held open: the simulator keeps reading its commands
        if (r != 0) {
            close(out[0]);
            pid_ = -1;
            return false;
        }
        std::string line;
        char c;
        pollfd p{out[0], POLLIN, 0};
        while (poll(&p, 1, 10000) > 0 && read(out[0], &c, 1) == 1 && c != '\n') line.push_back(c);
        close(out[0]);
        device_ = line;
        return !device_.empty();
    }
    ~Simulator() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            int status;
            waitpid(pid_, &status, 0);
        }
        if (stdin_ >= 0) close(stdin_);
    }
    const std::string& device() const { return device_; }

private:
    pid_t pid_ = -1;
    int stdin_ = -1;
    std::string device_;
};

void BM_PollRateAgainstSimulator(benchmark::State& state) {
    platform::SetMainThread();
    const auto dir = std::filesystem::temp_directory_path() / ("vimk_bench_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    lib::SetProgramDirectoryForTests(dir.string());

    Simulator sim;
    if (!sim.Start()) {
        state.SkipWithError("ecu-sim did not start (" VIMK_ECU_SIM_PATH ")");
        return;
    }
    double rate = 0;
    for (auto _ : state) {
        LinkWindowState w;
        if (!OpenPort(w, sim.device())) {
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
