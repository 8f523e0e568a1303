// The export against a real dbus-daemon of its own and the fake front-end program.
// The delivery runs on the export thread, so the tests wait for what the front-end
// records (or for the thread to finish with a sample) rather than take a post's
// return for the end of its delivery.

#include "frontend/frontend_commands.h"
#include "frontend/frontend_export.h"
#include "frontend/frontend_names.h"
#include "platform/linux/frontend_bus.h"
#include "tests/frontend/counted_export.h"
#include "tests/frontend/fake_frontend_process.h"
#include "tests/support/frozen_process.h"
#include "tests/support/private_bus.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using Strings = std::vector<std::string>;

// Generous bound on one sample's delivery: one 200 ms time-out plus a loaded machine.
constexpr auto kSampleBound = std::chrono::milliseconds(1500);
// Generous bound on a post: building ten texts and filling the slot. A post that
// waited for the bus would take a 200 ms time-out at the least.
constexpr auto kPostBound = std::chrono::milliseconds(100);
// Generous bound on the exporter's destructor, whose own bound is 500 ms.
constexpr auto kDestructorBound = std::chrono::seconds(5);
// Generous bound on waiting for the export thread.
constexpr auto kWait = std::chrono::seconds(30);

// Session bus of this test process, started in main before anything uses D-Bus.
PrivateBus* g_session_bus = nullptr;

struct Sample {
    EngineSnapshot s;
    TripStats trip{s.Trip}, total{s.Total};
    double range_km = 625;
    double instant_l100 = 6.4;
    char sep = '.';

    explicit Sample(double rpm) {
        s.rpm = rpm;
        s.speed_kmh = 60;
        s.Trip.trip = 12.3;
        s.Total.trip = 4567.8;
        trip.fuel = 1.1;
        trip.consumption = 8.9;
        total.fuel = 400.5;
        total.consumption = 8.8;
    }
    Strings Commands() const {
        return FrontEndCommands(s, trip, total, range_km, instant_l100, sep);
    }
    // Exports to `exporter` and returns how long the call held its caller.
    Clock::duration PostTo(FrontEndExporter& exporter) const {
        const Clock::time_point start = Clock::now();
        ExportFrontEndVariables(exporter, s, trip, total, range_km, instant_l100, sep);
        return Clock::now() - start;
    }
};

// The export as the program wires it: SendFrontEndCommands on a bus of its own, on
// the export thread.
class BusExport : public CountedExport {
  public:
    explicit BusExport(const QString& address) : CountedExport(Sender(address), kWait) {}

  private:
    static FrontEndExporter::Send Sender(const QString& address) {
        auto bus = std::make_shared<FrontEndBus>(RoadRunnerNames(), address.toStdString());
        return [bus](const Strings& commands) { return SendFrontEndCommands(*bus, commands); };
    }
};

// The session bus's environment, put back as it was when the object goes.
struct EnvironmentKept {
    const QByteArray session_address = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    const QByteArray runtime_dir = qgetenv("XDG_RUNTIME_DIR");
    ~EnvironmentKept() {
        qputenv("DBUS_SESSION_BUS_ADDRESS", session_address);
        if (runtime_dir.isEmpty()) {
            qunsetenv("XDG_RUNTIME_DIR");
        } else {
            qputenv("XDG_RUNTIME_DIR", runtime_dir);
        }
    }
};

Strings Concat(Strings a, const Strings& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class FrontEndExport : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(bus_.Running()) << "dbus-daemon did not start"; }

    std::unique_ptr<FakeFrontEndProcess> StartFake(const QStringList& options = {}) {
        auto fake = std::make_unique<FakeFrontEndProcess>(bus_.Address(), RecordPath(), options);
        EXPECT_TRUE(fake->Ready()) << "fake front-end did not come up";
        return fake;
    }
    QString RecordPath() const { return bus_.Directory() + QStringLiteral("/record.txt"); }

    PrivateBus bus_;
    BusExport link_{bus_.Address()};
};

