#include "platform/main_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace {

class MainThreadTest : public ::testing::Test {
protected:
    void SetUp() override { platform::SetMainThread(); }
    void TearDown() override { platform::SetMainThreadWakeup({}); }
};

TEST_F(MainThreadTest, CallFromAnotherThreadRunsOnMainThreadWhileTheCallerWaits) {
    std::atomic<bool> ran{false}, caller_returned{false};
    std::thread::id ran_on;
    std::thread worker([&] {
        platform::RunOnMainThread([&] {
            ran_on = std::this_thread::get_id();
            EXPECT_FALSE(caller_returned.load());
            ran = true;
        });
        caller_returned = true;
    });
    EXPECT_TRUE(platform::PumpMainThreadUntil([&] { return ran.load(); }, 30s));
    worker.join();
    EXPECT_EQ(ran_on, std::this_thread::get_id());
    EXPECT_TRUE(caller_returned.load());
}

TEST_F(MainThreadTest, OnTheMainThreadACallRunsAtOnce) {
    bool ran = false;
    platform::RunOnMainThread([&] { ran = true; });
    EXPECT_TRUE(ran);
    EXPECT_TRUE(platform::IsMainThread());
    bool other_is_main = true;
    std::thread([&] { other_is_main = platform::IsMainThread(); }).join();
    EXPECT_FALSE(other_is_main);
}

TEST_F(MainThreadTest, ExceptionOfTheCallReachesTheCaller) {
    std::atomic<bool> caught{false}, done{false};
    std::thread worker([&] {
        try {
            platform::RunOnMainThread([] { throw std::runtime_error("boom"); });
        } catch (const std::runtime_error&) {
            caught = true;
        }
        done = true;
    });
    EXPECT_TRUE(platform::PumpMainThreadUntil([&] { return done.load(); }, 30s));
    worker.join();
    EXPECT_TRUE(caught.load());
}

TEST_F(MainThreadTest, WakeupIsCalledForEveryQueuedCall) {
    std::atomic<int> wakeups{0};
    platform::SetMainThreadWakeup([&] { ++wakeups; });
    std::atomic<bool> ran{false};
    std::thread worker([&] { platform::RunOnMainThread([&] { ran = true; }); });
    // Pump only once the wakeup has said there is something to run.
    EXPECT_TRUE(platform::PumpMainThreadUntil([&] { return wakeups.load() > 0 && ran.load(); }, 30s));
    worker.join();
}

TEST_F(MainThreadTest, PumpWithNothingQueuedReturnsAndUntilGivesUpAtItsTimeout) {
    platform::PumpMainThread();
    EXPECT_FALSE(platform::PumpMainThreadUntil([] { return false; }, 20ms));
    EXPECT_TRUE(platform::PumpMainThreadUntil([] { return true; }, 0ms));
}

TEST_F(MainThreadTest, ManyThreadsEachGetTheirCallRunOnce) {
    constexpr int kThreads = 8, kCalls = 50;
    std::vector<int> runs(kThreads, 0);  // touched on the main thread only
    std::atomic<int> finished{0};
    std::vector<std::thread> workers;
    for (int i = 0; i < kThreads; ++i) {
        workers.emplace_back([&, i] {
            for (int c = 0; c < kCalls; ++c) platform::RunOnMainThread([&, i] { ++runs[i]; });
            ++finished;
        });
    }
    EXPECT_TRUE(platform::PumpMainThreadUntil([&] { return finished.load() == kThreads; }, 60s));
    for (auto& w : workers) w.join();
    for (int i = 0; i < kThreads; ++i) EXPECT_EQ(runs[i], kCalls) << "thread " << i;
}

}  // namespace
