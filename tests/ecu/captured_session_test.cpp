// Captured sessions with the ECU simulator (tests/data/*.session) replayed through
// the program's own reader thread: for every opening of the line a TReadThread is
// started on the playback as the window starts one, taking over the window's
// snapshot; it makes the init exchange, then polls until one fails or the tester
// stops it when the capture ends, each good poll decoded, integrated over the time
// since the previous one (the first of every opening only starting the clock) and
// handed over to the window. What comes out must be what the simulator's journal
// says it sent: every sample exactly, and the totals within the tolerance the
// capture states. The journal's times are the simulator's, the program's are the
// playback's, which is the thread's tick; the intervals telescope, so the clocks
// differ only by the delivery delay of single samples: a few ms of driving for each
// opening of the line. What the program writes must be what the tester wrote.

#include "ecu/ecu_packet.h"
#include "ecu/link/read_thread.h"
#include "tests/ecu/captured_session.h"
#include "tests/ecu/link_fixture.h"
#include "trip/trip_accumulator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>

namespace {

std::vector<std::string> CaptureFiles() {
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(VIMK_TEST_DATA_DIR)) {
        if (entry.path().extension() == ".session") files.push_back(entry.path().string());
    }
    std::sort(files.begin(), files.end());
    return files;
}

// How one reader thread's life on one opening of the line ended.
struct ThreadEnd {
    bool stopped = false;     // the tester asked it to stop
    std::int32_t result = 0;  // its result code as its end handler saw it
    // Still polling when the tester stopped (false: an exchange failed).
    bool Polling() const { return stopped && result == kPollSampleTaken; }
};

// Runs a reader thread on the line's current opening, as the window runs one, with
// the test as the main thread: every hand-over's sample is noted as it arrives (the
// thread waits in each hand-over until it has run, so none is missed), and the
// window's snapshot carries the totals from one opening to the next. The thread's
// tick is the playback's clock. Once the tester has had all it wrote in this
// opening answered, the thread is asked to stop from within that poll, so it ends
// after handing the answer over, however late the test's own thread comes to look.
ThreadEnd RunReaderThread(CapturedLine& line, LinkWindowState& w, std::vector<EngineReading>& samples) {
    ThreadEnd end;
    std::atomic<bool> stopped{false};
    auto* thread = new TReadThread(true);
    w.read_thread = thread;
    thread->FreeOnTerminate = true;
    thread->channel = &line;
    thread->window = &w;
    thread->snapshot = w.snapshot;
    thread->tick = [&line, &stopped, thread] {
        if (!line.TesterWroteMore()) {
            stopped = true;
            thread->Terminate();
        }
        return line.Tick();
    };
    thread->OnTerminate = [&w, &end](platform::TThread* sender) {
        end.result = static_cast<TReadThread*>(sender)->result_code.load();
        ReadThreadTerminate(w, sender);
    };
    w.fresh_data = false;
    const auto ended = thread->EndedFlag();
    thread->Resume();
    const bool gone = platform::PumpMainThreadUntil(
        [&] {
            if (w.fresh_data) {
                w.fresh_data = false;
                samples.push_back({w.snapshot.rpm, w.snapshot.speed_kmh, w.snapshot.inj_ms});
            }
            return w.read_thread == nullptr && ended->load();
        },
        std::chrono::seconds(60));
    EXPECT_TRUE(gone) << "the reader thread ended";
    end.stopped = stopped.load();
    return end;
}

// How far each total may be off: a share of it, plus the clock slack of every
// opening at the highest speed and injector rate of the session.
struct Allowance {
    double percent, slack_h, max_speed_kmh = 0, max_inj_rate = 0;
};

Allowance AllowanceOf(const CapturedSession& session, int openings) {
    Allowance a{session.tolerance_percent, openings * session.clock_slack_ms * 0.001 / 3600};
    for (const EngineReading& s : session.samples) {
        a.max_speed_kmh = std::max(a.max_speed_kmh, s.speed_kmh);
        a.max_inj_rate = std::max(a.max_inj_rate, s.inj_ms * 60 * s.rpm);
    }
    return a;
}

void ExpectNear(const TripAccumulator& got, const CapturedTotals& want, const Allowance& a, const char* what) {
    const auto near = [&](double g, double w, double rate, const char* field) {
        EXPECT_LE(std::abs(g - w), std::abs(w) * a.percent / 100 + a.slack_h * rate)
            << what << "." << field << ": " << g << " for " << w;
    };
    near(got.trip, want.trip_km, a.max_speed_kmh, "trip");
    near(got.inj, want.inj, a.max_inj_rate, "inj");
    near(got.time, want.time_h, 1.0, "time");
}

class CapturedSessionReplay : public LinkTest, public ::testing::WithParamInterface<std::string> {};