// Runs `call` on a thread of its own; false when it has not returned within `bound`
// (then `frozen` is let go, so that it can return, and the test fails).
template <typename F>
bool ReturnsWithin(F call, std::chrono::milliseconds bound, testsupport::FrozenProcess& frozen) {
    std::future<void> done = std::async(std::launch::async, std::move(call));
    if (done.wait_for(bound) == std::future_status::ready) return true;
    frozen.Resume();
    done.wait();
    return false;
}

}  // namespace

TEST_F(FrontEndExport, AllTenCommandsArriveInOrder) {
    auto fake = StartFake();
    const Sample first(850), second(2950);
    link_.Export(first);
    link_.Export(second);
    EXPECT_EQ(fake->Record(), Concat(first.Commands(), second.Commands()));
}

// The transport knows no front-end of its own: it calls the one it is told of,
// and names that are no D-Bus names fail the delivery instead of reaching anyone.
TEST_F(FrontEndExport, TheFrontEndIsReachedByTheNamesItIsGivenAndNoOther) {
    struct Row {
        const char* legend;
        platform::FrontEndNames names;
        bool delivered;
    } rows[] = {
        {"another front-end's object: no owner", {"RoadRunner", "Other.SDK", "Execute"}, false},
        {"another method of the same object", {"RoadRunner", "RoadRunner.SDK", "Run"}, false},
        {"an object name that is no bus name", {"RoadRunner", "RoadRunner SDK", "Execute"}, false},
        {"an empty object name", {"RoadRunner", "", "Execute"}, false},
        {"a method name that is no member name", {"RoadRunner", "RoadRunner.SDK", "Execute(s)"}, false},
        {"the program's own: RoadRunner.SDK, Execute", RoadRunnerNames(), true},
    };
    auto fake = StartFake();
    const Strings commands = Sample(850).Commands();
    for (const Row& row : rows) {
        FrontEndBus bus(row.names, bus_.Address().toStdString());
        // Twice: the second sample of a front-end that took the first goes at once.
        EXPECT_EQ(SendFrontEndCommands(bus, commands), row.delivered) << row.legend;
        EXPECT_EQ(SendFrontEndCommands(bus, commands), row.delivered) << row.legend;
    }
    EXPECT_EQ(fake->WaitForRecord(20), Concat(commands, commands));
}

TEST_F(FrontEndExport, ValueTextsReachTheFrontEndUnchanged) {
    struct Row {
        const char* legend;
        double range_km;
        char sep;
        const char* dstrem;
    } rows[] = {
        {"zero range (Tank consumption 0)", 0, '.', "SETVAR;vimk_dstrem;0.0"},
        {"negative range keeps its minus", -125, '.', "SETVAR;vimk_dstrem;-125.0"},
        {"comma separator arrives as a comma", 625, ',', "SETVAR;vimk_dstrem;625,0"},
        {"negative with a comma", -12.34, ',', "SETVAR;vimk_dstrem;-12,3"},
    };
    auto fake = StartFake();
    Strings expected;
    for (const Row& row : rows) {
        Sample sample(850);
        sample.range_km = row.range_km;
        sample.sep = row.sep;
        link_.Export(sample);
        const Strings commands = sample.Commands();
        ASSERT_EQ(commands[2], row.dstrem) << row.legend;
        expected = Concat(expected, commands);
        EXPECT_EQ(fake->Record(), expected) << row.legend;
    }
}

TEST_F(FrontEndExport, FailedCallEndsTheSampleAndTheNextStartsAfresh) {
    auto fake = StartFake({QStringLiteral("--fail-call"), QStringLiteral("4")});
    const Sample first(850), second(2950);
    link_.Export(first);
    const Strings after_first = fake->Record();
    // The fourth command reached the front-end and was refused; five to ten never left.
    const Strings commands = first.Commands();
    EXPECT_EQ(after_first, Strings(commands.begin(), commands.begin() + 4));

    link_.Export(second);
    const Strings record = fake->Record();
    ASSERT_GT(record.size(), after_first.size());
    EXPECT_EQ(record[after_first.size()], "SETVAR;vimk_rpm;2950.0");
    EXPECT_EQ(Strings(record.begin() + static_cast<long>(after_first.size()), record.end()),
              second.Commands());
}

