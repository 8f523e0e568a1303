// The export thread with a send function of the test's own: which samples it
// delivers, whole and in order, while the owner posts faster than it delivers, and
// that its owner's destructor is bounded even when a delivery never returns.

#include "frontend/frontend_commands.h"
#include "frontend/frontend_exporter.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sched.h>
#endif

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using Strings = std::vector<std::string>;

// Generous: the machine may be loaded (the destructor's own bound is 500 ms).
constexpr auto kWait = std::chrono::seconds(30);
constexpr auto kDestructorBound = std::chrono::seconds(5);

// The ten commands of a sample whose engine speed is `rpm`.
Strings SampleCommands(double rpm) {
    EngineSnapshot s;
    s.rpm = rpm;
    s.speed_kmh = 60;
    s.Trip.trip = 12.3;
    s.Total.trip = 4567.8;
    const TripStats trip(s.Trip), total(s.Total);
    return FrontEndCommands(s, trip, total, 625, 6.4, '.');
}

// A front-end that records every delivery it is handed and can be held inside one.
class FakeSend {
  public:
    // What a delivery does once it is let go.
    enum class Outcome { kReplied, kRefused, kThrows };

    bool Send(const Strings& commands) {
        std::unique_lock<std::mutex> lock(mutex_);
        begun_.push_back(commands);
        changed_.notify_all();
        changed_.wait(lock, [this] { return !held_; });
        ++finished_;
        changed_.notify_all();
        if (outcome_ == Outcome::kThrows) throw std::runtime_error("front-end gone");
        return outcome_ == Outcome::kReplied;
    }

    void Hold() { Set([this] { held_ = true; }); }
    void Release() { Set([this] { held_ = false; }); }
    void SetOutcome(Outcome outcome) { Set([&] { outcome_ = outcome; }); }

    // The deliveries begun so far, each as it was handed over.
    std::vector<Strings> Begun() {
        std::lock_guard<std::mutex> lock(mutex_);
        return begun_;
    }
    bool WaitBegun(std::size_t n) { return WaitUntil([&] { return begun_.size() >= n; }); }
    bool WaitFinished(std::size_t n) { return WaitUntil([&] { return finished_ >= n; }); }

  private:
    void Set(const std::function<void()>& change) {
        std::lock_guard<std::mutex> lock(mutex_);
        change();
        changed_.notify_all();
    }
    bool WaitUntil(const std::function<bool()>& done) {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, kWait, done);
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Strings> begun_;
    std::size_t finished_ = 0;
    bool held_ = false;
    Outcome outcome_ = Outcome::kReplied;
};

// A send function on `fake` that also holds `token`, so a test sees when the export
// thread has let go of its send function.
FrontEndExporter::Send SendTo(std::shared_ptr<FakeSend> fake, std::shared_ptr<void> token = nullptr) {
    return [fake = std::move(fake), token = std::move(token)](const Strings& commands) {
        return fake->Send(commands);
    };
}

bool WaitExpired(const std::weak_ptr<void>& token) {
    const Clock::time_point deadline = Clock::now() + kWait;
    while (!token.expired() && Clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return token.expired();
}

}  // namespace

TEST(FrontEndExporterThread, SamplesPostedOneAtATimeAreAllDeliveredWholeAndInOrder) {
    auto fake = std::make_shared<FakeSend>();
    FrontEndExporter exporter(SendTo(fake));
    const std::vector<Strings> samples = {SampleCommands(850), SampleCommands(2950),
                                          SampleCommands(4100)};
    for (std::size_t i = 0; i < samples.size(); ++i) {
        exporter.Post(samples[i]);
        ASSERT_TRUE(fake->WaitFinished(i + 1));
    }
    EXPECT_EQ(fake->Begun(), samples);
}

TEST(FrontEndExporterThread, WhileADeliveryIsInProgressTheNewestSampleWinsAndStaleOnesAreDropped) {
    auto fake = std::make_shared<FakeSend>();
    FrontEndExporter exporter(SendTo(fake));
    fake->Hold();
    const Strings first = SampleCommands(850);
    exporter.Post(first);
    ASSERT_TRUE(fake->WaitBegun(1));
    // The thread is inside the first delivery: these replace one another in the slot,
    // and not one of the posts waits for the delivery.
    for (int rpm = 900; rpm <= 2000; rpm += 100) exporter.Post(SampleCommands(rpm));
    const Strings newest = SampleCommands(2950);
    exporter.Post(newest);
    fake->Release();
    ASSERT_TRUE(fake->WaitFinished(2));
    // One more sample, posted after the newest was delivered: had a stale one been
    // kept anywhere, it would come before this.
    const Strings later = SampleCommands(3300);
    exporter.Post(later);
    ASSERT_TRUE(fake->WaitFinished(3));
    EXPECT_EQ(fake->Begun(), (std::vector<Strings>{first, newest, later}));
}

