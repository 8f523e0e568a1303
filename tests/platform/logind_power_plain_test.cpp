// The logind adapter without a toolkit, as it runs under ThreadSanitizer: its own
// thread on the bus, the notifications posted to the main thread, which this test
// serves with the dispatcher alone, and the adapter going while its thread is busy.
// Against a private bus and the fake logind (a peer program).

#include "platform/linux/power.h"

#include "platform/main_thread.h"

#include "tests/platform/plain_peer.h"
#include "tests/support/frozen_process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace {

constexpr std::chrono::milliseconds kQuickRetry = 50ms;
constexpr std::chrono::milliseconds kPatience = 20s;

struct Call {
    std::uintptr_t wparam;
    bool held_lock;
    std::thread::id thread;
    bool operator==(const Call&) const = default;
};

class LogindPowerPlainTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::SetMainThread();
        ASSERT_FALSE(bus.Address().empty()) << "dbus-daemon did not start";
        ::setenv("DBUS_SYSTEM_BUS_ADDRESS", bus.Address().c_str(), 1);
        fake = std::make_unique<plainpeer::Child>(FAKE_LOGIND_PATH, std::vector<std::string>{});
        ASSERT_TRUE(fake->Started());
        ASSERT_TRUE(Wait([&] { return fake->Count("ready") == 1; })) << "the fake logind did not start: " << Lines();
    }
    void TearDown() override {
        power.reset();
        fake.reset();
        ::unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
    }

    // Serves the main thread's calls until done() or the bound.
    static bool Wait(const std::function<bool()>& done, std::chrono::milliseconds bound = kPatience) {
        return platform::PumpMainThreadUntil(done, bound);
    }
    bool WaitForCount(const std::string& line, int count) {
        return Wait([&] { return fake->Count(line) >= count; });
    }

    std::string Lines() {
        std::string all;
        for (const std::string& line : fake->Lines()) all += line + "|";
        return all;
    }

    platform::PowerEntry Recorder() {
        return [this](unsigned message, std::uintptr_t wparam) -> long {
            EXPECT_EQ(message, platform::kWmPowerBroadcast);
            calls.push_back({wparam, power && power->HoldsLock(), std::this_thread::get_id()});
            return 1;
        };
    }

    plainpeer::Bus bus;
    std::unique_ptr<plainpeer::Child> fake;
    std::unique_ptr<platform::LogindPower> power;
    std::vector<Call> calls;  // main thread only
};

TEST_F(LogindPowerPlainTest, TheNotificationsRunOnTheMainThreadAndTheLockGoesAfterTheQuerySuspend) {
    const std::thread::id main = std::this_thread::get_id();
    power = std::make_unique<platform::LogindPower>(Recorder(), kQuickRetry);
    ASSERT_TRUE(Wait([&] { return power->HoldsLock(); }));
    EXPECT_TRUE(power->Active());
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        fake->Send("sleep");
        ASSERT_TRUE(WaitForCount("released", round));
        fake->Send("wake");
        ASSERT_TRUE(WaitForCount("inhibit sleep Orlimax delay", round + 1));
        ASSERT_TRUE(Wait([&] { return calls.size() == 2u * round && power->HoldsLock(); }));
    }
    // At the resume the next lock may be held already or not: the adapter asks for
    // it without waiting for the main thread.
    for (Call& call : calls) {
        if (call.wparam == 7) call.held_lock = false;
    }
    EXPECT_EQ(calls, (std::vector<Call>{{0, true, main}, {7, false, main}, {0, true, main}, {7, false, main}}));
    power.reset();
    EXPECT_TRUE(WaitForCount("released", 3)) << "the adapter's end lets its lock go";
}

TEST_F(LogindPowerPlainTest, ANotificationNotYetRunWhenTheAdapterGoesIsDroppedAndItsLockGoesAtOnce) {
    power = std::make_unique<platform::LogindPower>(Recorder(), kQuickRetry);
    ASSERT_TRUE(Wait([&] { return power->HoldsLock(); }));
    // The suspend is handed to the main thread, which does not serve it before the
    // adapter is gone: nothing runs late, and the lock does not wait for it.
    fake->Send("sleep");
    std::this_thread::sleep_for(200ms);
    power.reset();
    EXPECT_TRUE(WaitForCount("released", 1));
    Wait([] { return false; }, 200ms);
    EXPECT_TRUE(calls.empty());
}

TEST_F(LogindPowerPlainTest, AFailedQuerySuspendIsRaisedFromThePumpAndTheLockStillGoes) {
    power = std::make_unique<platform::LogindPower>(
        [](unsigned, std::uintptr_t) -> long { throw std::runtime_error("disk full"); }, kQuickRetry);
    ASSERT_TRUE(Wait([&] { return power->HoldsLock(); }));
    fake->Send("sleep");
    // A wait never raises it; the event loop's pump does.
    ASSERT_TRUE(Wait([&] { return !power->HoldsLock(); }));
    EXPECT_THROW(platform::PumpMainThread(), std::runtime_error);
    EXPECT_TRUE(WaitForCount("released", 1));
}

TEST_F(LogindPowerPlainTest, AStoppedBusDaemonHoldsNothingUpAndTheAdapterGoesAtOnce) {
    testsupport::FrozenProcess frozen(bus.DaemonPid());
    ASSERT_TRUE(frozen.Stopped());
    // The start and the end return while the daemon stays stopped; the thread,
    // inside its bounded attempt to connect, ends by itself later.
    power = std::make_unique<platform::LogindPower>(Recorder(), kQuickRetry);
    Wait([] { return false; }, 300ms);
    EXPECT_FALSE(power->Joined());
    power.reset();
    ASSERT_TRUE(frozen.Stopped()) << "the daemon stayed stopped throughout";
    frozen.Resume();
    Wait([] { return false; }, 3s);
    EXPECT_EQ(fake->Count("inhibit sleep Orlimax delay"), 0);
}

}  // namespace
