// The termination signals caught into the self-pipe, without an event loop: the
// numbers come out in the order they were raised, one holder at a time, and the
// handlers that were there before come back.

#include "platform/linux/signal_pipe.h"

#include <gtest/gtest.h>

#include <csignal>
#include <vector>

namespace {

// The disposition of a signal for the length of a scope.
class Disposition {
public:
    Disposition(int signal, void (*handler)(int)) : signal_(signal) {
        struct sigaction action {};
        action.sa_handler = handler;
        sigemptyset(&action.sa_mask);
        ::sigaction(signal_, &action, &old_);
    }
    ~Disposition() { ::sigaction(signal_, &old_, nullptr); }
    static void (*Now(int signal))(int) {
        struct sigaction now {};
        ::sigaction(signal, nullptr, &now);
        return now.sa_handler;
    }

private:
    int signal_;
    struct sigaction old_ {};
};

TEST(SignalPipe, EachSignalComesOutInTheOrderRaisedAndTheOldHandlersComeBack) {
    const Disposition term(SIGTERM, SIG_IGN), intr(SIGINT, SIG_IGN), hup(SIGHUP, SIG_IGN);
    {
        platform::SignalPipe pipe;
        ASSERT_TRUE(pipe.Installed());
        ASSERT_GE(pipe.ReadEnd(), 0);
        EXPECT_TRUE(pipe.Take().empty()) << "nothing before a signal";
        struct Row {
            const char* legend;
            std::vector<int> raised;
        } rows[] = {
            {"shutdown of the car PC", {SIGTERM}},
            {"Ctrl+C", {SIGINT}},
            {"terminal closed", {SIGHUP}},
            {"several before the loop looks: all of them, in order", {SIGHUP, SIGTERM, SIGINT, SIGTERM}},
        };
        for (const Row& row : rows) {
            for (int signal : row.raised) ::raise(signal);
            EXPECT_EQ(pipe.Take(), row.raised) << row.legend;
            EXPECT_TRUE(pipe.Take().empty()) << row.legend << ": each signal is taken once";
        }
    }
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) EXPECT_EQ(Disposition::Now(signal), SIG_IGN) << signal;
}

TEST(SignalPipe, ASecondHolderWhileTheFirstLivesInstallsNothing) {
    const Disposition term(SIGTERM, SIG_IGN);
    platform::SignalPipe first;
    ASSERT_TRUE(first.Installed());
    {
        platform::SignalPipe second;
        EXPECT_FALSE(second.Installed());
        EXPECT_EQ(second.ReadEnd(), -1);
        ::raise(SIGTERM);
        EXPECT_TRUE(second.Take().empty());
    }
    // The second one's end took nothing away from the first.
    EXPECT_EQ(first.Take(), std::vector<int>{SIGTERM});
    ::raise(SIGTERM);
    EXPECT_EQ(first.Take(), std::vector<int>{SIGTERM});
}

}  // namespace