TEST(FrontEndExporterThread, AFailedDeliveryEndsOnlyItsOwnSample) {
    struct Row {
        const char* legend;
        FakeSend::Outcome outcome;
    } rows[] = {
        {"the front-end refuses a call", FakeSend::Outcome::kRefused},
        {"the delivery throws", FakeSend::Outcome::kThrows},
    };
    for (const Row& row : rows) {
        auto fake = std::make_shared<FakeSend>();
        FrontEndExporter exporter(SendTo(fake));
        fake->SetOutcome(row.outcome);
        const Strings failing = SampleCommands(850);
        exporter.Post(failing);
        ASSERT_TRUE(fake->WaitFinished(1)) << row.legend;
        fake->SetOutcome(FakeSend::Outcome::kReplied);
        const Strings next = SampleCommands(2950);
        exporter.Post(next);
        ASSERT_TRUE(fake->WaitFinished(2)) << row.legend << ": the thread goes on";
        EXPECT_EQ(fake->Begun(), (std::vector<Strings>{failing, next})) << row.legend;
    }
}

TEST(FrontEndExporterThread, TheDestructorReturnsWithinItsBoundWhileADeliveryNeverReturns) {
    auto fake = std::make_shared<FakeSend>();
    auto token = std::make_shared<int>(0);
    const std::weak_ptr<void> held_by_thread = token;
    auto exporter = std::make_unique<FrontEndExporter>(SendTo(fake, std::move(token)));
    fake->Hold();
    const Strings first = SampleCommands(850);
    exporter->Post(first);
    ASSERT_TRUE(fake->WaitBegun(1));
    exporter->Post(SampleCommands(2950));  // waiting in the slot: never to be delivered

    const Clock::time_point start = Clock::now();
    exporter.reset();
    EXPECT_LT(Clock::now() - start, kDestructorBound);

    // The thread left behind still owns what it uses; let go, it ends on its own,
    // frees its send function and takes nothing more from the slot.
    EXPECT_FALSE(held_by_thread.expired());
    fake->Release();
    EXPECT_TRUE(WaitExpired(held_by_thread));
    EXPECT_EQ(fake->Begun(), std::vector<Strings>{first});
}

TEST(FrontEndExporterThread, AnIdleThreadEndsWithItsOwnerAndFreesTheSendFunctionItself) {
    // The send function holds the bus connection in the program: it is to be closed
    // by the thread that used it, before the destructor returns.
    struct Token {
        std::optional<std::thread::id>* freed_on;
        ~Token() { *freed_on = std::this_thread::get_id(); }
    };
    std::optional<std::thread::id> freed_on;
    auto fake = std::make_shared<FakeSend>();
    {
        FrontEndExporter exporter(SendTo(fake, std::make_shared<Token>(Token{&freed_on})));
        exporter.Post(SampleCommands(850));
        ASSERT_TRUE(fake->WaitFinished(1));
    }
    ASSERT_TRUE(freed_on.has_value());
    EXPECT_NE(*freed_on, std::this_thread::get_id());
}

#ifndef _WIN32
// Woken by every sample the main thread posts, the thread must not take the
// processor from the main thread each time: it runs as background (batch) work.
TEST(FrontEndExporterThread, DeliversAsBackgroundWork) {
    std::mutex mutex;
    std::condition_variable seen;
    std::optional<int> policy;
    FrontEndExporter exporter([&](const Strings&) {
        std::lock_guard<std::mutex> lock(mutex);
        policy = sched_getscheduler(0);
        seen.notify_all();
        return true;
    });
    exporter.Post(SampleCommands(850));
    std::unique_lock<std::mutex> lock(mutex);
    ASSERT_TRUE(seen.wait_for(lock, kWait, [&] { return policy.has_value(); }));
    EXPECT_EQ(*policy, SCHED_BATCH);
}
#endif
