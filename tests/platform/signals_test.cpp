// Termination signals reach the main thread through its dispatcher, without a
// toolkit: the watcher's thread hands each one over and never waits for it.

#include "platform/signals.h"

#include "platform/main_thread.h"

#include <gtest/gtest.h>

#include <csignal>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace {

class TerminationSignalsTest : public ::testing::Test {
protected:
    void SetUp() override { platform::SetMainThread(); }
};

TEST_F(TerminationSignalsTest, EachSignalRunsTheCallbackOnTheMainThreadAndTheOldHandlersComeBack) {
    // A known disposition beforehand, to see it restored afterwards.
    std::signal(SIGHUP, SIG_IGN);
    {
        std::vector<int> seen;
        std::vector<std::thread::id> ran_on;
        platform::TerminationSignals watcher([&](int s) {
            seen.push_back(s);
            ran_on.push_back(std::this_thread::get_id());
        });
        ASSERT_TRUE(watcher.Installed());
        struct Row {
            const char* legend;
            int signal;
        };
        const Row rows[] = {{"shutdown of the car PC", SIGTERM}, {"Ctrl+C", SIGINT}, {"terminal closed", SIGHUP}};
        for (const Row& row : rows) {
            SCOPED_TRACE(row.legend);
            seen.clear();
            ran_on.clear();
            ::raise(row.signal);
            EXPECT_TRUE(seen.empty()) << "nothing runs inside the signal handler";
            EXPECT_TRUE(platform::PumpMainThreadUntil([&] { return !seen.empty(); }, 20s));
            EXPECT_EQ(seen, std::vector<int>{row.signal});
            EXPECT_EQ(ran_on, std::vector<std::thread::id>{std::this_thread::get_id()});
        }
    }
    struct sigaction now {};
    ::sigaction(SIGHUP, nullptr, &now);
    EXPECT_EQ(now.sa_handler, SIG_IGN);
    std::signal(SIGHUP, SIG_DFL);
}

TEST_F(TerminationSignalsTest, ASignalHandedOverButNotYetRunIsDroppedWhenTheWatcherGoes) {
    int runs = 0;
    {
        platform::TerminationSignals watcher([&](int) { ++runs; });
        ASSERT_TRUE(watcher.Installed());
        ::raise(SIGTERM);
        // The main thread does not pump meanwhile: the destructor must not wait for
        // a thread that waits for the main thread. Give the watcher time to hand it on.
        std::this_thread::sleep_for(100ms);
    }
    platform::PumpMainThreadUntil([] { return false; }, 50ms);
    EXPECT_EQ(runs, 0) << "the callback ran after its watcher was gone";
}

TEST_F(TerminationSignalsTest, ManySignalsAtOnceAllArriveInOrder) {
    std::vector<int> seen;
    platform::TerminationSignals watcher([&](int s) { seen.push_back(s); });
    ASSERT_TRUE(watcher.Installed());
    const std::vector<int> raised = {SIGINT, SIGTERM, SIGINT, SIGHUP, SIGTERM};
    for (int s : raised) ::raise(s);
    EXPECT_TRUE(platform::PumpMainThreadUntil([&] { return seen.size() == raised.size(); }, 20s));
    EXPECT_EQ(seen, raised);
}

}  // namespace
