// The logind adapter against a private system bus and a small fake logind. The
// test's event loop serves the main-thread dispatcher as the program's does (the
// Qt wakeup is installed by this program's main), so the notifications arrive
// while the loop runs.

#include "platform/linux/power.h"

#include "platform/power.h"

#include "tests/platform/qt_test_support.h"
#include "tests/support/frozen_process.h"
#include "tests/support/private_bus.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QTimer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

using testsupport::Child;
using testsupport::PumpEventsUntil;

namespace {

using namespace std::chrono_literals;

// Short, so the retries happen within a test; the program uses the default.
constexpr std::chrono::milliseconds kQuickRetry = 50ms;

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

    platform::PowerEntry Recorder() {
        return [this](unsigned message, std::uintptr_t wparam) -> long {
            calls.push_back({message, wparam, power && power->HoldsLock()});
            return 1;
        };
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
    ASSERT_TRUE(PumpEventsUntil([&] { return power->HoldsLock(); }, 20000)) << "the first lock, without waiting";
    ASSERT_TRUE(power->Active());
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
    EXPECT_TRUE(PumpEventsUntil([&] { return power->HoldsLock(); }, 20000)) << "the answer comes in the loop";

    // A second suspend works like the first, on the new lock.
    fake.Send("sleep");
    ASSERT_TRUE(fake.WaitForCount("released", 2, 20000));
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[2], (Call{536, 0, true}));

    // Ending the program lets a held lock go as well.
    fake.Send("wake");
    ASSERT_TRUE(fake.WaitForCount("inhibit sleep Orlimax delay", 3, 20000));
    ASSERT_TRUE(PumpEventsUntil([&] { return power->HoldsLock(); }, 20000));
    power.reset();
    EXPECT_TRUE(fake.WaitForCount("released", 3, 20000));
}

TEST_F(LogindPowerTest, AFailingSuspendStepStillLetsTheLockGo) {
    StartFake();
    power = std::make_unique<platform::LogindPower>([](unsigned, std::uintptr_t) -> long {
        throw std::runtime_error("disk full");
    });
    ASSERT_TRUE(PumpEventsUntil([&] { return power->HoldsLock(); }, 20000));
    ASSERT_TRUE(power->Active());
    // The error does not unwind through the adapter's thread or the D-Bus library;
    // it is raised again from the event loop, where the program's error display
    // catches it (this test's plain application lets it reach here).
    fake.Send("sleep");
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
    EXPECT_FALSE(power->HoldsLock());
}

TEST_F(LogindPowerTest, WithoutLogindThereIsNoPowerHandling) {
    struct Row {
        const char* legend;
        const char* address;  // nullptr: the private bus
    };
    const Row rows[] = {
        {"no system bus at all", "unix:path=/nonexistent/vimk-test-bus"},
        {"a bus, but no logind on it", nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.legend);
        if (row.address) qputenv("DBUS_SYSTEM_BUS_ADDRESS", row.address);
        power = std::make_unique<platform::LogindPower>(Recorder(), kQuickRetry);
        // Joined where there is a bus; then a few of the requests' retries.
        if (!row.address) {
            ASSERT_TRUE(PumpEventsUntil([&] { return power->Joined(); }, 20000));
        }
        PumpEventsUntil([] { return false; }, static_cast<int>(kQuickRetry.count()) * 6);
        EXPECT_FALSE(power->Active());
        EXPECT_FALSE(power->HoldsLock());
        EXPECT_EQ(power->Joined(), row.address == nullptr);
        power.reset();
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", bus->Address().toUtf8());
    }
}

TEST_F(LogindPowerTest, ARefusedLockStillLeavesTheSuspendStepsAndIsTakenOnceLogindAgrees) {
    StartFake();
    fake.Send("refuse");
    ASSERT_TRUE(fake.WaitForLineStartingWith("refusing", 20000));
    power = std::make_unique<platform::LogindPower>(Recorder(), kQuickRetry);
    EXPECT_TRUE(PumpEventsUntil([&] { return power->Active(); }, 20000)) << "listening without a lock";
    EXPECT_FALSE(power->HoldsLock());
    ASSERT_TRUE(fake.WaitForCount("refused", 1, 20000));

    // Without a lock logind does not wait for us, but the steps still run.
    fake.Send("sleep");
    ASSERT_TRUE(PumpEventsUntil([&] { return calls.size() == 1; }, 20000));
    EXPECT_EQ(calls[0], (Call{536, 0, false}));
    fake.Send("wake");
    ASSERT_TRUE(PumpEventsUntil([&] { return calls.size() == 2; }, 20000));
    EXPECT_EQ(calls[1], (Call{536, 7, false}));

    // Once logind agrees, a later request gets the lock, and the next suspend waits for us.
    fake.Send("accept");
    ASSERT_TRUE(PumpEventsUntil([&] { return power->HoldsLock(); }, 20000));
    // The answer may reach the adapter's thread before the fake's report reaches us.
    ASSERT_TRUE(fake.WaitForCount("inhibit sleep Orlimax delay", 1, 20000));
    EXPECT_EQ(fake.Count("inhibit sleep Orlimax delay"), 1);
    fake.Send("sleep");
    ASSERT_TRUE(fake.WaitForCount("released", 1, 20000));
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[2], (Call{536, 0, true}));
}