TEST_P(CapturedSessionReplay, GivesTheSamplesAndTotalsTheSimulatorSent) {
    CapturedSession session;
    std::string error;
    ASSERT_TRUE(LoadCapturedSession(GetParam(), session, error)) << error;
    SCOPED_TRACE(session.title + ": " + session.shows);

    CapturedLine line(session);
    LinkWindowState w;
    std::vector<EngineReading> samples;
    int opening = 0;
    while (line.Open()) {
        ++opening;
        const ThreadEnd end = RunReaderThread(line, w, samples);
        ASSERT_EQ(w.read_thread, nullptr) << "opening " << opening;
        EXPECT_EQ(end.Polling(), !line.TesterClosed())
            << "opening " << opening << ": the program's reader ended where the tester's did (result code "
            << end.result << ")";
        EXPECT_FALSE(line.TesterWroteMore()) << "opening " << opening << ": the tester sent requests the program did not";
    }
    for (const std::string& m : line.Mismatches()) ADD_FAILURE() << m;

    ASSERT_EQ(samples.size(), session.samples.size()) << "one sample per read the simulator answered";
    for (std::size_t i = 0; i < session.samples.size(); ++i) {
        SCOPED_TRACE("sample " + std::to_string(i + 1));
        EXPECT_EQ(samples[i].rpm, session.samples[i].rpm);
        EXPECT_EQ(samples[i].speed_kmh, session.samples[i].speed_kmh);
        EXPECT_EQ(samples[i].inj_ms, session.samples[i].inj_ms);
    }
    const EngineSnapshot& s = w.snapshot;
    const Allowance allowance = AllowanceOf(session, opening);
    for (const auto& [acc, name] : {std::pair{&s.Current, "Current"}, std::pair{&s.Trip, "Trip"},
                                    std::pair{&s.Total, "Total"}, std::pair{&s.Tank, "Tank"}}) {
        ExpectNear(*acc, session.total, allowance, name);
    }
    ExpectNear(s.Traffic, session.traffic, allowance, "Traffic");
}

std::string TestName(const ::testing::TestParamInfo<std::string>& info) {
    std::string name = std::filesystem::path(info.param).stem().string();
    std::replace_if(name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
    return name;
}

INSTANTIATE_TEST_SUITE_P(Captures, CapturedSessionReplay, ::testing::ValuesIn(CaptureFiles()), TestName);

// The playback stands in for the port: its time-out and hang-up decide where the
// program's receive ends, so they are checked on small captures of their own.
TEST(CapturedLinePlayback, ReadsEndAtThePortsTimeOutOrAtAHangUp) {
    const std::string header = "# total: 0 0 0\n# traffic: 0 0 0\n# tolerance: 0\n# clock slack: 0\nopen 0\n";
    struct Case {
        const char* legend;
        const char* events;  // after the open
        bool received;
        std::uint32_t tick;  // the playback's clock when the receive ended
    } cases[] = {
        {"the packet within one time-out", "< 400 80 F0 10 00 80\n", true, 1400},
        {"the packet after the time-out", "< 600 80 F0 10 00 80\n", false, 1500},
        {"bytes that keep coming: each read is bounded on its own", "< 300 80\n< 700 F0 10 00\n< 1100 80\n", true,
         2100},
        {"cut short, then nothing", "< 100 80 F0\n", false, 1600},
        {"cut short by a hang-up: the read ends at once", "< 100 80 F0\nhangup 150\n", false, 1150},
        {"nothing but a hang-up", "hangup 20\n", false, 1020},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.legend);
        CapturedSession session;
        std::string error;
        ASSERT_TRUE(ParseCapturedSession(header + c.events + "end 2000\n", "capture", session, error)) << error;
        CapturedLine line(session);
        ASSERT_TRUE(line.Open());
        EcuPacket packet;
        EXPECT_EQ(ReceivePacket(line, packet), c.received);
        EXPECT_EQ(line.Tick(), c.tick);
    }
}

TEST(CapturedLinePlayback, WritesAreCheckedAgainstTheTesters) {
    CapturedSession session;
    std::string error;
    ASSERT_TRUE(ParseCapturedSession("# total: 0 0 0\n# traffic: 0 0 0\n# tolerance: 0\n# clock slack: 0\n"
                                     "open 0\n> 10 80 10 F0 01 BF 40\nend 20\nopen 30\n> 40 80 10 F0 01 BF 40\nend 50\n",
                                     "capture", session, error))
        << error;
    CapturedLine line(session);
    EcuPacket init;
    MakeInitRequest(init);
    ASSERT_TRUE(line.Open());
    EXPECT_TRUE(SendPacket(line, init));
    EXPECT_FALSE(line.TesterWroteMore());
    EXPECT_EQ(line.Tick(), 1010u) << "the write happens when the tester's did";
    EXPECT_TRUE(line.Mismatches().empty());
    ASSERT_TRUE(line.Open());
    init.payload[0] = 0xA8;  // another request than the tester sent
    SendPacket(line, init);
    ASSERT_FALSE(line.Mismatches().empty());
    EXPECT_EQ(line.Mismatches().front().rfind("line 9:", 0), 0u) << line.Mismatches().front();
    EXPECT_FALSE(line.Open());
}

}  // namespace
