// The link against the ECU simulator: the adapter is pulled out mid-run and comes
// back under the same name; the window's attempts reopen it as its main cycle
// would, and every total carries on without the time the link was down.

#include "ecu/read_thread.h"

#include "tests/ecu/link_fixture.h"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <thread>

extern char** environ;

using namespace std::chrono_literals;
using steady = std::chrono::steady_clock;

namespace {

class SimProcess {
public:
    explicit SimProcess(const std::string& link) {
        int out[2], in[2];
        if (pipe(out) != 0 || pipe(in) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        posix_spawn_file_actions_addclose(&actions, in[1]);
        const char* argv[] = {VIMK_ECU_SIM_PATH, "--link", link.c_str(), "--profile", "motorway", nullptr};
        if (posix_spawn(&pid_, VIMK_ECU_SIM_PATH, &actions, nullptr, const_cast<char**>(argv), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        close(in[0]);
        stdout_ = out[0];
        stdin_ = in[1];
    }
    ~SimProcess() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            int status;
            waitpid(pid_, &status, 0);
        }
        close(stdout_);
        close(stdin_);
    }
    // The first line of output: the device; empty when none came.
    std::string Device() {
        std::string line;
        char c;
        pollfd p{stdout_, POLLIN, 0};
        while (poll(&p, 1, 30000) > 0 && read(stdout_, &c, 1) == 1 && c != '\n') line.push_back(c);
        return line;
    }
    void Command(const std::string& line) { (void)!write(stdin_, (line + "\n").data(), line.size() + 1); }
    bool running() const { return pid_ > 0; }

private:
    pid_t pid_ = -1;
    int stdout_ = -1, stdin_ = -1;
};

class LinkSimTest : public LinkTest {
protected:
    void SetUp() override {
        LinkTest::SetUp();
        TReadThread::SetTickSourceForTests({});  // the simulator runs in real time
    }
    // What the main cycle does on each tick while no thread runs.
    bool OpenAndStartWithin(const std::string& name, std::chrono::seconds limit) {
        const auto end = steady::now() + limit;
        while (steady::now() < end) {
            if (OpenPort(w, name)) {
                StartReadThread(w);
                return true;
            }
            platform::PumpMainThreadUntil([] { return false; }, 50ms);
        }
        return false;
    }
    // Waits for n hand-overs; returns the time of the first and the last.
    bool Samples(int n, steady::time_point& first, steady::time_point& last) {
        for (int i = 0; i < n; ++i) {
            w.fresh_data = false;
            if (!Pump([&] { return w.fresh_data || w.read_thread == nullptr; }) || !w.fresh_data) return false;
            last = steady::now();
            if (i == 0) first = last;
        }
        return true;
    }
    LinkWindowState w;
};

TEST_F(LinkSimTest, UnplugAndReplugUnderTheSameNameKeepEveryTotalAndSkipTheDownTime) {
    const std::string link = (dir_ / "ttyECU").string();
    SimProcess sim(link);
    ASSERT_TRUE(sim.running());
    ASSERT_FALSE(sim.Device().empty());

    ASSERT_TRUE(OpenAndStartWithin(link, 30s));
    steady::time_point first1, last1, first2, last2;
    ASSERT_TRUE(Samples(8, first1, last1));

    sim.Command("unplug 2000");
    ASSERT_TRUE(Pump([&] { return w.read_thread == nullptr; })) << "the hang-up ends the thread";
    EXPECT_EQ(w.port, 0);
    const EngineSnapshot before = w.snapshot;
    EXPECT_GT(before.Total.trip, 0.0) << "moving on the motorway";
    EXPECT_GT(before.Total.time, 0.0);

    ASSERT_TRUE(OpenAndStartWithin(link, 30s)) << "the adapter is back under its name";
    ASSERT_TRUE(Samples(1, first2, last2));
    ExpectSameTotals(w.snapshot, before);
    ASSERT_TRUE(Samples(8, first2, last2));
    StopReadThread(w, true);
    ASSERT_EQ(w.read_thread, nullptr);

    const EngineSnapshot& after = w.snapshot;
    EXPECT_GE(after.Total.trip, before.Total.trip);
    EXPECT_GE(after.Total.inj, before.Total.inj);
    // The integrated time is the time the link was up, give or take the samples
    // caught between two hand-overs; the two seconds and more without it are not in it.
    const double up_ms = std::chrono::duration<double, std::milli>((last1 - first1) + (last2 - first2)).count();
    const double counted_ms = after.Total.time * 3600.0 * 1000.0;
    EXPECT_LT(counted_ms, up_ms + 1000.0);
    EXPECT_GT(counted_ms, 0.0);
    EXPECT_DOUBLE_EQ(after.Current.time, after.Total.time);
}

}  // namespace