// Once a sample got through whole, the next one's commands go out without waiting
// for each answer; a failed call still ends that sample (its later commands have
// left already and arrive, in order), and the samples after it go call by call
// again, each ending at its first failed call, until one gets through whole.
TEST_F(FrontEndExport, AfterAWholeSampleTheNextGoesAtOnceAndAFailureGoesBackToCallByCall) {
    auto fake = StartFake({QStringLiteral("--fail-call"), QStringLiteral("14"), QStringLiteral("--fail-call"),
                           QStringLiteral("24")});
    FrontEndBus bus(RoadRunnerNames(), bus_.Address().toStdString());
    const struct {
        const char* legend;
        double rpm;
        bool whole;
        std::size_t arrived;  // of its commands, from the first
    } samples[] = {
        {"call by call, answered whole", 800, true, 10},
        {"at once, the 4th refused: the rest has left already", 810, false, 10},
        {"call by call again, the 4th refused: the rest never left", 820, false, 4},
        {"call by call, answered whole", 830, true, 10},
        {"at once again, answered whole", 840, true, 10},
    };
    Strings expected;
    for (const auto& sample : samples) {
        SCOPED_TRACE(sample.legend);
        const Strings commands = Sample(sample.rpm).Commands();
        EXPECT_EQ(SendFrontEndCommands(bus, commands), sample.whole);
        expected = Concat(expected, Strings(commands.begin(), commands.begin() + static_cast<long>(sample.arrived)));
        EXPECT_EQ(fake->WaitForRecord(expected.size()), expected);
    }
}

// A front-end that takes 150 ms for each call, one after another, has every call of
// a sample sent at once answered in time: each answer is waited for from the one
// before it, not from when its call left.
TEST_F(FrontEndExport, ASlowFrontEndGetsSamplesSentAtOnceWhole) {
    auto fake = StartFake({QStringLiteral("--delay-ms"), QStringLiteral("150")});
    FrontEndBus bus(RoadRunnerNames(), bus_.Address().toStdString());
    Strings expected;
    for (const double rpm : {800.0, 810.0, 820.0}) {
        const Strings commands = Sample(rpm).Commands();
        EXPECT_TRUE(SendFrontEndCommands(bus, commands)) << rpm;
        expected = Concat(expected, commands);
    }
    EXPECT_EQ(fake->Record(), expected);
}

// Sent at once, a sample's answers may come in another order than its calls went
// (a front-end answering on several threads): each is matched to its own call.
TEST_F(FrontEndExport, AFrontEndAnsweringOutOfOrderGetsSamplesSentAtOnceWhole) {
    auto fake = StartFake({QStringLiteral("--swap-pairs")});
    FrontEndBus bus(RoadRunnerNames(), bus_.Address().toStdString());
    Strings expected;
    for (const double rpm : {800.0, 810.0, 820.0}) {
        const Strings commands = Sample(rpm).Commands();
        EXPECT_TRUE(SendFrontEndCommands(bus, commands)) << rpm;
        EXPECT_TRUE(bus.SendsAtOnce()) << rpm;
        expected = Concat(expected, commands);
    }
    EXPECT_EQ(fake->Record(), expected);
}

TEST_F(FrontEndExport, OwnerThatRefusesEveryCallTriesOncePerSample) {
    // Each sample's first call fails, so it is the only one made.
    struct Row {
        const char* legend;
        QStringList options;
    } rows[] = {
        {"the object is there, but it has no Execute", {QStringLiteral("--no-execute")}},
        {"Execute answers every call with an error", {QStringLiteral("--fail-all")}},
    };
    for (const Row& row : rows) {
        QFile::remove(RecordPath());
        auto fake = StartFake(row.options);
        const Sample sample(850);
        for (int i = 0; i < 3; ++i) EXPECT_LT(link_.Export(sample), kPostBound) << row.legend;
        const std::string rpm = sample.Commands().front();
        EXPECT_EQ(fake->Record(), Strings(3, rpm)) << row.legend;
    }
}

