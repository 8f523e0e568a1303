// The logind adapter against a private system bus and a small fake logind.

#include "platform/logind_power.h"

#include "tests/platform/qt_test_support.h"
#include "tests/support/private_bus.h"

#include <QDBusConnection>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

using testsupport::Child;
using testsupport::PumpEventsUntil;

// Notices a PrepareForSleep signal on the test's own bus connection.
class SignalProbe : public QObject {
    Q_OBJECT
public:
    bool seen = false;
public slots:
    void Seen(bool) { seen = true; }
};

namespace {

struct Call {
    unsigned message;
    std::uintptr_t wparam;
    bool held_lock;  // whether the adapter still held its lock while the window worked
    bool operator==(const Call&) const = default;
};

class LogindPowerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        bus = std::make_unique<PrivateBus>();
        ASSERT_TRUE(bus->Running()) << "dbus-daemon did not start";
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", bus->Address().toUtf8());
    }
    void TearDown() override { qunsetenv("DBUS_SYSTEM_BUS_ADDRESS"); }

    void StartFake() {
        ASSERT_TRUE(fake.Start(FAKE_LOGIND_PATH, {}));
        ASSERT_TRUE(fake.WaitForLineStartingWith("ready", 20000)) << fake.Lines().join('|').toStdString();
    }

    platform::LogindPower::PowerEntry Recorder() {
        return [this](unsigned message, std::uintptr_t wparam) -> long {
            calls.push_back({message, wparam, power && power->HoldsLock()});
            return 1;
        };
    }

    // Waits until a PrepareForSleep signal has reached a listener of the test's own,
    // so a listener that was meant to react had every chance to.
    void WaitForSignalSeen(const char* command) {
        QDBusConnection own = QDBusConnection::connectToBus(bus->Address(), "test-listener");
        SignalProbe probe;
        own.connect("org.freedesktop.login1", "/org/freedesktop/login1", "org.freedesktop.login1.Manager",
                    "PrepareForSleep", &probe, SLOT(Seen(bool)));
        fake.Send(command);
        EXPECT_TRUE(PumpEventsUntil([&] { return probe.seen; }, 20000));
        PumpEventsUntil([] { return false; }, 200);  // let the other connection's copy be handled too
        QDBusConnection::disconnectFromBus("test-listener");
    }

    QTemporaryDir dir;
    std::unique_ptr<PrivateBus> bus;
    Child fake;
    std::unique_ptr<platform::LogindPower> power;
    std::vector<Call> calls;
};

TEST_F(LogindPowerTest, SuspendRunsTheQueryStepsThenLetsTheLockGoAndResumeTakesANewOne) {
    StartFake();
    power = std::make_unique<platform::LogindPower>(Recorder());
    ASSERT_TRUE(power->Active());
    EXPECT_TRUE(power->HoldsLock());
    ASSERT_TRUE(fake.WaitForCount("inhibit sleep Orlimax delay", 1, 20000)) << fake.Lines().join('|').toStdString();

    fake.Send("sleep");
    ASSERT_TRUE(fake.WaitForCount("released", 1, 20000)) << "a copy of the lock descriptor stayed open";
    ASSERT_EQ(calls, (std::vector<Call>{{536, 0, true}}));
    EXPECT_FALSE(power->HoldsLock());

    fake.Send("wake");
    ASSERT_TRUE(fake.WaitForCount("inhibit sleep Orlimax delay", 2, 20000));
    ASSERT_TRUE(PumpEventsUntil([&] { return calls.size() == 2; }, 20000));
    EXPECT_EQ(calls[1].message, 536u);
    EXPECT_EQ(calls[1].wparam, 7u);
    EXPECT_TRUE(power->HoldsLock());

    // A second suspend works like the first, on the new lock.
    fake.Send("sleep");
    ASSERT_TRUE(fake.WaitForCount("released", 2, 20000));
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[2], (Call{536, 0, true}));

    // Ending the program lets a held lock go as well.
    fake.Send("wake");
    ASSERT_TRUE(fake.WaitForCount("inhibit sleep Orlimax delay", 3, 20000));
    power.reset();
    EXPECT_TRUE(fake.WaitForCount("released", 3, 20000));
}

TEST_F(LogindPowerTest, AFailingSuspendStepStillLetsTheLockGo) {
    StartFake();
    power = std::make_unique<platform::LogindPower>([](unsigned, std::uintptr_t) -> long {
        throw std::runtime_error("disk full");
    });
    ASSERT_TRUE(power->Active());
    // The slot's path as the bus calls it: the error does not unwind through the
    // D-Bus library; it is raised again from the event loop, where the program's
    // error display catches it (this test's plain application lets it reach here).
    EXPECT_NO_THROW(
        QMetaObject::invokeMethod(power.get(), "OnPrepareForSleep", Qt::DirectConnection, Q_ARG(bool, true)));
    EXPECT_FALSE(power->HoldsLock());
    bool raised = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!raised && std::chrono::steady_clock::now() < deadline) {
        try {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        } catch (const std::runtime_error& error) {
            raised = std::string(error.what()) == "disk full";
        }
    }
    EXPECT_TRUE(raised) << "the error reaches the event loop";
    EXPECT_TRUE(fake.WaitForCount("released", 1, 20000));
}

TEST_F(LogindPowerTest, WithoutAUsableLockThereIsNoPowerHandling) {
    struct Row {
        const char* legend;
        bool start_fake;
        bool refuse;
        const char* address;  // nullptr: the private bus
    };
    const Row rows[] = {
        {"no system bus at all", false, false, "unix:path=/nonexistent/vimk-test-bus"},
        {"a bus, but no logind on it", false, false, nullptr},
        {"logind refuses the lock", true, true, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.legend);
        if (row.address) qputenv("DBUS_SYSTEM_BUS_ADDRESS", row.address);
        if (row.start_fake) {
            StartFake();
            fake.Send("refuse");
            ASSERT_TRUE(fake.WaitForLineStartingWith("refusing", 20000));
        }
        calls.clear();
        power = std::make_unique<platform::LogindPower>(Recorder());
        EXPECT_FALSE(power->Active());
        EXPECT_FALSE(power->HoldsLock());
        if (row.start_fake) {
            EXPECT_TRUE(fake.WaitForCount("refused", 1, 20000));
            WaitForSignalSeen("sleep");
            EXPECT_TRUE(calls.empty());
        }
        power.reset();
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", bus->Address().toUtf8());
    }
}

}  // namespace

#include "logind_power_test.moc"
