// The reader thread's protocol paths over a scripted byte stream, and its life in
// demo mode, with the test as the main thread pumping the dispatcher.

#include "ecu/link/read_thread.h"

#include "lib/global_lock.h"
#include "tests/ecu/link_fixture.h"
#include "tests/support/scripted_channel.h"

#include <cmath>
#include <future>
#include <optional>
#include <set>

using namespace std::chrono_literals;
using steady = std::chrono::steady_clock;

namespace {

using Bytes = std::vector<std::uint8_t>;

// A packet is marker, destination, source, payload length, payload and a checksum: the sum of the
// bytes before it, modulo 256. Here 0x80 + 0x10 + 0xF0 + 0x01 + 0xBF is 0x240, so the last byte is
// 0x40.
const Bytes kInitEcho = {0x80, 0x10, 0xF0, 0x01, 0xBF, 0x40};
// 19 bytes: four of header, 0x0E = 14 of payload and the checksum. TerminatingChannel recognises
// the read request by this size less one, so a change of length moves its trigger too.
const Bytes kReadEcho = {0x80, 0x10, 0xF0, 0x0E, 0xA8, 0x00, 0x00, 0x00, 0x0E, 0x00,
                         0x00, 0x0F, 0x00, 0x00, 0x10, 0x00, 0x00, 0x20, 0x83};
const Bytes kInitAnswer = {0x80, 0xF0, 0x10, 0x03, 0x01, 0x02, 0x03, 0x89};
// The text form of kInitAnswer. The two must change together, since the log tests compare whole
// lines.
const char kInitAnswerLine[] = "Response 0x80 0xf0 0x10 0x03 | 0x01 0x02 0x03 | 0x89";

// A read answer for 3000 rpm (0x2EE0 / 4), the given speed and 25.6 ms.
Bytes ReadAnswer(std::uint8_t speed_kmh = 60, bool bad_checksum = false) {
    // The last byte, 0x64, is 100 steps of 0.256 ms, which makes the 25.6 ms; the speed byte is
    // km/h unscaled.
    Bytes p{0x80, 0xF0, 0x10, 0x05, 0xE8, 0x2E, 0xE0, speed_kmh, 0x64};
    std::uint8_t sum = 0;
    for (std::uint8_t b : p) sum = static_cast<std::uint8_t>(sum + b);
    // Flipping one bit guarantees a mismatch: at 60 km/h the bytes add up to 0x41B, so the good
    // checksum is 0x1B and the bad one 0x1A.
    p.push_back(bad_checksum ? static_cast<std::uint8_t>(sum ^ 0x01) : sum);
    return p;
}

// n must not exceed the size, because the unsigned subtraction would wrap to a huge length.
// ReadAnswer() has 10 bytes, so n = 2 leaves 8, without the injector byte and the checksum.
Bytes WithoutLast(Bytes bytes, std::size_t n) {
    bytes.resize(bytes.size() - n);
    return bytes;
}

Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// Runs a real reader thread against the window state w and records how it ended. A test calls
// StartScripted, then RunToEnd; the channel and whatever a hook captures by reference must outlive
// the thread, which the wait in RunToEnd ensures.
class ReadThreadTest : public LinkTest {
protected:
    // Starts a thread the way the window does, but on a scripted channel. The end
    // handler notes the result code while the thread still exists.
    void StartScripted(ByteChannel& channel, const std::function<void(TReadThread*)>& before_resume = {}) {
        // Created suspended, so that every field is set before the thread can look at it. It frees
        // itself at its end, so the test never deletes it and must not use the pointer after that.
        auto* t = new TReadThread(true);
        w.read_thread = t;
        t->FreeOnTerminate = true;
        t->channel = &channel;
        t->window = &w;
        t->snapshot = w.snapshot;
        // This takes the place of the thread's one end handler, so it has to pass the event on to
        // ReadThreadTerminate for the window's own clean-up to run.
        t->OnTerminate = [this](platform::TThread* sender) {
            ended_with = static_cast<TReadThread*>(sender)->result_code.load();
            ended_at = steady::now();
            ReadThreadTerminate(w, sender);
        };
        // Runs last before the start, so a test can override any of the fields above or set
        // demo_mode and tick without racing the thread.
        if (before_resume) before_resume(t);
        started_at = steady::now();
        t->Resume();
    }
    void RunToEnd() {
        ASSERT_TRUE(platform::WaitForAllThreadsGone(kWait));
        EXPECT_EQ(w.read_thread, nullptr);
    }