TEST_F(FrontEndExport, OwnerWithoutObjectIsSilent) {
    auto fake = StartFake({QStringLiteral("--no-object")});
    const Sample sample(850);
    for (int i = 0; i < 3; ++i) EXPECT_LT(link_.Export(sample), kPostBound);
    EXPECT_TRUE(fake->Record().empty());
    EXPECT_TRUE(bus_.NameHasOwner(QStringLiteral("RoadRunner.SDK")));
}

TEST_F(FrontEndExport, HungFrontEndCostsOneTimeOutPerSample) {
    struct Row {
        const char* legend;
        QStringList options;
    } rows[] = {
        {"never answers", {QStringLiteral("--no-reply")}},
        {"answers long after the time-out", {QStringLiteral("--delay-ms"), QStringLiteral("1000")}},
    };
    for (const Row& row : rows) {
        QFile::remove(RecordPath());
        auto fake = StartFake(row.options);
        const Sample sample(850);
        for (int i = 0; i < 3; ++i) {
            // The post returns at once; the thread's delivery ends at the first time-out.
            const Clock::time_point start = Clock::now();
            EXPECT_LT(link_.Export(sample), kPostBound) << row.legend;
            EXPECT_LT(Clock::now() - start, kSampleBound) << row.legend;
        }
        // Every sample began again with the first command and went no further.
        EXPECT_EQ(fake->WaitForRecord(3), Strings(3, sample.Commands().front())) << row.legend;
    }
}

