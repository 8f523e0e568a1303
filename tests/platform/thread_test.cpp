/*
 * Runs small subclasses of platform::TThread and checks when, where and in what order their parts
 * execute. A test creates a thread suspended, resumes it, waits for it to end and then compares
 * what it left behind, mostly the entries of a Journal shared with the thread. The fixture makes
 * the test's own thread the main one. Synchronized calls and end handlers are expected on that
 * thread, so the waits used there have to serve them. The last tests cover priority, and waiting
 * from another thread or on a thread never resumed.
 */
#include "platform/thread.h"

#include "platform/main_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <pthread.h>
#endif

using namespace std::chrono_literals;

namespace {

// What a thread saw of its own life, in order; kept by the test, outliving the thread.
struct Journal {
    // Guards events only; the ids below are plain fields, which the tests read once the thread has
    // ended.
    std::mutex mutex;
    std::vector<std::string> events;
    std::thread::id execute_on, synchronized_on, terminate_handler_on, destructor_on;
    std::atomic<bool> destructor_done{false};
    void Add(const std::string& e) {
        std::lock_guard<std::mutex> guard(mutex);
        events.push_back(e);
    }
    // Returns a copy, so a test can look at the list while the thread is still adding to it.
    std::vector<std::string> Events() {
        std::lock_guard<std::mutex> guard(mutex);
        return events;
    }
};

class JournalThread : public platform::TThread {
public:
    enum class Body { once, until_terminated, throws };
    JournalThread(Journal& j, Body body) : journal_(j), body_(body) {}
    ~JournalThread() override {
        journal_.destructor_on = std::this_thread::get_id();
        journal_.Add("destructor");
        // A destructor with work of its own (the reader thread saves its log here):
        // the thread must count as live until it is done.
        std::this_thread::sleep_for(20ms);
        // Set after the pause, so a wait that returns while the destructor is still running finds
        // it false.
        journal_.destructor_done = true;
    }

protected:
    // With once the journal gets "execute", "synchronized", "execute returns". With throws the
    // exception leaves before Synchronize, so only "execute" is written.
    void Execute() override {
        journal_.execute_on = std::this_thread::get_id();
        journal_.Add("execute");
        if (body_ == Body::throws) throw std::runtime_error("body failed");
        if (body_ == Body::until_terminated) {
            while (!Terminated()) std::this_thread::sleep_for(1ms);
        }
        // The expected order holds only if Synchronize blocks until the main thread has run the
        // lambda; otherwise "execute returns" could come first.
        Synchronize([this] {
            journal_.synchronized_on = std::this_thread::get_id();
            journal_.Add("synchronized");
        });
        journal_.Add("execute returns");
    }

private:
    Journal& journal_;
    Body body_;
};

class ThreadTest : public ::testing::Test {
protected:
    void SetUp() override { platform::SetMainThread(); }
    // Keeps a thread of one test from being counted as live in the next.
    void TearDown() override { EXPECT_TRUE(platform::WaitForAllThreadsGone(60s)); }