TEST_F(LogindPowerTest, ARefusedLockIsAskedForAgainUntilItIsHadAndThenNoMore) {
    StartFake();
    fake.Send("refuse 3");
    ASSERT_TRUE(fake.WaitForLineStartingWith("refusing", 20000));
    power = std::make_unique<platform::LogindPower>(Recorder(), kQuickRetry);
    ASSERT_TRUE(PumpEventsUntil([&] { return power->HoldsLock(); }, 20000));
    ASSERT_TRUE(fake.WaitForCount("refused", 3, 20000));
    EXPECT_EQ(fake.Count("refused"), 3);
    // A held lock is not asked for again: a few more retry intervals bring no call.
    PumpEventsUntil([] { return false; }, static_cast<int>(kQuickRetry.count()) * 10);
    EXPECT_EQ(fake.Count("refused"), 3);
    EXPECT_EQ(fake.Count("inhibit sleep Orlimax delay"), 1);
    EXPECT_TRUE(calls.empty());
}

TEST_F(LogindPowerTest, TheRequestAfterAResumeDoesNotWaitForLogind) {
    StartFake();
    power = std::make_unique<platform::LogindPower>(Recorder(), kQuickRetry);
    ASSERT_TRUE(PumpEventsUntil([&] { return power->HoldsLock(); }, 20000));
    fake.Send("sleep");
    ASSERT_TRUE(fake.WaitForCount("released", 1, 20000));

    // logind hangs: the resume's request stays unanswered, and the adapter (on this
    // thread, which also runs this test) goes on, so the answer can still be given
    // from here and is taken up when it comes.
    fake.Send("hold");
    ASSERT_TRUE(fake.WaitForLineStartingWith("holding", 20000));
    fake.Send("wake");
    ASSERT_TRUE(fake.WaitForCount("held", 1, 20000));
    ASSERT_TRUE(PumpEventsUntil([&] { return calls.size() == 2; }, 20000));
    EXPECT_EQ(calls[1].wparam, 7u);
    EXPECT_FALSE(power->HoldsLock());
    fake.Send("answer");
    ASSERT_TRUE(PumpEventsUntil([&] { return power->HoldsLock(); }, 20000))
        << "the answer to a request that was waited for and given up is lost";
    EXPECT_EQ(fake.Count("held"), 1) << "one request at a time";

    power.reset();
    EXPECT_TRUE(fake.WaitForCount("released", 2, 20000));
}

// Any peer on the system bus can send a signal to the adapter's connection; only
// the owner of logind's name is taken for logind.
TEST_F(LogindPowerTest, APrepareForSleepFromAnotherPeerIsNotTaken) {
    StartFake();
    power = std::make_unique<platform::LogindPower>(Recorder(), kQuickRetry);
    ASSERT_TRUE(PumpEventsUntil([&] { return power->HoldsLock(); }, 20000));

    // The adapter's connection: the unique name that is neither ours nor the fake's.
    QDBusConnection peer = bus->Connection();
    ASSERT_TRUE(peer.isConnected());
    QDBusConnectionInterface* daemon = peer.interface();
    const QString fake_name = daemon->serviceOwner(QStringLiteral("org.freedesktop.login1"));
    QStringList adapters;
    for (const QString& name : daemon->registeredServiceNames().value())
        if (name.startsWith(':') && name != peer.baseService() && name != fake_name) adapters << name;
    ASSERT_EQ(adapters.size(), 1) << adapters.join(' ').toStdString();

    QDBusMessage forged = QDBusMessage::createTargetedSignal(adapters.first(), QStringLiteral("/org/freedesktop/login1"),
                                                            QStringLiteral("org.freedesktop.login1.Manager"),
                                                            QStringLiteral("PrepareForSleep"));
    forged << true;
    ASSERT_TRUE(peer.send(forged));
    // The fake's own signal after the forged one, on another connection: wait long
    // enough that the forged one, had it been taken, would have been handed over.
    PumpEventsUntil([] { return false; }, 300);
    EXPECT_TRUE(calls.empty()) << "a stranger's PrepareForSleep reached the window";
    EXPECT_TRUE(power->HoldsLock());
    EXPECT_EQ(fake.Count("released"), 0);

    fake.Send("sleep");
    ASSERT_TRUE(fake.WaitForCount("released", 1, 20000));
    EXPECT_EQ(calls, (std::vector<Call>{{536, 0, true}}));
}

