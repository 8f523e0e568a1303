// A stalled process is not a driving car: the reader thread in a process of its
// own, against the ECU simulator at a steady 60 km/h, is stopped (SIGSTOP) for
// several seconds and continued. What it stores grows by the time it polled and
// at most one longest exchange more, and agrees with the simulator's journal
// counted by the same rule.

#include "tests/ecu/link_fixture.h"
#include "tests/support/frozen_process.h"
#include "tests/support/sim_process.h"
#include "tests/support/sim_record.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <thread>

extern char** environ;

using namespace std::chrono_literals;
using steady = std::chrono::steady_clock;

namespace {

// The probe as a child process; its output goes to a file the test reads.
class Probe {
public:
    Probe(const std::vector<std::string>& args, const std::filesystem::path& out) : out_(out) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        std::vector<char*> argv;
        static char program[] = VIMK_LINK_STALL_PROBE_PATH;
        argv.push_back(program);
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, program, &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Probe() {
        if (pid_ > 0) {
            ::kill(pid_, SIGCONT);
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    pid_t pid() const { return pid_; }
    std::string Output() const {
        std::ifstream in(out_, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    bool WaitFor(const std::string& text, std::chrono::seconds limit) const {
        const auto end = steady::now() + limit;
        while (Output().find(text) == std::string::npos) {
            if (steady::now() > end) return false;
            std::this_thread::sleep_for(10ms);
        }
        return true;
    }
    // The exit status, once it has ended of itself within limit.
    std::optional<int> Wait(std::chrono::seconds limit) {
        const auto end = steady::now() + limit;
        while (steady::now() < end) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return WIFEXITED(status) ? std::optional<int>(WEXITSTATUS(status)) : std::nullopt;
            }
            std::this_thread::sleep_for(10ms);
        }
        return std::nullopt;
    }

private:
    std::filesystem::path out_;
    pid_t pid_ = -1;
};

class LinkStallTest : public LinkTest {};

TEST_F(LinkStallTest, AStoppedProcessCountsAtMostOneLongestExchangeOfItsStop) {
    const std::filesystem::path samples = dir_ / "cruise";
    std::ofstream(samples) << "0 3000 60 4.0\n";
    const std::filesystem::path journal = dir_ / "journal", events = dir_ / "events";
    simtest::SimProcess sim({"--samples", samples.string(), "--journal", journal.string(), "--events",
                             events.string()});
    const std::string device = sim.ReadLine(30s).value_or("");
    ASSERT_FALSE(device.empty());

    const std::filesystem::path stop_file = dir_ / "stop";
    Probe probe({device, dir_.string(), stop_file.string()}, dir_ / "probe.out");
    ASSERT_GT(probe.pid(), 0);
    ASSERT_TRUE(probe.WaitFor("sampling", 60s)) << probe.Output();
    std::this_thread::sleep_for(2s);

    constexpr auto kStop = 8s;  // well above the bound, so counting the stop shows
    double stopped_ms = 0;
    {
        testsupport::FrozenProcess frozen(probe.pid());
        ASSERT_TRUE(frozen.Stopped());
        const auto from = steady::now();
        std::this_thread::sleep_for(kStop);
        stopped_ms = std::chrono::duration<double, std::milli>(steady::now() - from).count();
    }  // continued
    std::this_thread::sleep_for(2s);
    std::ofstream(stop_file) << "";
    ASSERT_EQ(probe.Wait(60s), 0) << probe.Output();

    double polled_ms = 0, total_ms = 0, trip_km = 0;
    std::string word;
    std::istringstream line(probe.Output().substr(probe.Output().find("polled_ms")));
    ASSERT_TRUE(line >> word >> polled_ms >> word >> total_ms >> word >> trip_km) << probe.Output();

    // What was polled: the run from the first sample to the last, without the stop.
    const double driving_ms = polled_ms - stopped_ms;
    EXPECT_LE(total_ms, driving_ms + kMaxSampleIntervalMs + 200.0)
        << "polled " << polled_ms << " ms, stopped " << stopped_ms << " ms";
    EXPECT_GE(total_ms, driving_ms - 1000.0) << "the polls before and after the stop count";
    EXPECT_NEAR(trip_km, 60.0 * total_ms / 3600000.0, 1e-9) << "distance follows the counted time";

    // The ground truth counted by the same rule agrees, up to a sample at either end.
    const auto record = ecurecord::Integrate(ecurecord::ReadJournal(journal), ecurecord::ReadEvents(events).inits_ms);
    EXPECT_NEAR(total_ms, record.all.time * 3600000.0, 1000.0);
}

}  // namespace
