// The program's own export on Windows, end to end: ExportFrontEndVariables posts to
// the export thread, whose sender is the session's COM sender, and the fake
// front-end (fake_frontend_com, a local server of our own) logs what reaches it
// through the real COM machinery. The delivery runs on the export thread, so the
// tests wait for the fake's log, or for the thread to finish with a sample, never
// take a post's return for the end of its delivery.
//
// Needs a display (the fake's window, so the presence test, exists only with one) and
// the fake's registration; under Wine tests/support/wine_env.sh makes both.

#include "frontend/frontend_commands.h"
#include "frontend/frontend_export.h"
#include "frontend/frontend_exporter.h"
#include "frontend/frontend_names.h"
#include "platform/frontend_transport.h"
#include "tests/frontend/counted_export.h"
#include "tests/frontend/fake_frontend_com_process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace {

using Strings = std::vector<std::string>;
using fake_frontend::FakeProcess;
using fake_frontend::kWait;

// Generous bound on the exporter's destructor, whose own bound is 500 ms.
constexpr auto kDestructorBound = std::chrono::seconds(10);
// Generous bound on a run of posts: each only builds ten texts and fills the slot. A
// post that waited for the hung front-end would never return.
constexpr auto kPostsBound = std::chrono::seconds(10);
constexpr int kPostsWhileHung = 50;

// The figures of one tick that the export sends, in the order of the commands.
struct Values {
    double rpm;
    double speed_kmh;
    double range_km;
    double total_km;
    double trip_km;
    double total_fuel_l;
    double trip_fuel_l;
    double instant_l100;
    double trip_l100;
    double total_l100;
};

constexpr Values kTypical{850, 60, 625, 4567.8, 12.3, 400.5, 1.1, 6.4, 8.9, 8.8};

// The window's snapshot and statistics of one tick. The statistics are bound to the
// snapshot's accumulators, so a sample is never copied.
struct Sample {
    EngineSnapshot s;
    TripStats trip{s.Trip};
    TripStats total{s.Total};
    double range_km;
    double instant_l100;
    char sep;

    Sample(const Values& v, char decimal_sep)
        : range_km(v.range_km), instant_l100(v.instant_l100), sep(decimal_sep) {
        s.rpm = v.rpm;
        s.speed_kmh = v.speed_kmh;
        s.Total.trip = v.total_km;
        s.Trip.trip = v.trip_km;
        total.fuel = v.total_fuel_l;
        trip.fuel = v.trip_fuel_l;
        trip.consumption = v.trip_l100;
        total.consumption = v.total_l100;
    }
    Sample(double rpm, char decimal_sep) : Sample(WithRpm(rpm), decimal_sep) {}
    Sample(const Sample&) = delete;
    Sample& operator=(const Sample&) = delete;

    Strings Commands() const { return FrontEndCommands(s, trip, total, range_km, instant_l100, sep); }
    void PostTo(FrontEndExporter& exporter) const {
        ExportFrontEndVariables(exporter, s, trip, total, range_km, instant_l100, sep);
    }

  private:
    static Values WithRpm(double rpm) {
        Values v = kTypical;
        v.rpm = rpm;
        return v;
    }
};

Strings First(const Strings& commands, std::size_t count) {
    return Strings(commands.begin(), commands.begin() + static_cast<std::ptrdiff_t>(count));
}

