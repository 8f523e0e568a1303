// Calls posted to the main thread without waiting, as the system's watchers on
// Linux hand their news over: their order, their thread, and where their errors go.

#include "platform/linux/main_thread_post.h"
#include "platform/main_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace {

class PostedCallTest : public ::testing::Test {
protected:
    void SetUp() override { platform::SetMainThread(); }
    void TearDown() override {
        platform::SetMainThreadWakeup({});
        // Nothing left over for the next test.
        for (int i = 0; i < 10; ++i) {
            try {
                platform::PumpMainThread();
            } catch (...) {
            }
        }
    }
};

TEST_F(PostedCallTest, APostedCallRunsOnTheMainThreadInOrderAndThePosterDoesNotWait) {
    std::vector<int> order;  // main thread only
    std::thread::id ran_on;
    std::atomic<bool> posted{false};
    std::thread poster([&] {
        platform::PostToMainThread([&] { order.push_back(1); });
        platform::PostToMainThread([&] {
            order.push_back(2);
            ran_on = std::this_thread::get_id();
        });
        posted = true;  // before the main thread pumps at all
    });
    poster.join();
    EXPECT_TRUE(posted.load());
    EXPECT_TRUE(order.empty()) << "nothing runs before the main thread pumps";
    platform::PumpMainThread();
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    EXPECT_EQ(ran_on, std::this_thread::get_id());
}

TEST_F(PostedCallTest, APostedErrorLeavesThePumpButNeverAWait) {
    std::atomic<int> wakeups{0};
    platform::SetMainThreadWakeup([&] { ++wakeups; });
    bool after_ran = false;
    std::thread([&] {
        platform::PostToMainThread([] { throw std::runtime_error("disk full"); });
        platform::PostToMainThread([&] { after_ran = true; });
    }).join();
    const int woken_by_posts = wakeups.load();
    EXPECT_EQ(woken_by_posts, 2);

    // A wait (as in a destructor that waits for a thread) runs the calls and keeps
    // the error for the event loop, which it wakes.
    EXPECT_NO_THROW(platform::PumpMainThreadUntil([&] { return after_ran; }, 30s));
    EXPECT_TRUE(after_ran) << "the call after the failed one ran too";
    EXPECT_GT(wakeups.load(), woken_by_posts) << "the event loop is told there is an error to raise";

    // The event loop's pump raises it, once.
    EXPECT_THROW(platform::PumpMainThread(), std::runtime_error);
    EXPECT_NO_THROW(platform::PumpMainThread());
}

TEST_F(PostedCallTest, SeveralErrorsReachTheEventLoopOneAPump) {
    std::thread([] {
        platform::PostToMainThread([] { throw std::runtime_error("first"); });
        platform::PostToMainThread([] { throw std::runtime_error("second"); });
    }).join();
    std::vector<std::string> raised;
    for (int i = 0; i < 3; ++i) {
        try {
            platform::PumpMainThread();
        } catch (const std::runtime_error& error) {
            raised.push_back(error.what());
        }
    }
    EXPECT_EQ(raised, (std::vector<std::string>{"first", "second"}));
}

TEST_F(PostedCallTest, AWaitedCallAndAPostedOneShareTheQueue) {
    // A thread that posts and then waits for a call of its own: both run, in order,
    // and the waiting one still gets its own error, not the posted one's.
    std::vector<int> order;
    std::atomic<bool> caught{false}, done{false};
    std::thread worker([&] {
        platform::PostToMainThread([&] { order.push_back(1); });
        try {
            platform::RunOnMainThread([&] {
                order.push_back(2);
                throw std::logic_error("own");
            });
        } catch (const std::logic_error&) {
            caught = true;
        }
        done = true;
    });
    EXPECT_TRUE(platform::PumpMainThreadUntil([&] { return done.load(); }, 30s));
    worker.join();
    EXPECT_TRUE(caught.load());
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    EXPECT_NO_THROW(platform::PumpMainThread());
}

}  // namespace