    LinkWindowState w;
    // Differs from every code the tests expect, so an end handler that never ran shows up as a
    // mismatch.
    std::int32_t ended_with = 0;
    steady::time_point started_at, ended_at;
};

TEST_F(ReadThreadTest, LogLineShowsHeaderPayloadAndChecksumInLowerCaseHex) {
    struct Row {
        const char* legend;
        std::string name;
        Bytes wire;
        std::string line;
    } rows[] = {
        {"the init request", "Init", kInitEcho, kInitLine},
        {"a three-byte answer", "Response", kInitAnswer, kInitAnswerLine},
        {"length 0: the two bars one space apart", "Response", {0x80, 0xF0, 0x10, 0x00, 0x80},
         "Response 0x80 0xf0 0x10 0x00 | | 0x80"},
        {"small and large bytes keep two digits", "Response", {0x80, 0x0A, 0xFF, 0x01, 0x00, 0x8A},
         "Response 0x80 0x0a 0xff 0x01 | 0x00 | 0x8a"},
    };
    TReadThread t;
    for (const Row& row : rows) {
        EcuPacket p;
        p.marker = row.wire[0];
        p.destination = row.wire[1];
        p.source = row.wire[2];
        p.length = row.wire[3];
        // The payload starts right after the four header bytes. With length 0 nothing is copied,
        // and back() is the byte straight after the header.
        for (unsigned i = 0; i < p.length; ++i) p.payload[i] = row.wire[4 + i];
        p.checksum = row.wire.back();
        t.packet_log.clear();
        t.LogPacket(row.name, p);
        ASSERT_EQ(t.packet_log.size(), 1u) << row.legend;
        EXPECT_EQ(t.packet_log[0], row.line) << row.legend;
    }
    // The destructor writes packet_log to buffer.log; emptied here, it leaves no line of the last
    // row behind.
    t.packet_log.clear();
}

// Each row runs a whole thread against a fixed script. The first one holds a good exchange after
// the bad answer: fresh_data staying false shows that the thread ended at the bad one instead of
// asking again.
TEST_F(ReadThreadTest, HowAThreadEndsDecidesItsCodeAndItsBufferLog) {
    struct Row {
        const char* legend;
        Bytes script;
        // A request goes out in two writes, the body and then the checksum. Indexes 0 and 1 are
        // therefore the init request's and 2 and 3 the first read request's; ~0u is never reached.
        std::size_t short_write;  // index of a write that is cut short, or none
        std::int32_t code;
        std::string log;
    } rows[] = {
        {"init answered, then a wrong checksum: -95, the init exchange alone",
         Concat({kInitEcho, kInitAnswer, kReadEcho, ReadAnswer(60, true), kReadEcho, ReadAnswer()}), ~0u,
         kPollNoValidResponse, std::string(kInitLine) + "\r\n" + kInitAnswerLine + "\r\n"},
        {"silent ECU: init unanswered, -100, the Init line alone", {}, ~0u, kPollSampleTaken,
         std::string(kInitLine) + "\r\n"},
        {"only the echo of the init comes back", kInitEcho, ~0u, kPollSampleTaken, std::string(kInitLine) + "\r\n"},
        {"init request not written: nothing logged", Concat({kInitEcho, kInitAnswer}), 0, kPollSampleTaken, ""},
        {"read request not written: -96", Concat({kInitEcho, kInitAnswer}), 2, kPollRequestNotWritten,
         std::string(kInitLine) + "\r\n" + kInitAnswerLine + "\r\n"},
        {"read answer cut short: -95",
         Concat({kInitEcho, kInitAnswer, kReadEcho, WithoutLast(ReadAnswer(), 2)}), ~0u,
         kPollNoValidResponse, std::string(kInitLine) + "\r\n" + kInitAnswerLine + "\r\n"},
    };
    for (const Row& row : rows) {
        ScriptedChannel channel;
        channel.Feed(row.script);
        channel.short_write_index = row.short_write;
        // A fresh window for each row, so that fresh_data and the totals cannot carry over from
        // the thread before.
        w = LinkWindowState{};
        StartScripted(channel);
        RunToEnd();
        EXPECT_EQ(ended_with, row.code) << row.legend;
        EXPECT_EQ(BufferLog(), row.log) << row.legend;
        EXPECT_FALSE(w.fresh_data) << row.legend << ": no sample reached the window";
        EXPECT_EQ(channel.flushes, std::vector<std::size_t>{0})
            << row.legend << ": one flush, before the init request, and none in the polls";
        // In this table the code appears only where the init failed: a thread whose init was
        // answered goes on to a poll that fails with another code.
        if (row.code == kPollSampleTaken) {
            EXPECT_GE(ended_at - started_at, kFailedInitPause) << row.legend << ": the pause after a failed init";
        }
    }
}

// Poll is called directly on the test's own thread, without an init, so the script starts at the
// first read request's echo.
TEST_F(ReadThreadTest, FirstPollOnlyStartsTheClockAndTheSecondIntegratesTheInterval) {
    struct Row {
        const char* legend;
        // The interval is a 32-bit unsigned difference: 256 - 0xFFFFFF00 is 512 modulo 2^32. A
        // last_tick of 0 also means that no sample has been taken yet, which is why the third row
        // integrates nothing.
        std::uint32_t first_tick, second_tick;
        double elapsed_ms;  // what the second poll integrates
    } rows[] = {
        {"one second apart", 1000, 2000, 1000},
        {"the tick wraps past 2^32 between the samples", 0xFFFFFF00u, 256, 512},
        {"the first tick read 0: the second poll is a first poll again", 0, 5000, 0},
    };
    EngineSnapshot carried;  // what the window had: every total carries on
    // Fifteen different values, so a total that was reset or swapped with another cannot pass for
    // the right one.
    carried.Current = {1, 2, 3};
    carried.Trip = {4, 5, 6};
    carried.Total = {7, 8, 9};
    carried.Traffic = {10, 11, 12};
    carried.Tank = {13, 14, 15};
    for (const Row& row : rows) {
        ScriptedChannel channel;
        channel.Feed(Concat({kReadEcho, ReadAnswer(60), kReadEcho, ReadAnswer(60)}));
        TReadThread t;
        t.channel = &channel;
        t.snapshot = carried;
        std::uint32_t ticks[] = {row.first_tick, row.second_tick};
        int next = 0;
        // Serves one tick per poll. A second reading within a poll would shift the expected values
        // and then run past the end of the array.
        t.tick = [&] { return ticks[next++]; };

        ASSERT_EQ(t.Poll(), kPollSampleTaken) << row.legend;
        ExpectSameTotals(t.snapshot, carried);
        EXPECT_EQ(t.snapshot.rpm, 3000.0) << row.legend;
        EXPECT_EQ(t.last_tick, row.first_tick) << row.legend;

        ASSERT_EQ(t.Poll(), kPollSampleTaken) << row.legend;
        EXPECT_EQ(t.last_tick, row.second_tick) << row.legend;
        // For 1000 ms h is 1/3600: the trip grows by 60/3600 = 0.0167 km and the injection total
        // by 25.6 * 60 * 3000 / 3600 = 1280. That larger number is why its tolerance is wider.
        const double h = HoursOf(row.elapsed_ms);
        EXPECT_NEAR(t.snapshot.Total.time - carried.Total.time, h, 1e-12) << row.legend;
        EXPECT_NEAR(t.snapshot.Current.trip - carried.Current.trip, 60 * h, 1e-12) << row.legend;
        EXPECT_NEAR(t.snapshot.Tank.inj - carried.Tank.inj, 25.6 * 60 * 3000 * h, 1e-9) << row.legend;
        ExpectSameAccumulator(t.snapshot.Traffic, carried.Traffic, "60 km/h is no traffic");
    }
}

// A channel that asks the thread to stop while its first poll is under way and
// notes when the poll's last read came back.
class TerminatingChannel : public ScriptedChannel {
public:
    platform::TThread* thread = nullptr;
    steady::time_point last_read;
    std::size_t Write(const std::uint8_t* buffer, std::size_t n) override {
        // The read request's body is 18 bytes, against 5 for the init's and 1 for a checksum, so
        // only a poll matches. The stop is requested before the bytes go out, while the poll still
        // has its reads ahead of it.
        if (n == kReadEcho.size() - 1) thread->Terminate();
        return ScriptedChannel::Write(buffer, n);
    }
    std::size_t Read(std::uint8_t* buffer, std::size_t n) override {
        const std::size_t got = ScriptedChannel::Read(buffer, n);
        // Each read overwrites the time, so after the thread's end it is that of the last one. The
        // test looks at it only then, since the reader thread writes it without a lock.
        last_read = steady::now();
        return got;
    }
};

TEST_F(ReadThreadTest, TerminationDuringAPollLetsThePollItsHandOverAndItsPauseFinish) {
    TerminatingChannel channel;
    // Answers for three polls: only the first may be asked for.
    channel.Feed(Concat({kInitEcho, kInitAnswer, kReadEcho, ReadAnswer(5), kReadEcho, ReadAnswer(), kReadEcho,
                         ReadAnswer()}));
    // Set in the hook because the first matching write dereferences the pointer.
    StartScripted(channel, [&](TReadThread* t) { channel.thread = t; });
    RunToEnd();
    EXPECT_EQ(ended_with, kPollSampleTaken);
    EXPECT_TRUE(w.fresh_data) << "the poll's hand-off ran";
    // Only the first answer carries 5 km/h, the later ones 60, so this also tells which poll was
    // handed over.
    EXPECT_EQ(w.snapshot.speed_kmh, 5.0);
    EXPECT_EQ(channel.writes.size(), 4u) << "init request and one read request, no second poll";
    EXPECT_GE(ended_at - channel.last_read, kPollPause) << "the pause after the hand-off";
}

// The hand-overs go with the main thread's next pump. A clear made while some are
// queued holds: a copy taken before it keeps the window's cleared total, and the
// reader counts on from zero.
TEST_F(ReadThreadTest, AClearIsNotUndoneByHandOversQueuedBeforeIt) {
    ScriptedChannel unused;  // demo mode
    std::promise<void> third_reading, go_on;
    std::atomic<int> readings{0};
    StartScripted(unused, [&](TReadThread* t) {
        t->demo_mode = true;
        // The lambda is stored in a copyable function object, and a plain future can only be
        // moved; the shared future makes it copyable. Readings return 1000, 2000, 3000, so each
        // interval is 1000 ms.
        t->tick = [&, go = go_on.get_future().share()] {
            const int n = ++readings;
            if (n == 3) {
                third_reading.set_value();  // the first two hand-overs are queued
                go.wait();
            }
            return static_cast<std::uint32_t>(1000 * n);
        };
    });
    // Waits without pumping, which keeps both hand-overs in the queue. The first only started the
    // clock; the second carries 1000 ms in Total and in Trip.
    third_reading.get_future().wait();
    EXPECT_FALSE(w.fresh_data) << "nothing runs before the main thread pumps";

    ClearLinkTotal(w, &EngineSnapshot::Trip);
    // Both queued copies arrive after the clear, the second with a Trip of 1000 ms that must not
    // be taken over.
    platform::PumpQuietMainThreadCalls();
    EXPECT_TRUE(w.fresh_data);
    EXPECT_DOUBLE_EQ(w.snapshot.Total.time, HoursOf(1000)) << "the second reading's interval arrived";
    EXPECT_EQ(w.snapshot.Trip.time, 0.0) << "and did not undo the clear";

    // The stop comes before the release: the other way round the reader could take a fourth
    // reading, and the exact times below would not hold.
    w.read_thread->Terminate();
    go_on.set_value();
    RunToEnd();
    // The third reading adds 1000 ms to each: Total goes from 1000 to 2000, the cleared Trip from
    // 0 to 1000.
    EXPECT_DOUBLE_EQ(w.snapshot.Total.time, HoursOf(2000));
    EXPECT_DOUBLE_EQ(w.snapshot.Trip.time, HoursOf(1000)) << "counted on from zero after the clear";
}

TEST_F(ReadThreadTest, DemoInitTouchesNoChannel) {
    ScriptedChannel channel;
    // The script would satisfy a real init as well, so it is the untouched channel, not the
    // result, that proves the demo path.
    channel.Feed(Concat({kInitEcho, kInitAnswer}));
    TReadThread t;
    t.channel = &channel;
    t.demo_mode = true;
    EXPECT_TRUE(t.InitEcu());
    EXPECT_TRUE(channel.flushes.empty());
    EXPECT_TRUE(channel.writes.empty());
    EXPECT_EQ(channel.reads, 0u);
    EXPECT_TRUE(t.packet_log.empty());
}

TEST_F(ReadThreadTest, DemoModeSendsNothingLogsNothingAndDrawsSamplesInRange) {
    // Must be set before OpenPort: with it the open succeeds for a device that does not exist, and
    // port stays 0.
    w.demo = true;
    ASSERT_TRUE(OpenPort(w, "/dev/does-not-exist"));
    StartReadThread(w);
    TReadThread* running = w.read_thread;
    ASSERT_NE(running, nullptr);
    StartReadThread(w);
    EXPECT_EQ(w.read_thread, running) << "a second start while one runs does nothing";

    std::set<double> rpms;
    for (int sample = 0; sample < 20; ++sample) {
        // Reset before each pump, so every round waits for a new hand-over and does not see the
        // previous sample again.
        w.fresh_data = false;
        ASSERT_TRUE(Pump([&] { return w.fresh_data; }));
        const EngineSnapshot& s = w.snapshot;
        EXPECT_GE(s.rpm, 0.0);
        // The limits come from bytes of at most 254: 0xFEFE / 4 is 16319.5 rpm, and 254 * 0.256 is
        // 65.024 ms. Quarters are exact in binary, so fmod can be compared with 0; 0.256 is not,
        // hence the small slack on the injector time.
        EXPECT_LE(s.rpm, 16319.5);
        EXPECT_EQ(std::fmod(s.rpm, 0.25), 0.0);
        EXPECT_GE(s.speed_kmh, 0.0);
        EXPECT_LE(s.speed_kmh, 254.0);
        EXPECT_GE(s.inj_ms, 0.0);
        EXPECT_LE(s.inj_ms, 65.024 + 1e-9);
        rpms.insert(s.rpm);
    }
    EXPECT_GT(rpms.size(), 1u) << "the samples vary";
    StopReadThread(w, true);
    EXPECT_EQ(w.read_thread, nullptr);
    EXPECT_EQ(platform::LiveThreadCount(), 0u) << "the thread object is gone when the stop returns";
    EXPECT_TRUE(std::filesystem::exists(BufferLogPath()));
    EXPECT_EQ(BufferLog(), "");
    EXPECT_EQ(w.port, 0);
}

TEST_F(ReadThreadTest, RestartKeepsEveryTotalAndCountsNoTimeWhileTheLinkWasDown) {
    w.demo = true;
    StartReadThread(w);
    // Three tick steps need at least four samples, as the first one adds no time.
    ASSERT_TRUE(Pump([&] { return w.snapshot.Total.time >= HoursOf(3 * kTickStepMs); }));
    StopReadThread(w, true);
    ASSERT_EQ(w.read_thread, nullptr);
    // A copy, not a reference: w.snapshot goes on changing once the next thread runs.
    const EngineSnapshot before = w.snapshot;

    // Moves the clock by 36,000,000 ms between the two threads. Were the old thread's last tick
    // kept, the first new sample would add ten hours.
    fake_tick_ms += 10u * 3600u * 1000u;  // ten hours without a link
    StartReadThread(w);
    EXPECT_FALSE(w.fresh_data) << "cleared by the start";
    ASSERT_TRUE(Pump([&] { return w.fresh_data; }));
    ExpectSameTotals(w.snapshot, before);  // the first poll only starts the clock
    ASSERT_TRUE(Pump([&] { return w.snapshot.Total.time >= before.Total.time + HoursOf(2 * kTickStepMs); }));
    StopReadThread(w, true);

    const EngineSnapshot& after = w.snapshot;
    const std::pair<const TripAccumulator*, const TripAccumulator*> pairs[] = {
        {&after.Current, &before.Current}, {&after.Trip, &before.Trip},       {&after.Total, &before.Total},
        {&after.Traffic, &before.Traffic}, {&after.Tank, &before.Tank}};
    for (const auto& [a, b] : pairs) {
        // Not strictly greater, since a drawn speed or engine speed may be 0 and Traffic does not
        // count every sample. Only the total time is sure to grow.
        EXPECT_GE(a->trip, b->trip);
        EXPECT_GE(a->inj, b->inj);
        EXPECT_GE(a->time, b->time);
        EXPECT_LT(a->time, 1.0) << "ten hours without a link must not count";
    }
    EXPECT_GT(after.Total.time, before.Total.time);
    // Current, Trip, Total and Tank started from zero and grew alike.
    EXPECT_DOUBLE_EQ(after.Current.time, after.Total.time);
    EXPECT_DOUBLE_EQ(after.Tank.time, after.Total.time);
}

}  // namespace

