#include "platform/main_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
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

// A call queued from another thread runs only when the main thread pumps; the
// handle then says it ran and when, and its Wait hands the caller the call's error.
TEST_F(MainThreadTest, QueuedCallIsDoneOnceTheMainThreadHasPumpedAndWaitRethrowsItsError) {
    struct Case {
        const char* legend;
        std::function<void()> call;
        const char* error;  // what Wait rethrows; nullptr: nothing
    };
    const Case cases[] = {
        {"a call that returns", [] {}, nullptr},
        {"a call that throws", [] { throw std::runtime_error("port gone"); }, "port gone"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.legend);
        std::shared_ptr<platform::MainThreadCall> handle;
        std::thread::id ran_on;
        const auto before = platform::MainThreadCall::Clock::now();
        std::thread([&] {
            handle = platform::QueueOnMainThread([&] {
                ran_on = std::this_thread::get_id();
                c.call();
            });
        }).join();
        ASSERT_NE(handle, nullptr);
        EXPECT_FALSE(handle->Done()) << "ran before the main thread pumped";
        platform::PumpMainThread();
        ASSERT_TRUE(handle->Done());
        EXPECT_EQ(ran_on, std::this_thread::get_id());
        EXPECT_GE(handle->RanAt(), before);
        std::string caught;
        std::thread([&] {
            try {
                handle->Wait();
            } catch (const std::runtime_error& e) {
                caught = e.what();
            }
        }).join();
        EXPECT_EQ(caught, c.error ? c.error : "");
    }
}

// A waiter on a queued call blocks until the main thread has run it, and one that
// gets its error goes on: nothing of it is left for the next pump.
TEST_F(MainThreadTest, WaitOnAQueuedCallReturnsOnceTheMainThreadRanIt) {
    std::atomic<bool> ran{false}, waited{false}, caught{false};
    std::thread worker([&] {
        platform::QueueOnMainThread([&] { ran = true; })->Wait();
        EXPECT_TRUE(ran.load());
        waited = true;
        try {
            platform::QueueOnMainThread([] { throw std::runtime_error("boom"); })->Wait();
        } catch (const std::runtime_error&) {
            caught = true;
        }
    });
    EXPECT_TRUE(platform::PumpMainThreadUntil([&] { return caught.load(); }, 30s));
    worker.join();
    EXPECT_TRUE(waited.load());
    EXPECT_NO_THROW(platform::PumpMainThread());
}

// Queued and waited-for calls of one thread run in the order they were made.
TEST_F(MainThreadTest, QueuedCallsRunInOrderWithRunOnMainThreadCalls) {
    std::vector<int> order;  // touched on the main thread only
    std::shared_ptr<platform::MainThreadCall> last;
    std::atomic<bool> queued{false};
    std::thread worker([&] {
        platform::QueueOnMainThread([&] { order.push_back(1); });
        platform::QueueOnMainThread([&] { order.push_back(2); });
        platform::RunOnMainThread([&] { order.push_back(3); });
        platform::QueueOnMainThread([&] { order.push_back(4); });
        last = platform::QueueOnMainThread([&] { order.push_back(5); });
        queued = true;
    });
    EXPECT_TRUE(platform::PumpMainThreadUntil([&] { return queued.load(); }, 30s));
    worker.join();
    EXPECT_TRUE(platform::PumpMainThreadUntil([&] { return last->Done(); }, 30s));
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4, 5}));
}

// A quiet call wakes nobody: it waits for the main thread's next pump, and runs
// ahead of a waking call made after it; the quiet pump runs nothing else.
TEST_F(MainThreadTest, QuietCallsWakeNobodyAndRunWithTheNextPump) {
    std::atomic<int> wakeups{0};
    platform::SetMainThreadWakeup([&] { ++wakeups; });
    std::vector<int> order;  // touched on the main thread only
    std::shared_ptr<platform::MainThreadCall> first, second, waking;
    std::thread([&] {
        first = platform::QueueOnMainThreadQuietly([&] { order.push_back(1); });
        second = platform::QueueOnMainThreadQuietly([&] { order.push_back(2); });
    }).join();
    EXPECT_EQ(wakeups.load(), 0);
    EXPECT_TRUE(order.empty());
    EXPECT_FALSE(first->Done());

    std::thread([&] { waking = platform::QueueOnMainThread([&] { order.push_back(3); }); }).join();
    platform::PumpQuietMainThreadCalls();
    EXPECT_EQ(order, (std::vector<int>{1, 2})) << "the quiet pump runs the quiet calls only";
    EXPECT_TRUE(first->Done() && second->Done());
    EXPECT_FALSE(waking->Done());
    EXPECT_TRUE(platform::PumpMainThreadUntil([&] { return waking->Done(); }, 30s));

    std::thread worker([&] {
        platform::QueueOnMainThreadQuietly([&] { order.push_back(4); });
        platform::RunOnMainThread([&] { order.push_back(5); });
    });
    EXPECT_TRUE(platform::PumpMainThreadUntil([&] { return order.size() == 5; }, 30s));
    worker.join();
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4, 5}));

    const auto failed = platform::QueueOnMainThreadQuietly([] { throw std::runtime_error("boom"); });
    EXPECT_TRUE(failed->Done()) << "on the main thread it runs at once";
    EXPECT_THROW(failed->Wait(), std::runtime_error);
}

TEST_F(MainThreadTest, OnTheMainThreadAQueuedCallRunsAtOnce) {
    bool ran = false;
    const auto handle = platform::QueueOnMainThread([&] { ran = true; });
    EXPECT_TRUE(ran);
    EXPECT_TRUE(handle->Done());
    const auto failed = platform::QueueOnMainThread([] { throw std::runtime_error("boom"); });
    EXPECT_TRUE(failed->Done());
    EXPECT_THROW(failed->Wait(), std::runtime_error);
}

}  // namespace
