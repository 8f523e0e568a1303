// Captured sessions with the ECU simulator (tests/data/*.session) replayed through
// the program's own receive, decode and integration, the way its reader does it:
// for every opening of the line, the init exchange, then polls until one fails or
// the capture ends; each good poll decoded and integrated over the time since the
// previous one, the first of every opening only starting the clock. What comes out
// must be what the simulator's journal says it sent: every sample exactly, and the
// totals within the tolerance the capture states. The journal's times are the
// simulator's, the program's are the tester's; the intervals telescope, so the
// clocks differ only by the delivery delay of single samples: a few ms of driving
// for each opening of the line. What the program writes must be what the tester
// wrote.

#include "ecu/ecu_packet.h"
#include "tests/ecu/captured_session.h"
#include "trip/trip_accumulator.h"

#include <gtest/gtest.h>

#include <algorithm>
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

struct Replayed {
    std::vector<EngineReading> samples;
    EngineSnapshot snapshot;
};

// One reader's life on one opening of the line. Returns whether it was still
// polling when the tester stopped (false: an exchange failed).
bool RunReader(CapturedLine& line, Replayed& out) {
    EcuPacket rx_packet;  // a reader's own, reused for every answer
    EcuPacket init;
    MakeInitRequest(init);
    if (!SendPacket(line, init) || !ReceiveResponse(line, rx_packet)) return false;
    std::uint32_t last_tick = 0;
    while (line.TesterWroteMore()) {
        EcuPacket request;
        MakeReadRequest(request);
        if (!SendPacket(line, request) || !ReceiveResponse(line, rx_packet)) return false;
        const std::uint32_t now = line.Tick();
        const EngineReading r = DecodeReadResponse(rx_packet);
        out.snapshot.rpm = r.rpm;
        out.snapshot.speed_kmh = r.speed_kmh;
        out.snapshot.inj_ms = r.inj_ms;
        IntegrateSample(out.snapshot, now, last_tick);
        last_tick = now;
        out.samples.push_back(r);
    }
    return true;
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

class CapturedSessionReplay : public ::testing::TestWithParam<std::string> {};

TEST_P(CapturedSessionReplay, GivesTheSamplesAndTotalsTheSimulatorSent) {
    CapturedSession session;
    std::string error;
    ASSERT_TRUE(LoadCapturedSession(GetParam(), session, error)) << error;
    SCOPED_TRACE(session.title + ": " + session.shows);

    CapturedLine line(session);
    Replayed replayed;
    int opening = 0;
    while (line.Open()) {
        ++opening;
        const bool polling = RunReader(line, replayed);
        EXPECT_EQ(polling, !line.TesterClosed())
            << "opening " << opening << ": the program's reader ended where the tester's did";
        EXPECT_FALSE(line.TesterWroteMore()) << "opening " << opening << ": the tester sent requests the program did not";
    }
    for (const std::string& m : line.Mismatches()) ADD_FAILURE() << m;

    ASSERT_EQ(replayed.samples.size(), session.samples.size()) << "one sample per read the simulator answered";
    for (std::size_t i = 0; i < session.samples.size(); ++i) {
        SCOPED_TRACE("sample " + std::to_string(i + 1));
        EXPECT_EQ(replayed.samples[i].rpm, session.samples[i].rpm);
        EXPECT_EQ(replayed.samples[i].speed_kmh, session.samples[i].speed_kmh);
        EXPECT_EQ(replayed.samples[i].inj_ms, session.samples[i].inj_ms);
    }
    const EngineSnapshot& s = replayed.snapshot;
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