namespace {

TEST_F(ReadThreadTest, EachThreadReplacesBufferLogAndAnUnwritableOneIsNoFailure) {
    {
        std::ofstream old(BufferLogPath(), std::ios::binary);
        // Longer than the new log, so a write that did not cut the file would leave a tail that
        // the comparison finds. The inner block closes the stream before the thread object writes.
        old << "an earlier thread's log, longer than the new one\r\n\r\n";
    }
    {
        // The log is written by the destructor, so the end of this block is the step under test;
        // the thread is never started.
        TReadThread t;
        t.packet_log.push_back(kInitLine);
    }
    EXPECT_EQ(BufferLog(), std::string(kInitLine) + "\r\n");

    // A directory that cannot take the file: the log is lost, nothing else.
    lib::SetProgramDirectoryForTests((dir_ / "missing" / "dir").string());
    {
        // Here the destructor cannot create its file; it has to return normally all the same.
        TReadThread t;
        t.packet_log.push_back(kInitLine);
    }
    // The missing parent directory must not be created on the way either.
    EXPECT_FALSE(std::filesystem::exists(dir_ / "missing"));
}

// A thread whose log would not change the file leaves it alone: a link that keeps
// failing ends a thread every second or so, and a memory card must not be
// rewritten each time. Anything else there is replaced.
TEST_F(ReadThreadTest, BufferLogIsRewrittenOnlyWhenItsContentChanges) {
    const std::string init = std::string(kInitLine) + "\r\n";
    const std::string exchange = init + kInitAnswerLine + "\r\n";
    struct Row {
        const char* legend;
        std::optional<std::string> there;  // the file before; none: no file
        std::string text;                  // the thread's log
        bool written;
    } rows[] = {
        {"no file: written", std::nullopt, init, true},
        {"the same bytes: left alone", init, init, false},
        {"the same exchange: left alone", exchange, exchange, false},
        {"an empty log over an empty file: left alone", std::string(), "", false},
        {"an empty log and no file: written", std::nullopt, "", true},
        {"another log: written", exchange, init, true},
        {"the log and more after it: written", init + "x", init, true},
        {"a part of the log: written", init, exchange, true},
        {"the same lines with LF alone: written", std::string(kInitLine) + "\n", init, true},
    };
    // A file left alone keeps the old time it was given (as the file system
    // keeps it); a replace is a new file.
    for (const Row& row : rows) {
        std::filesystem::remove(BufferLogPath());
        std::filesystem::file_time_type old_time;
        if (row.there) {
            // The temporary stream is closed at the end of this statement. Only then can the time
            // be set back, as a later flush would renew it.
            std::ofstream(BufferLogPath(), std::ios::binary) << *row.there;
            std::filesystem::last_write_time(BufferLogPath(), std::filesystem::file_time_type::clock::now() -
                                                                  std::chrono::hours(24 * 3650));
            // Read back instead of reusing the value just set, because the file system may round
            // it.
            old_time = std::filesystem::last_write_time(BufferLogPath());
        }
        {
            TReadThread t;
            // Splits the text into the entries that give it back when each is written with CR LF.
            // An empty text yields no entry; a last line without CR LF would be dropped.
            for (std::size_t at = 0, end; (end = row.text.find("\r\n", at)) != std::string::npos; at = end + 2)
                t.packet_log.push_back(row.text.substr(at, end - at));
        }
        EXPECT_EQ(BufferLog(), row.text) << row.legend;
        // Without a file before, old_time holds nothing to compare, so the row counts as replaced.
        // Otherwise ten years lie between the two times, and even a coarse time stamp shows a
        // rewrite.
        const bool replaced = !row.there || std::filesystem::last_write_time(BufferLogPath()) != old_time;
        EXPECT_EQ(replaced, row.written) << row.legend;
    }
}

}  // namespace

