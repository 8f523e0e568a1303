// Termination signals reach the main thread through the event loop.

#include "platform/signals.h"

#include "tests/platform/qt_test_support.h"

#include <gtest/gtest.h>

#include <csignal>
#include <vector>

using testsupport::PumpEventsUntil;

namespace {

TEST(TerminationSignals, EachSignalRunsTheCallbackOnTheMainThreadAndTheOldHandlersComeBack) {
    // A known disposition beforehand, to see it restored afterwards.
    std::signal(SIGHUP, SIG_IGN);
    {
        std::vector<int> seen;
        platform::TerminationSignals watcher([&](int s) { seen.push_back(s); });
        ASSERT_TRUE(watcher.Installed());
        struct Row {
            const char* legend;
            int signal;
        };
        const Row rows[] = {{"shutdown of the car PC", SIGTERM}, {"Ctrl+C", SIGINT}, {"terminal closed", SIGHUP}};
        for (const Row& row : rows) {
            SCOPED_TRACE(row.legend);
            seen.clear();
            ::raise(row.signal);
            EXPECT_TRUE(seen.empty()) << "nothing runs inside the signal handler";
            EXPECT_TRUE(PumpEventsUntil([&] { return !seen.empty(); }, 20000));
            EXPECT_EQ(seen, std::vector<int>{row.signal});
        }
    }
    struct sigaction now {};
    ::sigaction(SIGHUP, nullptr, &now);
    EXPECT_EQ(now.sa_handler, SIG_IGN);
    std::signal(SIGHUP, SIG_DFL);
}

}  // namespace