    // The caller gets a suspended thread that it must resume and must not delete. After Resume the
    // pointer is good only as long as something still holds the thread back from its end.
    JournalThread* MakeSelfDeleting(Journal& j, JournalThread::Body body) {
        auto* t = new JournalThread(j, body);
        t->FreeOnTerminate = true;
        t->OnTerminate = [&j](platform::TThread*) {
            j.terminate_handler_on = std::this_thread::get_id();
            j.Add("on terminate");
        };
        return t;
    }
};

TEST_F(ThreadTest, SelfDeletingThreadRunsItsLifeInOrderOnTheRightThreads) {
    Journal j;
    JournalThread* t = MakeSelfDeleting(j, JournalThread::Body::once);
    EXPECT_TRUE(j.Events().empty()) << "created suspended";
    t->Resume();
    ASSERT_TRUE(platform::WaitForAllThreadsGone(60s));
    EXPECT_TRUE(j.destructor_done.load()) << "the count dropped before the destructor had finished";
    EXPECT_EQ(j.Events(), (std::vector<std::string>{"execute", "synchronized", "execute returns", "on terminate",
                                                     "destructor"}));
    const auto main = std::this_thread::get_id();
    EXPECT_NE(j.execute_on, main);
    EXPECT_EQ(j.synchronized_on, main);
    EXPECT_EQ(j.terminate_handler_on, main);
    EXPECT_EQ(j.destructor_on, j.execute_on) << "the object deletes itself on its own thread";
}

TEST_F(ThreadTest, ThreadTerminatedBeforeItRanSkipsExecuteButEndsTheOrdinaryWay) {
    Journal j;
    JournalThread* t = MakeSelfDeleting(j, JournalThread::Body::once);
    // Fetched while the object surely exists; the flag is read below, after the thread has deleted
    // itself.
    auto ended = t->EndedFlag();
    t->Terminate();
    t->Resume();
    ASSERT_TRUE(platform::WaitForAllThreadsGone(60s));
    EXPECT_TRUE(ended->load());
    EXPECT_EQ(j.Events(), (std::vector<std::string>{"on terminate", "destructor"}));
}

TEST_F(ThreadTest, TerminateIsSeenByTheBodyAndAnEscapingExceptionEndsTheThread) {
    struct Row {
        const char* legend;
        JournalThread::Body body;
        std::vector<std::string> events;
    } rows[] = {
        {"body loops until asked to stop", JournalThread::Body::until_terminated,
         {"execute", "synchronized", "execute returns", "on terminate", "destructor"}},
        {"body throws: the end handler still runs", JournalThread::Body::throws,
         {"execute", "on terminate", "destructor"}},
    };
    for (const Row& row : rows) {
        Journal j;
        JournalThread* t = MakeSelfDeleting(j, row.body);
        t->Resume();
        // Waits for "execute" first: a Terminate that arrived before the body started would skip
        // it, as in the test above. The throwing thread is left alone, since it may already be
        // gone.
        if (row.body == JournalThread::Body::until_terminated) {
            // The object lives until its end handler has run, which needs this Terminate.
            platform::PumpMainThreadUntil([&] { return !j.Events().empty(); }, 30s);
            t->Terminate();
        }
        ASSERT_TRUE(platform::WaitForAllThreadsGone(60s)) << row.legend;
        EXPECT_EQ(j.Events(), row.events) << row.legend;
    }
}

TEST_F(ThreadTest, OwnedThreadWaitedForOnTheMainThreadCanStillSynchronize) {
    Journal j;
    // FreeOnTerminate stays unset and the object is a local, so no "destructor" entry exists yet
    // at the comparison. Declared after j, it is destroyed first, and its destructor still has a
    // journal to write to.
    JournalThread t(j, JournalThread::Body::once);
    t.Resume();
    t.WaitFor();  // pumps: the body's Synchronize is served meanwhile
    EXPECT_EQ(j.Events(), (std::vector<std::string>{"execute", "synchronized", "execute returns"}));
    // The object t still exists here, so the count follows running threads and not objects.
    EXPECT_EQ(platform::LiveThreadCount(), 0u);
}

#ifdef _WIN32
// Windows grants the time-critical level to any thread of an ordinary process,
// asked for before the thread starts or while it runs.
TEST_F(ThreadTest, TimeCriticalPriorityIsTheSystemsTimeCriticalLevel) {
    class LevelThread : public platform::TThread {
    public:
        // Holds the body back until the priority has been set, so that in the second round the
        // level isn't read too early.
        std::atomic<bool> go{false};
        // The value GetThreadPriority returns on failure, so a body that never ran can't pass for
        // a success.
        int level = THREAD_PRIORITY_ERROR_RETURN;

    protected:
        void Execute() override {
            while (!go) std::this_thread::sleep_for(1ms);
            level = GetThreadPriority(GetCurrentThread());
        }
    };
    for (const bool before_start : {true, false}) {
        LevelThread t;
        if (before_start) t.SetPriority(platform::tpTimeCritical);
        t.Resume();
        if (!before_start) t.SetPriority(platform::tpTimeCritical);
        t.go = true;
        t.WaitFor();
        EXPECT_EQ(t.Priority(), platform::tpTimeCritical) << before_start;
        EXPECT_EQ(t.level, THREAD_PRIORITY_TIME_CRITICAL) << (before_start ? "before the start" : "while it runs");
    }
}
#else
TEST_F(ThreadTest, TimeCriticalPriorityIsAskedForAndARefusalIsNoFailure) {
    class PolicyThread : public platform::TThread {
    public:
        // Matches neither accepted policy, so the test fails if the body never stored one.
        int policy = -1;

    protected:
        void Execute() override {
            sched_param param{};
            pthread_getschedparam(pthread_self(), &policy, &param);
        }
    } t;
    t.SetPriority(platform::tpTimeCritical);
    t.Resume();
    t.WaitFor();
    // Priority() reports the level asked for, even where the system refused it.
    EXPECT_EQ(t.Priority(), platform::tpTimeCritical);
    // With the privilege the thread runs real-time; without it, as it was.
    EXPECT_TRUE(t.policy == SCHED_FIFO || t.policy == SCHED_OTHER) << t.policy;
}
#endif

TEST_F(ThreadTest, WaitForOffTheMainThreadJoinsAndBeforeResumeReturns) {
    // A thread that only counts; waited for from a thread other than the main one,
    // at once after Resume, and one never resumed.
    class Counter : public platform::TThread {
    public:
        std::atomic<int> runs{0};
    protected:
        void Execute() override { ++runs; }
    };
    // Never started, so WaitFor has to return at once instead of waiting for an end that can't
    // come.
    Counter never;
    never.WaitFor();
    EXPECT_EQ(never.runs, 0);
    // Repeated because the outcome depends on timing: WaitFor may be called before the new thread
    // has reached Execute, and runs must still be 1 afterwards.
    for (int i = 0; i < 20; ++i) {
        Counter t;
        std::thread waiter([&] {
            t.Resume();
            t.WaitFor();
        });
        // This join blocks the main thread without pumping, which works because Counter neither
        // synchronizes nor sets an end handler.
        waiter.join();
        EXPECT_EQ(t.runs, 1) << i;
    }
}

}  // namespace