Strings Concat(Strings a, const Strings& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The export thread over the session's COM sender, as the program makes it.
class ComExport : public CountedExport {
  public:
    ComExport() : CountedExport(platform::SessionFrontEndSender(RoadRunnerNames()), kWait) {}
};

// Runs `call` on a thread of its own; false when it has not returned within `bound`.
// Then `release` is run, so that the call can return, and it is waited for.
template <typename Call, typename Release>
bool ReturnsWithin(Call call, std::chrono::seconds bound, Release release) {
    std::future<void> done = std::async(std::launch::async, std::move(call));
    if (done.wait_for(bound) == std::future_status::ready) return true;
    release();
    done.wait();
    return false;
}

class FrontEndExportCom : public ::testing::Test {
  protected:
    void SetUp() override {
        // Each test starts with no front-end; one left over would take the calls.
        ASSERT_TRUE(fake_frontend::CloseRunningFake());
        ASSERT_EQ(fake_frontend::RunningFakes(), 0);
    }
};

TEST_F(FrontEndExportCom, TheTenCommandsOfEachSampleArriveInOrderWithTheRegionalSeparator) {
    struct Row {
        const char* legend;
        char sep;
        Values values;
        Strings texts;  // as the front-end must receive them
    } rows[] = {
        {"comma separator",
         ',',
         kTypical,
         {"SETVAR;vimk_rpm;850,0", "SETVAR;vimk_speed;60,0", "SETVAR;vimk_dstrem;625,0",
          "SETVAR;vimk_ovrdst;4567,8", "SETVAR;vimk_trpdst;12,3", "SETVAR;vimk_ovrfuel;400,5",
          "SETVAR;vimk_trpfuel;1,1", "SETVAR;vimk_insfe;6,4", "SETVAR;vimk_trpfe;8,9", "SETVAR;vimk_avgfe;8,8"}},
        {"point separator, a negative range, six digits at most, rounding to one decimal",
         '.',
         {2950, 88.5, -125, 123456.7, 0.04, 400.96, 1.5, 11.74, 9, 0.1},
         {"SETVAR;vimk_rpm;2950.0", "SETVAR;vimk_speed;88.5", "SETVAR;vimk_dstrem;-125.0",
          "SETVAR;vimk_ovrdst;123457.0", "SETVAR;vimk_trpdst;0.0", "SETVAR;vimk_ovrfuel;401.0",
          "SETVAR;vimk_trpfuel;1.5", "SETVAR;vimk_insfe;11.7", "SETVAR;vimk_trpfe;9.0", "SETVAR;vimk_avgfe;0.1"}},
        {"standstill after a reset, a Tank consumption of 0: zeros with one decimal",
         ',',
         {0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
         {"SETVAR;vimk_rpm;0,0", "SETVAR;vimk_speed;0,0", "SETVAR;vimk_dstrem;0,0", "SETVAR;vimk_ovrdst;0,0",
          "SETVAR;vimk_trpdst;0,0", "SETVAR;vimk_ovrfuel;0,0", "SETVAR;vimk_trpfuel;0,0", "SETVAR;vimk_insfe;0,0",
          "SETVAR;vimk_trpfe;0,0", "SETVAR;vimk_avgfe;0,0"}},
    };
    FakeProcess fake;
    ASSERT_TRUE(fake.Ready());
    FrontEndExporter exporter = SystemFrontEndExporter();
    Strings expected;
    for (const Row& row : rows) {
        const Sample sample(row.values, row.sep);
        sample.PostTo(exporter);
        expected = Concat(expected, row.texts);
        const Strings log = fake.WaitForLog(expected.size());
        EXPECT_EQ(log, expected) << row.legend;
        ASSERT_EQ(log.size(), expected.size()) << row.legend;
        EXPECT_EQ(Strings(log.end() - 10, log.end()), sample.Commands()) << row.legend;
    }
}

TEST_F(FrontEndExportCom, RefusedCallEndsTheSampleAndTheNextStartsFromTheFirstCommand) {
    struct Row {
        const char* legend;
        const wchar_t* refused;  // the fake's call to refuse
        std::size_t arrived;     // commands of the first sample that reach the front-end
    } rows[] = {
        {"the 4th call refused: 5 to 10 are not sent", L"4", 4},
        {"the 1st call refused: nothing more is sent", L"1", 1},
        {"the last call refused", L"10", 10},
    };
    for (const Row& row : rows) {
        FakeProcess fake({L"--refuse-nth", row.refused});
        ASSERT_TRUE(fake.Ready()) << row.legend;
        FrontEndExporter exporter = SystemFrontEndExporter();
        const Sample first(850, ','), next(2950, ',');
        first.PostTo(exporter);
        const Strings sent = First(first.Commands(), row.arrived);
        EXPECT_EQ(fake.WaitForLog(row.arrived), sent) << row.legend;
        // Posted once the first is taken, so it waits for the first delivery's end.
        next.PostTo(exporter);
        const Strings log = fake.WaitForLog(row.arrived + 10);
        EXPECT_EQ(log, Concat(sent, next.Commands())) << row.legend;
        ASSERT_GT(log.size(), row.arrived) << row.legend;
        EXPECT_EQ(log[row.arrived], "SETVAR;vimk_rpm;2950,0") << row.legend;
    }
}

TEST_F(FrontEndExportCom, HungFrontEndHoldsNoPostAndTheExportResumesWithTheNextFrontEnd) {
    ComExport link;
    const Sample first(850, ',');
    {
        FakeProcess hung({L"--hang-nth", L"3"});
        ASSERT_TRUE(hung.Ready());
        link.Post(first);
        // The export thread is inside the third call, which the fake never answers.
        ASSERT_EQ(hung.WaitForLog(3), First(first.Commands(), 3));
        EXPECT_TRUE(ReturnsWithin(
            [&] {
                for (int i = 0; i < kPostsWhileHung; ++i) link.Post(Sample(900.0 + i, ','));
            },
            kPostsBound, [&] { hung.Kill(); }))
            << "the posts waited for the hung front-end";
        EXPECT_EQ(link.progress()->Count(), 0u) << "the hung call returned";
        hung.Kill();
        // The hung call fails once its front-end is gone; the newest post, which waited
        // in the slot, goes next and finds no front-end.
        EXPECT_TRUE(link.progress()->WaitFinished(2)) << "the export thread stayed in the hung call";
        EXPECT_EQ(hung.Log(), First(first.Commands(), 3));
    }
    FakeProcess next;
    ASSERT_TRUE(next.Ready());
    const Sample later(2950, ',');
    link.Post(later);
    ASSERT_TRUE(link.progress()->WaitFinished(3));
    EXPECT_EQ(next.Log(), later.Commands());
}

TEST_F(FrontEndExportCom, DestructorReturnsWhileACallHangs) {
    struct Row {
        const char* legend;
        const wchar_t* hung_call;
        std::size_t arrived;  // commands that reach the fake, the hung one last
        bool newer_waiting;   // a newer sample waits in the slot at the destruction
    } rows[] = {
        {"hung in the first call", L"1", 1, false},
        {"hung in the fourth call, a newer sample waiting", L"4", 4, true},
    };
    for (const Row& row : rows) {
        FakeProcess hung({L"--hang-nth", row.hung_call});
        ASSERT_TRUE(hung.Ready()) << row.legend;
        auto link = std::make_unique<ComExport>();
        const std::shared_ptr<CountedExport::Progress> progress = link->progress();
        const Sample first(850, '.');
        link->Post(first);
        ASSERT_EQ(hung.WaitForLog(row.arrived), First(first.Commands(), row.arrived)) << row.legend;
        const Sample newer(2950, '.');
        EXPECT_TRUE(ReturnsWithin(
            [&] {
                if (row.newer_waiting) link->Post(newer);
                link.reset();
            },
            kDestructorBound, [&] { hung.Kill(); }))
            << row.legend << ": the post or the destructor waited for the hung call";
        hung.Kill();
        // The thread left behind ends once its call fails with the front-end gone.
        EXPECT_TRUE(progress->WaitFinished(1)) << row.legend;
        EXPECT_EQ(hung.Log(), First(first.Commands(), row.arrived)) << row.legend;
    }
}

}  // namespace
