// The whole link on real pseudo-terminals, against the ECU simulator, started and
// stopped the way the window does it: a silent ECU that wakes up, and an adapter
// pulled out mid-run and plugged back in under the same name.

#include "ecu/link/read_thread.h"

#include "tests/ecu/link_fixture.h"
#include "tests/support/sim_process.h"

#include <filesystem>
#include <fstream>

using namespace std::chrono_literals;

namespace {

const char kInitAnswerLine[] = "Response 0x80 0xf0 0x10 0x03 | 0xc1 0xef 0x8f | 0xc2";

class LinkPtyTest : public LinkTest {
protected:
    // A sample file that holds these values from the start.
    std::string Samples(const char* name, const char* values) {
        const std::string path = (dir_ / name).string();
        std::ofstream(path) << "0 " << values << "\n";
        return path;
    }
    LinkWindowState w;
};

TEST_F(LinkPtyTest, SilentEcuEndsTheThreadClosesThePortAndALaterStartWorks) {
    // Silent from the start (the adapter still echoes the requests).
    simtest::SimProcess ecu({"--samples", Samples("drive", "800 60 25.6"), "--fault", "silence:0:86400000"});
    const std::string device = ecu.ReadLine(30s).value_or("");
    ASSERT_FALSE(device.empty());
    ASSERT_TRUE(OpenPort(w, device));
    StartReadThread(w);
    ASSERT_TRUE(Pump([&] { return w.read_thread == nullptr; }));
    EXPECT_EQ(w.port, 0) << "the end handler closed the port";
    EXPECT_FALSE(w.fresh_data);
    ASSERT_TRUE(platform::WaitForAllThreadsGone(kWait));
    EXPECT_EQ(BufferLog(), std::string(kInitLine) + "\r\n");

    // Each later attempt fails the same way and leaves the same log: the file is
    // not written again (it keeps the old time it is given here).
    std::filesystem::last_write_time(BufferLogPath(),
                                     std::filesystem::file_time_type::clock::now() - std::chrono::hours(24 * 3650));
    const auto old_time = std::filesystem::last_write_time(BufferLogPath());
    for (int attempt = 0; attempt < 3; ++attempt) {
        ASSERT_TRUE(OpenPort(w, device));
        StartReadThread(w);
        ASSERT_TRUE(Pump([&] { return w.read_thread == nullptr; }));
        ASSERT_TRUE(platform::WaitForAllThreadsGone(kWait));
    }
    EXPECT_EQ(std::filesystem::last_write_time(BufferLogPath()), old_time);
    EXPECT_EQ(BufferLog(), std::string(kInitLine) + "\r\n");

    // The ECU wakes up; the window's next attempt starts from scratch.
    ecu.Command("wake");
    ASSERT_TRUE(OpenPort(w, device));
    StartReadThread(w);
    ASSERT_TRUE(Pump([&] { return w.fresh_data; }));
    EXPECT_EQ(w.snapshot.rpm, 800.0);
    EXPECT_EQ(w.snapshot.speed_kmh, 60.0);
    EXPECT_DOUBLE_EQ(w.snapshot.inj_ms, 25.6);
    StopReadThread(w, true);
    EXPECT_EQ(w.read_thread, nullptr);
    EXPECT_EQ(w.port, 0);
    EXPECT_EQ(BufferLog(), std::string(kInitLine) + "\r\n" + kInitAnswerLine + "\r\n");
}

TEST_F(LinkPtyTest, UnplugMidRunEndsTheThreadAndAReplugCarriesOnWithEveryTotal) {
    const std::string link = (dir_ / "ttyECU").string();
    EngineSnapshot before;
    {
        simtest::SimProcess ecu({"--link", link, "--samples", Samples("cruise", "800 60 25.6")});
        ASSERT_FALSE(ecu.ReadLine(30s).value_or("").empty());
        ASSERT_TRUE(OpenPort(w, link));
        StartReadThread(w);
        ASSERT_TRUE(Pump([&] { return w.snapshot.Total.time >= HoursOf(2 * kTickStepMs); }));

        ecu.Command("unplug 3600000");  // pulled out for good: its name goes with it
        // The hang-up ends the poll at once: the thread ends, it does not spin.
        ASSERT_TRUE(Pump([&] { return w.read_thread == nullptr; }));
        EXPECT_EQ(w.port, 0) << "the dead descriptor is closed";
        EXPECT_FALSE(std::filesystem::is_symlink(link));
        before = w.snapshot;
    }
    ASSERT_TRUE(platform::WaitForAllThreadsGone(kWait));

    fake_tick_ms += 10u * 3600u * 1000u;  // ten hours without a link
    // Plugged back in under the same name, now crawling in traffic.
    simtest::SimProcess replugged({"--link", link, "--samples", Samples("crawl", "800 3 25.6")});
    ASSERT_FALSE(replugged.ReadLine(30s).value_or("").empty());
    ASSERT_TRUE(OpenPort(w, link));
    StartReadThread(w);
    ASSERT_TRUE(Pump([&] { return w.fresh_data; }));
    ExpectSameTotals(w.snapshot, before);  // the new thread's first poll only starts the clock
    EXPECT_EQ(w.snapshot.speed_kmh, 3.0);
    ASSERT_TRUE(Pump([&] { return w.snapshot.Total.time >= before.Total.time + HoursOf(2 * kTickStepMs); }));
    StopReadThread(w, true);
    ASSERT_EQ(w.read_thread, nullptr);

    const EngineSnapshot& after = w.snapshot;
    EXPECT_GE(after.Total.trip, before.Total.trip);
    EXPECT_GE(after.Tank.inj, before.Tank.inj);
    EXPECT_LT(after.Total.time, 1.0) << "ten hours without a link must not count";
    EXPECT_DOUBLE_EQ(after.Total.time - before.Total.time, after.Traffic.time - before.Traffic.time)
        << "everything after the replug was below 7 km/h";
    EXPECT_EQ(before.Traffic.time, 0.0);
}

}  // namespace
