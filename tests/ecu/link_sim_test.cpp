// The link against the ECU simulator: the adapter is pulled out mid-run and comes
// back under the same name; the window's attempts reopen it as its main cycle
// would, and every total carries on without the time the link was down.

#include "ecu/link/read_thread.h"

#include "tests/ecu/link_fixture.h"
#include "tests/support/sim_process.h"

using namespace std::chrono_literals;
using steady = std::chrono::steady_clock;

namespace {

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
    simtest::SimProcess sim({"--link", link, "--profile", "motorway"});
    ASSERT_TRUE(sim.running());
    ASSERT_FALSE(sim.ReadLine(30s).value_or("").empty());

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