TEST_F(LogindPowerTest, TheProgramsPowerNotificationsAreLogindsOrNone) {
    // No logind: inactive, and nothing ever reaches the entry.
    {
        platform::PowerNotifications none(Recorder());
        PumpEventsUntil([] { return false; }, 300);
        EXPECT_FALSE(none.Active());
    }
    StartFake();
    platform::PowerNotifications notifications(Recorder());
    ASSERT_TRUE(PumpEventsUntil([&] { return notifications.Active(); }, 20000));
    ASSERT_TRUE(fake.WaitForCount("inhibit sleep Orlimax delay", 1, 20000));
    fake.Send("sleep");
    ASSERT_TRUE(fake.WaitForCount("released", 1, 20000)) << "the suspend was held until the entry returned";
    fake.Send("wake");
    ASSERT_TRUE(PumpEventsUntil([&] { return calls.size() == 2; }, 20000));
    EXPECT_EQ(calls, (std::vector<Call>{{536, 0, false}, {536, 7, false}}));
}

// A system bus whose daemon has stopped (a hung boot) accepts the connection and
// answers nothing. The adapter's constructor returns at once and the event loop
// runs on meanwhile; the adapter joins in once the daemon runs again, or, when it
// goes first, leaves its connecting thread to end by itself.
TEST_F(LogindPowerTest, AStoppedBusDaemonHoldsNothingUpAndIsJoinedOnceItRunsAgain) {
    struct Row {
        const char* legend;
        bool resume_first;  // the daemon runs again before the adapter goes
    };
    const Row rows[] = {
        {"the daemon resumed: the adapter joins and the suspend waits for it", true},
        {"the adapter gone while the daemon is still stopped", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.legend);
        bus = std::make_unique<PrivateBus>();
        ASSERT_TRUE(bus->Running());
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", bus->Address().toUtf8());
        Child logind;
        ASSERT_TRUE(logind.Start(FAKE_LOGIND_PATH, {}));
        ASSERT_TRUE(logind.WaitForLineStartingWith("ready", 20000));
        calls.clear();
        auto frozen = std::make_unique<testsupport::FrozenProcess>(static_cast<pid_t>(bus->DaemonPid()));
        ASSERT_TRUE(frozen->Stopped());

        power = std::make_unique<platform::LogindPower>(Recorder(), kQuickRetry);
        int ticks = 0;
        QTimer ticker;
        QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
        ticker.start(10);
        ASSERT_TRUE(PumpEventsUntil([&] { return ticks >= 20; }, 20000)) << "the event loop runs on";
        EXPECT_FALSE(power->Joined());
        ASSERT_TRUE(frozen->Stopped()) << "the daemon stayed stopped throughout";

        if (row.resume_first) {
            frozen->Resume();
            ASSERT_TRUE(PumpEventsUntil([&] { return power->HoldsLock(); }, 30000)) << "joined once the bus runs";
            EXPECT_TRUE(power->Active());
            ASSERT_TRUE(logind.WaitForCount("inhibit sleep Orlimax delay", 1, 20000));
            logind.Send("sleep");
            ASSERT_TRUE(logind.WaitForCount("released", 1, 20000));
            EXPECT_EQ(calls, (std::vector<Call>{{536, 0, true}}));
            power.reset();
        } else {
            power.reset();
            // The connecting thread ends by itself once it may, with nothing left of
            // the adapter to touch; the daemon then still serves everybody else.
            frozen->Resume();
            PumpEventsUntil([] { return false; }, 3000);
            EXPECT_EQ(logind.Count("inhibit sleep Orlimax delay"), 0) << "no request from an adapter that is gone";
            EXPECT_TRUE(calls.empty());
        }
        ticker.stop();
        frozen.reset();
        logind.Stop();
    }
}

}  // namespace
