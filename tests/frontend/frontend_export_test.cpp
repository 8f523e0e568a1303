// The export against a real dbus-daemon of its own and the fake front-end program.

#include "frontend/frontend_commands.h"
#include "frontend/frontend_export.h"
#include "frontend/frontend_transport.h"
#include "tests/frontend/fake_frontend_process.h"
#include "tests/support/private_bus.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QFile>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using Strings = std::vector<std::string>;

// Generous bound on one sample's export: one 200 ms time-out plus a loaded machine.
constexpr auto kSampleBound = std::chrono::milliseconds(1500);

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
    // Exports on `bus` and returns how long it took.
    Clock::duration ExportOn(FrontEndBus& bus) const {
        const Clock::time_point start = Clock::now();
        ExportFrontEndVariables(bus, s, trip, total, range_km, instant_l100, sep);
        return Clock::now() - start;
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
    FrontEndBus link_{bus_.Address().toStdString()};
};

}  // namespace

TEST_F(FrontEndExport, AllTenCommandsArriveInOrder) {
    auto fake = StartFake();
    const Sample first(850), second(2950);
    first.ExportOn(link_);
    second.ExportOn(link_);
    EXPECT_EQ(fake->Record(), Concat(first.Commands(), second.Commands()));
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
        sample.ExportOn(link_);
        const Strings commands = sample.Commands();
        ASSERT_EQ(commands[2], row.dstrem) << row.legend;
        expected = Concat(expected, commands);
        EXPECT_EQ(fake->Record(), expected) << row.legend;
    }
}

TEST_F(FrontEndExport, FailedCallEndsTheSampleAndTheNextStartsAfresh) {
    auto fake = StartFake({QStringLiteral("--fail-call"), QStringLiteral("4")});
    const Sample first(850), second(2950);
    first.ExportOn(link_);
    const Strings after_first = fake->Record();
    // The fourth command reached the front-end and was refused; five to ten never left.
    const Strings commands = first.Commands();
    EXPECT_EQ(after_first, Strings(commands.begin(), commands.begin() + 4));

    second.ExportOn(link_);
    const Strings record = fake->Record();
    ASSERT_GT(record.size(), after_first.size());
    EXPECT_EQ(record[after_first.size()], "SETVAR;vimk_rpm;2950.0");
    EXPECT_EQ(Strings(record.begin() + static_cast<long>(after_first.size()), record.end()),
              second.Commands());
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
        for (int i = 0; i < 3; ++i) EXPECT_LT(sample.ExportOn(link_), kSampleBound) << row.legend;
        const std::string rpm = sample.Commands().front();
        EXPECT_EQ(fake->Record(), Strings(3, rpm)) << row.legend;
    }
}

TEST_F(FrontEndExport, OwnerWithoutObjectIsSilent) {
    auto fake = StartFake({QStringLiteral("--no-object")});
    const Sample sample(850);
    for (int i = 0; i < 3; ++i) EXPECT_LT(sample.ExportOn(link_), kSampleBound);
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
            EXPECT_LT(sample.ExportOn(link_), kSampleBound) << row.legend;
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
        FrontEndBus bus(bus_.Address().toStdString());
        Sample(850).ExportOn(bus);
        EXPECT_EQ(connections(), before + 1);
    }
    // The daemon sees the closed socket in its own time.
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(10);
    while (connections() != before && Clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(connections(), before);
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
        FrontEndBus bus(row.address.toStdString());
        EXPECT_FALSE(SendFrontEndCommands(bus, sample.Commands())) << row.legend;
        EXPECT_LT(sample.ExportOn(bus), kSampleBound) << row.legend;
    }
    EXPECT_FALSE(activating.NameHasOwner(QStringLiteral("RoadRunner.SDK")));
    EXPECT_FALSE(QFile::exists(activated));
}

TEST(FrontEndExportSessionBus, ExportsOnTheSessionBus) {
    ASSERT_TRUE(g_session_bus && g_session_bus->Running());
    const QString record = g_session_bus->Directory() + QStringLiteral("/session-record.txt");
    FakeFrontEndProcess fake(g_session_bus->Address(), record);
    ASSERT_TRUE(fake.Ready());
    Sample sample(850);
    sample.sep = ',';
    FrontEndBus session;
    sample.ExportOn(session);
    EXPECT_EQ(fake.Record(), sample.Commands());
}

TEST(FrontEndExportSessionBus, ABusThatComesLaterOrAgainIsPickedUp) {
    // The session bus is looked for at each opening: none at first, then one, then,
    // after that one has gone, another.
    const EnvironmentKept kept;
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    qunsetenv("XDG_RUNTIME_DIR");
    FrontEndBus session;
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
