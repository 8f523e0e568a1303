// The Windows build's link on a COM port under Wine, against the Linux ECU
// simulator on the pseudo-terminal behind that port: the init exchange as the
// Linux build logs it, the totals of a run against the simulator's journal, and
// the link back after each kind of fault, with the port opened again on the
// window's 250 ms cycle. with_ecu_sim.sh starts the simulator and this program.

#include "ecu/link/read_thread.h"
#include "lib/program_dir.h"
#include "platform/main_thread.h"
#include "platform/thread.h"
#include "platform/tick.h"

#include "tests/ecu/ecu_session.h"
#include "tests/ecu/link_fixture.h"
#include "tests/ecu/supervised_link.h"
#include "tests/support/sim_record.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

using namespace std::chrono_literals;
using ecurecord::EcuSession;
using ecurecord::Events;
using ecurecord::JournalLine;
using ecurecord::kInitAnswerLine;

namespace {

// Generous: Wine on a loaded machine is slow, and none of these bounds is a figure.
constexpr auto kPatience = std::chrono::milliseconds(30s);

class WineLinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        session_ = EcuSession::FromEnvironment();
        ASSERT_TRUE(session_) << "no simulator's session in the environment: run this program by "
                                  "tests/ecu/with_ecu_sim.sh";
        platform::SetMainThread();
        TReadThread::SetTickSourceForTests({});  // the system's own tick: the simulator runs in real time
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::replace(name.begin(), name.end(), '/', '_');  // a parameterized test's name
        program_dir_ = session_->FreshFolder("program_" + name);
        lib::SetProgramDirectoryForTests(program_dir_.string());
        // Whatever an earlier test of this session left in the records is older than this.
        mark_ms_ = ecurecord::LatestMs(session_->Journal(), session_->LinkEvents());
        link_.emplace(session_->Port());
    }
    void TearDown() override {
        if (link_) {
            link_->Stop();
            // The next test's part of the records starts after this one's last answer.
            (void)Journal();
        }
        link_.reset();
        EXPECT_TRUE(platform::WaitForAllThreadsGone(kPatience));
        lib::SetProgramDirectoryForTests("");
    }

    // This test's part of the simulator's journal. The simulator writes an answer's
    // line just after the answer's last byte, so the journal may trail the
    // hand-overs on a busy machine: it is read once it holds as many answers as
    // were handed over, or as it is when kPatience has passed, for the checks to
    // show what is missing.
    std::vector<JournalLine> Journal() const {
        const auto handed_over = static_cast<std::size_t>(link_ ? link_->samples : 0);
        const auto end = std::chrono::steady_clock::now() + kPatience;
        for (;;) {
            std::vector<JournalLine> journal = ecurecord::JournalAfter(session_->Journal(), mark_ms_);
            if (journal.size() >= handed_over || std::chrono::steady_clock::now() >= end) return journal;
            platform::Sleep(10ms);
        }
    }
    Events LinkEvents() const { return ecurecord::EventsAfter(session_->LinkEvents(), mark_ms_); }
    std::string BufferLog() const {
        std::ifstream in(program_dir_ / "buffer.log", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    bool RunUntilSamples(int n) {
        return link_->RunUntil([&] { return link_->samples >= n; }, kPatience);
    }

    std::optional<EcuSession> session_;
    std::filesystem::path program_dir_;
    double mark_ms_ = -1;
    std::optional<SupervisedLink> link_;
};

TEST_F(WineLinkTest, InitExchangeIsLoggedAsOnLinuxAndEveryAnswerIsHandedOverOnce) {
    ASSERT_TRUE(RunUntilSamples(5));
    link_->Stop();
    const LinkWindowState& w = link_->w;
    ASSERT_EQ(w.read_thread, nullptr);
    EXPECT_EQ(w.port, 0) << "the end handler closed the port";
    ASSERT_TRUE(platform::WaitForAllThreadsGone(kPatience)) << "buffer.log is written as the thread object goes";
    EXPECT_EQ(BufferLog(), std::string(kInitLine) + "\r\n" + kInitAnswerLine + "\r\n");

    EXPECT_EQ(link_->starts, 1);
    EXPECT_EQ(LinkEvents().inits_ms.size(), 1u);
    const std::vector<JournalLine> journal = Journal();
    EXPECT_EQ(journal.size(), static_cast<std::size_t>(link_->samples)) << "answered against handed over";
    ASSERT_FALSE(journal.empty());
    // The window shows the last answer, value for value as the simulator sent it.
    EXPECT_EQ(w.snapshot.rpm, journal.back().rpm);
    EXPECT_EQ(w.snapshot.speed_kmh, journal.back().speed_kmh);
    EXPECT_EQ(w.snapshot.inj_ms, journal.back().inj_ms);
}

TEST_F(WineLinkTest, TotalsOfARunMatchTheJournal) {
    // The totals a window carries from its settings file; the thread takes them over.
    LinkWindowState& w = link_->w;
    w.snapshot.Total = {100, 1000, 2};
    w.snapshot.Trip = {50, 500, 1};
    w.snapshot.Traffic = {1, 10, 0.25};
    w.snapshot.Tank = {20, 200, 0.5};
    const EngineSnapshot start = w.snapshot;
    ASSERT_TRUE(RunUntilSamples(60));
    link_->Stop();
    ASSERT_EQ(w.read_thread, nullptr);

    const ecurecord::Driven driven = ecurecord::Integrate(Journal(), LinkEvents().inits_ms);
    ASSERT_GT(driven.all.time, 0.0);
    ASSERT_GT(driven.all.trip, 0.0) << "a profile that moves";
    const struct {
        const char* name;
        const TripAccumulator& before;
        const TripAccumulator& after;
        const TripAccumulator& grown_by;
    } rows[] = {
        {"Current", start.Current, w.snapshot.Current, driven.all},
        {"Trip", start.Trip, w.snapshot.Trip, driven.all},
        {"Total", start.Total, w.snapshot.Total, driven.all},
        {"Traffic (below 7 km/h only)", start.Traffic, w.snapshot.Traffic, driven.traffic},
        {"Tank", start.Tank, w.snapshot.Tank, driven.all},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_NEAR(r.after.trip - r.before.trip, r.grown_by.trip, 0.01 * r.grown_by.trip);
        EXPECT_NEAR(r.after.inj - r.before.inj, r.grown_by.inj, 0.01 * r.grown_by.inj);
        EXPECT_NEAR(r.after.time - r.before.time, r.grown_by.time, 0.01 * r.grown_by.time);
    }
    const auto off = [](double grown, double want) { return 100 * (grown - want) / want; };
    std::printf("Total against the journal over %d samples: trip %+.3f %%, inj %+.3f %%, time %+.3f %%\n",
                link_->samples, off(w.snapshot.Total.trip - start.Total.trip, driven.all.trip),
                off(w.snapshot.Total.inj - start.Total.inj, driven.all.inj),
                off(w.snapshot.Total.time - start.Total.time, driven.all.time));
}

struct FaultCase {
    const char* legend;
    const char* command;  // to the simulator
    const char* kind;     // as its event log names the fault
};

class WineLinkFaultTest : public WineLinkTest, public ::testing::WithParamInterface<FaultCase> {};

// Each fault ends the reader thread (a poll times out, fails its checksum or
// meets a port that is gone); the window's cycle opens the port again each tick
// until it opens and a new thread's init is answered. The sample that counts is
// the first one answered after the line was good again.
TEST_P(WineLinkFaultTest, LinkIsBackWithinTwoSecondsOfTheLineBeingGood) {
    SCOPED_TRACE(GetParam().legend);
    constexpr double kBackWithinMs = 2000;
    constexpr int kSamplesEachSide = 30;
    ASSERT_TRUE(RunUntilSamples(kSamplesEachSide)) << "the link is up before the fault";
    const int starts_before = link_->starts;
    ASSERT_TRUE(session_->Command(GetParam().command));
    ASSERT_TRUE(link_->RunUntil(
        [&] { return link_->starts > starts_before && link_->samples_of_this_thread >= kSamplesEachSide; },
        std::chrono::milliseconds(60s)))
        << "the fault ends the thread and a new one delivers samples";
    link_->Stop();
    ASSERT_EQ(link_->w.read_thread, nullptr);

    const Events events = LinkEvents();
    ASSERT_EQ(events.faults.size(), 1u);
    EXPECT_EQ(events.faults[0].kind, GetParam().kind);
    EXPECT_TRUE(events.stale_ms.empty()) << "no answer reached a conversation that did not ask for it";
    const std::optional<double> good = ecurecord::LineGoodAgainMs(events, 0);
    ASSERT_TRUE(good) << "the fault spoiled nothing";
    const std::vector<JournalLine> journal = Journal();
    const std::optional<double> back = ecurecord::FirstSampleAfter(journal, *good);
    ASSERT_TRUE(back);
    EXPECT_LE(*back - *good, kBackWithinMs) << "line good at " << *good << " ms, first sample at " << *back << " ms";
    std::printf("%s: back %.0f ms after the line was good; %d thread starts\n", GetParam().legend, *back - *good,
                link_->starts);

    // Every answer the simulator delivered whole reached the window; nothing was
    // integrated across the gap, nothing lost on either side of it.
    EXPECT_EQ(journal.size(), static_cast<std::size_t>(link_->samples))
        << "answered against handed over, " << link_->starts << " thread starts, " << events.inits_ms.size()
        << " inits answered";
    const ecurecord::Driven driven = ecurecord::Integrate(journal, events.inits_ms);
    const TripAccumulator& total = link_->w.snapshot.Total;
    ASSERT_GT(driven.all.trip, 0.0) << "a profile that moves";
    EXPECT_NEAR(total.trip, driven.all.trip, 0.01 * driven.all.trip);
    EXPECT_NEAR(total.inj, driven.all.inj, 0.01 * driven.all.inj);
    EXPECT_NEAR(total.time, driven.all.time, 0.01 * driven.all.time);
}

INSTANTIATE_TEST_SUITE_P(Faults, WineLinkFaultTest,
                         ::testing::Values(FaultCase{"silence for 1.5 s", "silence 1500", "silence"},
                                           FaultCase{"one answer with a wrong checksum", "badsum 1", "badsum"},
                                           FaultCase{"adapter pulled out for 1 s and plugged back under its name",
                                                     "unplug 1000", "unplug"}),
                         [](const ::testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.kind); });

}  // namespace