#ifndef _WIN32  // symbolic links
namespace {

// Whatever was planted under the name buffer.log, the log replaces the name and
// never writes through it: as root a link would otherwise truncate any file.
TEST_F(ReadThreadTest, BufferLogNeverWritesThroughALinkPlantedInItsPlace) {
    const std::string victim = (dir_ / "victim").string();
    const std::string victim_dir = (dir_ / "victim_dir").string();
    struct Row {
        const char* legend;
        std::string link_to;
    } rows[] = {
        {"a link to another file", victim},
        {"a dangling link: the file it names is not created", (dir_ / "not_created").string()},
        {"a link to a directory", victim_dir},
    };
    for (const Row& row : rows) {
        {
            // Written anew for each row, so damage done in one row is not reported again in the
            // next.
            std::ofstream out(victim, std::ios::binary | std::ios::trunc);
            out << "not to be touched";
        }
        std::filesystem::create_directories(victim_dir);
        // Removes the name itself: if it is a link, what it points to stays.
        std::filesystem::remove(BufferLogPath());
        ASSERT_EQ(::symlink(row.link_to.c_str(), BufferLogPath().c_str()), 0) << row.legend;
        {
            TReadThread t;
            t.packet_log.push_back(kInitLine);
        }
        // is_symlink looks at the name without following it, while reading the log below would
        // also succeed through a link. Both checks are needed to show that a regular file took the
        // link's place.
        EXPECT_FALSE(std::filesystem::is_symlink(BufferLogPath())) << row.legend;
        EXPECT_EQ(BufferLog(), std::string(kInitLine) + "\r\n") << row.legend;
        std::ifstream in(victim, std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "not to be touched") << row.legend;
        EXPECT_FALSE(std::filesystem::exists(dir_ / "not_created")) << row.legend;
        EXPECT_TRUE(std::filesystem::is_empty(victim_dir)) << row.legend;
        for (const auto& entry : std::filesystem::directory_iterator(dir_)) {
            // With position 0, rfind can match only at the start of the name, so npos means that
            // no file beginning with this prefix was left in the directory.
            EXPECT_EQ(entry.path().filename().string().rfind("buffer.log.tmp", 0), std::string::npos)
                << row.legend << ": " << entry.path();
        }
    }
}

}  // namespace
#endif