TEST_F(FrontEndExport, TheConnectionIsClosedWhenItsObjectGoes) {
    auto fake = StartFake();
    const auto connections = [this] {
        return bus_.Connection().interface()->registeredServiceNames().value().size();
    };
    const auto before = connections();
    {
        FrontEndExporter exporter = FrontEndExporterAt(bus_.Address().toStdString());
        const Sample sample(850);
        sample.PostTo(exporter);
        EXPECT_EQ(fake->WaitForRecord(10), sample.Commands());
        EXPECT_EQ(connections(), before + 1);
    }
    // The daemon sees the closed socket in its own time.
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(10);
    while (connections() != before && Clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(connections(), before);
}

// The owner checks that reach the bus daemon, as dbus-monitor sees them.
class OwnerChecksSeen {
  public:
    explicit OwnerChecksSeen(const QString& address) {
        monitor_.setProcessChannelMode(QProcess::MergedChannels);
        monitor_.start(QStringLiteral("dbus-monitor"),
                       {QStringLiteral("--address"), address,
                        QStringLiteral("type='method_call',member='NameHasOwner'")});
        // It says it has become a monitor (the bus's NameLost to it) before it sees anything.
        const Clock::time_point deadline = Clock::now() + std::chrono::seconds(10);
        while (!seen_.contains("NameLost") && Clock::now() < deadline) {
            monitor_.waitForReadyRead(50);
            seen_ += monitor_.readAll();
        }
        ready_ = seen_.contains("NameLost");
    }
    ~OwnerChecksSeen() {
        monitor_.kill();
        monitor_.waitForFinished();
    }
    bool Ready() const { return ready_; }
    // After a moment for the monitor to print what it has seen.
    int Count() {
        const Clock::time_point until = Clock::now() + std::chrono::milliseconds(300);
        while (Clock::now() < until) {
            monitor_.waitForReadyRead(50);
            seen_ += monitor_.readAll();
        }
        return static_cast<int>(seen_.count("member=NameHasOwner"));
    }

  private:
    QProcess monitor_;
    QByteArray seen_;
    bool ready_ = false;
};

// The daemon's "no owner" holds until it says otherwise: samples without a
// front-end ask nothing of the bus, and one that starts, or starts again, gets the
// next sample.
TEST_F(FrontEndExport, WithoutAnOwnerSamplesAskNothingAndAFrontEndThatStartsGetsTheNext) {
    OwnerChecksSeen checks(bus_.Address());
    ASSERT_TRUE(checks.Ready()) << "dbus-monitor did not start";
    FrontEndBus bus(RoadRunnerNames(), bus_.Address().toStdString());
    const Sample sample(850);
    for (int i = 0; i < 5; ++i) EXPECT_FALSE(SendFrontEndCommands(bus, sample.Commands()));
    EXPECT_EQ(checks.Count(), 1) << "one owner check, for the first sample";

    const auto delivered_within = [&](std::chrono::seconds bound) {
        const Clock::time_point deadline = Clock::now() + bound;
        while (Clock::now() < deadline) {
            if (SendFrontEndCommands(bus, sample.Commands())) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    };
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE("front-end started, round " + std::to_string(round));
        QFile::remove(RecordPath());
        auto fake = StartFake();
        EXPECT_TRUE(delivered_within(std::chrono::seconds(10)));
        EXPECT_EQ(fake->WaitForRecord(10), sample.Commands());
        fake.reset();  // it ends; its name goes with it
        const Clock::time_point deadline = Clock::now() + std::chrono::seconds(10);
        while (SendFrontEndCommands(bus, sample.Commands()) && Clock::now() < deadline) {
        }
        const int after_end = checks.Count();
        for (int i = 0; i < 5; ++i) EXPECT_FALSE(SendFrontEndCommands(bus, sample.Commands()));
        EXPECT_EQ(checks.Count(), after_end) << "no owner check once the name had gone";
    }
}

TEST_F(FrontEndExport, NothingIsSentWithoutAFrontEnd) {
    // The bus could start a front-end on demand; the export must not ask it to.
    const QString activated = bus_.Directory() + QStringLiteral("/activated.txt");
    PrivateBus activating(FakeFrontEndProgram() + QStringLiteral(" --record ") + activated);
    ASSERT_TRUE(activating.Running());
    struct Row {
        const char* legend;
        QString address;
    } rows[] = {
        {"no owner, front-end activatable", activating.Address()},
        {"no bus connection", QStringLiteral("unix:path=") + bus_.Directory() + QStringLiteral("/no-bus")},
    };
    const Sample sample(850);
    for (const Row& row : rows) {
        FrontEndBus bus(RoadRunnerNames(), row.address.toStdString());
        EXPECT_FALSE(SendFrontEndCommands(bus, sample.Commands())) << row.legend;
        BusExport exporter(row.address);
        EXPECT_LT(exporter.Export(sample), kPostBound) << row.legend;
    }
    EXPECT_FALSE(activating.NameHasOwner(QStringLiteral("RoadRunner.SDK")));
    EXPECT_FALSE(QFile::exists(activated));
}

TEST_F(FrontEndExport, ASlowOrSilentFrontEndNeverHoldsThePostAndTheNewestSampleGoesNext) {
    struct Row {
        const char* legend;
        QStringList options;
        long delivered;  // commands of each sample that reach the front-end
    } rows[] = {
        {"answers each call after 150 ms", {QStringLiteral("--delay-ms"), QStringLiteral("150")}, 10},
        {"never answers", {QStringLiteral("--no-reply")}, 1},
    };
    for (const Row& row : rows) {
        QFile::remove(RecordPath());
        auto fake = StartFake(row.options);
        BusExport exporter(bus_.Address());
        const std::size_t finished = exporter.Finished();
        const Sample first(850);
        EXPECT_LT(exporter.Post(first), kPostBound) << row.legend;
        ASSERT_EQ(fake->WaitForRecord(1).size(), 1u) << row.legend;
        // The thread is inside the first sample's delivery (1.5 s, or one 200 ms
        // time-out): these wait in the slot, each newer one replacing the one before.
        for (double rpm : {900.0, 950.0}) {
            EXPECT_LT(exporter.Post(Sample(rpm)), kPostBound) << row.legend;
        }
        const Sample newest(2950);
        EXPECT_LT(exporter.Post(newest), kPostBound) << row.legend;
        ASSERT_TRUE(exporter.WaitFinished(finished + 2)) << row.legend;

        const Strings a = first.Commands(), b = newest.Commands();
        EXPECT_EQ(fake->Record(), Concat(Strings(a.begin(), a.begin() + row.delivered),
                                         Strings(b.begin(), b.begin() + row.delivered)))
            << row.legend;
    }
}

TEST(FrontEndExportFrozenBus, AStoppedBusDaemonHoldsNeitherThePostNorTheOwnerAndIsUsedAgainOnceItRuns) {
    // A bus daemon that is stopped still has its socket: a connection is accepted by
    // the system, but the authentication, the greeting and every call go unanswered.
    struct Row {
        const char* legend;
        bool connected_before;  // the kept exporter delivered a sample before the stop
    } rows[] = {
        {"stopped before the first connection", false},
        {"stopped with the connection up", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.legend);
        PrivateBus bus;
        ASSERT_TRUE(bus.Running());
        FakeFrontEndProcess fake(bus.Address(), bus.Directory() + QStringLiteral("/record.txt"));
        ASSERT_TRUE(fake.Ready());
        BusExport kept(bus.Address());
        FrontEndBus direct(RoadRunnerNames(), bus.Address().toStdString());
        if (row.connected_before) {
            const Sample before(800);
            kept.Export(before);
            EXPECT_TRUE(SendFrontEndCommands(direct, before.Commands()));
            ASSERT_EQ(fake.WaitForRecord(20).size(), 20u);
        }
        const std::size_t recorded = fake.Record().size();

        testsupport::FrozenProcess frozen(static_cast<pid_t>(bus.DaemonPid()));
        ASSERT_TRUE(frozen.Stopped());
        // Opening a connection and every call are bounded: the delivery fails.
        bool delivered = true;
        EXPECT_TRUE(ReturnsWithin([&] { delivered = SendFrontEndCommands(direct, Sample(810).Commands()); },
                                  std::chrono::seconds(10), frozen))
            << "a delivery on the stopped bus did not return";
        EXPECT_FALSE(delivered);

        const Sample meanwhile(850);
        EXPECT_LT(kept.Post(meanwhile), kPostBound);
        {
            // One more exporter, busy with the stopped bus when it is destroyed.
            auto dropped = std::make_unique<BusExport>(bus.Address());
            EXPECT_LT(dropped->Post(Sample(860)), kPostBound);
            EXPECT_LT(dropped->Post(Sample(870)), kPostBound);
            const Clock::time_point start = Clock::now();
            dropped.reset();
            EXPECT_LT(Clock::now() - start, kDestructorBound);
        }
        ASSERT_TRUE(frozen.Stopped()) << "the daemon was stopped throughout";

        frozen.Resume();
        // Later samples, four a second as the main cycle posts them (the first ones
        // may come before the exporter tries the bus again). They arrive whole; the
        // one posted meanwhile may have got through too, and nothing else does.
        const Sample later(2950);
        const auto whole = [&](Strings record) {
            record.erase(record.begin(), record.begin() + static_cast<long>(recorded));
            const Strings once = later.Commands();
            std::size_t at = 0;
            if (record.size() >= once.size() &&
                Strings(record.begin(), record.begin() + static_cast<long>(once.size())) == meanwhile.Commands())
                at = once.size();
            if (at == record.size()) return false;
            for (; at < record.size(); at += once.size()) {
                if (record.size() - at < once.size() ||
                    !std::equal(once.begin(), once.end(), record.begin() + static_cast<long>(at)))
                    return false;
            }
            return true;
        };
        const Clock::time_point deadline = Clock::now() + kWait;
        bool arrived = false;
        do {
            kept.Post(later);
            for (int i = 0; i < 50 && !(arrived = whole(fake.Record())); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        } while (!arrived && Clock::now() < deadline);
        // Until nothing more comes: a delivery of a later post may still be under way.
        for (std::size_t seen = 0; seen != fake.Record().size();) {
            seen = fake.Record().size();
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        }
        EXPECT_TRUE(whole(fake.Record())) << fake.Record().size() - recorded << " commands arrived after the stop";
    }
}

// Connections a stopped daemon has not taken yet stay in its socket's queue, even
// those we gave up on; that queue is what `ss` shows as Recv-Q of the listener.
int PendingConnections(const QString& bus_address) {
    const QString socket = bus_address.section(QStringLiteral("path="), 1).section(QLatin1Char(','), 0, 0);
    QProcess ss;
    ss.start(QStringLiteral("ss"), {QStringLiteral("-xlH"), QStringLiteral("src"), socket});
    if (!ss.waitForFinished(10000)) return -1;
    const QStringList fields =
        QString::fromUtf8(ss.readAllStandardOutput()).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    return fields.size() > 2 ? fields[2].toInt() : -1;
}

TEST(FrontEndExportFrozenBus, AStoppedDaemonIsTriedAgainOnlyAfterAGrowingWait) {
    if (QStandardPaths::findExecutable(QStringLiteral("ss")).isEmpty()) FAIL() << "ss (iproute2) is not installed";
    PrivateBus bus;
    ASSERT_TRUE(bus.Running());
    testsupport::FrozenProcess frozen(static_cast<pid_t>(bus.DaemonPid()));
    ASSERT_TRUE(frozen.Stopped());
    // Four samples a second for 4 s. Each opening on the stopped daemon costs up to
    // 0.4 s, so without a wait between them some ten would be left in its queue;
    // with waits of 1 s and then 2 s, three.
    BusExport exporter(bus.Address());
    const Clock::time_point end = Clock::now() + std::chrono::seconds(4);
    while (Clock::now() < end) {
        exporter.Post(Sample(850));
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    const int pending = PendingConnections(bus.Address());
    EXPECT_GE(pending, 1) << "the daemon's socket was tried";
    EXPECT_LE(pending, 3) << "connections left in the stopped daemon's queue";
}

TEST(FrontEndExportSessionBus, ExportsOnTheSessionBus) {
    ASSERT_TRUE(g_session_bus && g_session_bus->Running());
    const QString record = g_session_bus->Directory() + QStringLiteral("/session-record.txt");
    FakeFrontEndProcess fake(g_session_bus->Address(), record);
    ASSERT_TRUE(fake.Ready());
    Sample sample(850);
    sample.sep = ',';
    FrontEndExporter session = SystemFrontEndExporter();
    sample.PostTo(session);
    EXPECT_EQ(fake.WaitForRecord(10), sample.Commands());
}

TEST(FrontEndExportSessionBus, ABusThatComesLaterOrAgainIsPickedUp) {
    // The session bus is looked for at each opening: none at first, then one, then,
    // after that one has gone, another.
    const EnvironmentKept kept;
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    qunsetenv("XDG_RUNTIME_DIR");
    FrontEndBus session(RoadRunnerNames());
    const Sample sample(850);
    EXPECT_FALSE(SendFrontEndCommands(session, sample.Commands()));
    {
        PrivateBus first;
        ASSERT_TRUE(first.Running());
        FakeFrontEndProcess fake(first.Address(), first.Directory() + QStringLiteral("/first.txt"));
        ASSERT_TRUE(fake.Ready());
        qputenv("DBUS_SESSION_BUS_ADDRESS", first.Address().toUtf8());
        EXPECT_TRUE(SendFrontEndCommands(session, sample.Commands()));
        EXPECT_EQ(fake.Record(), sample.Commands());
    }
    PrivateBus second;
    ASSERT_TRUE(second.Running());
    FakeFrontEndProcess fake(second.Address(), second.Directory() + QStringLiteral("/second.txt"));
    ASSERT_TRUE(fake.Ready());
    qputenv("DBUS_SESSION_BUS_ADDRESS", second.Address().toUtf8());
    // The first delivery may be the one that finds the old connection broken.
    SendFrontEndCommands(session, sample.Commands());
    EXPECT_TRUE(SendFrontEndCommands(session, sample.Commands()));
    const Strings record = fake.Record();
    EXPECT_TRUE(record == sample.Commands() || record == Concat(sample.Commands(), sample.Commands()))
        << record.size() << " commands arrived";
}

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    QCoreApplication app(argc, argv);
    // The session bus of the tests that use it.
    PrivateBus session;
    qputenv("DBUS_SESSION_BUS_ADDRESS", session.Address().toUtf8());
    g_session_bus = &session;
    return RUN_ALL_TESTS();
}
