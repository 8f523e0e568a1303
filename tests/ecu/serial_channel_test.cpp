// The packets' channel over a real pseudo-terminal (the test plays the adapter on
// the master side): what a read takes ahead is handed to the next reads in order,
// a read right after a write lets the written bytes pass first, and the port's
// time-outs still end every read.

#include "ecu/link/serial_channel.h"

#include "ecu/link/serial_port.h"
#include "tests/platform/pty_pair.h"

#include <gtest/gtest.h>

#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using steady = std::chrono::steady_clock;

namespace {

class SerialChannelTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(OpenPort(w, pty.slave_name())); }
    void TearDown() override { ClosePort(w); }

    int Queued() const {
        int n = -1;
        ::ioctl(w.port, FIONREAD, &n);
        return n;
    }
    // What the adapter side has been sent by the channel, once n bytes are there.
    std::string Drain(std::size_t n) const {
        std::string got;
        char buffer[512];
        while (got.size() < n) {
            const ssize_t r = ::read(pty.master(), buffer, sizeof buffer);
            if (r <= 0) break;
            got.append(buffer, static_cast<std::size_t>(r));
        }
        return got;
    }

    PtyPair pty;
    LinkWindowState w;
};

TEST_F(SerialChannelTest, BytesReadAheadGoToTheNextReadsInOrder) {
    SerialChannel channel(w.port);
    pty.Send(std::string("\x80\x10\xF0\x05\x01\x02\x03\x04\x05\x99", 10));
    while (Queued() < 10) std::this_thread::sleep_for(1ms);

    // A packet's reads: the marker, the header, the payload, the checksum.
    const std::vector<std::vector<std::uint8_t>> reads = {
        {0x80}, {0x10, 0xF0, 0x05}, {0x01, 0x02, 0x03, 0x04, 0x05}, {0x99}};
    for (std::size_t i = 0; i < reads.size(); ++i) {
        std::vector<std::uint8_t> got(reads[i].size());
        ASSERT_EQ(channel.Read(got.data(), got.size()), got.size()) << "read " << i;
        EXPECT_EQ(got, reads[i]) << "read " << i;
        if (i == 0) {
            EXPECT_EQ(Queued(), 0) << "the first read took the whole packet off the port";
        }
    }

    // Nothing left anywhere: the next read ends at the port's time-out with nothing.
    std::uint8_t byte = 0;
    const auto start = steady::now();
    EXPECT_EQ(channel.Read(&byte, 1), 0u);
    EXPECT_GE(steady::now() - start, kPortReadTimeout - 20ms);
}

TEST_F(SerialChannelTest, AReadLongerThanTheRoomAheadIsStillOneWholeRead) {
    SerialChannel channel(w.port);
    std::string sent;
    for (int i = 0; i < 200; ++i) sent.push_back(static_cast<char>(i));
    pty.Send(sent);
    std::uint8_t first = 0;
    ASSERT_EQ(channel.Read(&first, 1), 1u);  // takes part of it ahead
    std::vector<std::uint8_t> rest(199);
    ASSERT_EQ(channel.Read(rest.data(), rest.size()), 199u);
    EXPECT_EQ(first, 0);
    for (int i = 0; i < 199; ++i) ASSERT_EQ(rest[i], i + 1) << i;
}

TEST_F(SerialChannelTest, AReadAfterAWriteLetsTheWrittenBytesPassTheLineFirst) {
    SerialChannel channel(w.port);
    // A read request and its echo: the adapter hands back all 19 bytes, then the answer.
    std::vector<std::uint8_t> request(19, 0x11);
    request[0] = 0x80;
    ASSERT_EQ(channel.Write(request.data(), request.size()), request.size());
    const auto written = steady::now();
    ASSERT_EQ(Drain(19).size(), 19u);
    pty.Send(std::string(reinterpret_cast<const char*>(request.data()), request.size()) +
             std::string("\x80\x10\xF0\x00\x70", 5));

    std::vector<std::uint8_t> got(24);
    std::size_t have = 0;
    have += channel.Read(got.data(), 1);
    const auto first = steady::now() - written;
    while (have < got.size()) {
        const std::size_t r = channel.Read(got.data() + have, got.size() - have);
        if (r == 0) break;
        have += r;
    }
    ASSERT_EQ(have, 24u);
    EXPECT_EQ(got[0], 0x80);
    EXPECT_EQ(got[19], 0x80);
    EXPECT_EQ(got[23], 0x70);
    // 19 bytes at 4800 baud take 39.6 ms on the line: the read began only then.
    EXPECT_GE(first, 39ms);
    EXPECT_LT(first, kPortReadTimeout + 10s);
}

TEST_F(SerialChannelTest, BytesThatTrickleInAreGatheredIntoOneReadEachInItsPlace) {
    SerialChannel channel(w.port);
    // A field of twelve bytes at the line's pace, with pauses the read's sleep does
    // not foresee, then the checksum byte the read may take along.
    std::thread adapter([&] {
        for (int i = 1; i <= 13; ++i) {
            pty.Send(std::string(1, static_cast<char>(i)));
            std::this_thread::sleep_for(i % 4 == 0 ? 15ms : 2ms);
        }
    });
    std::vector<std::uint8_t> field(12);
    const std::size_t got = channel.Read(field.data(), field.size());
    std::uint8_t checksum = 0;
    const std::size_t last = channel.Read(&checksum, 1);
    adapter.join();
    ASSERT_EQ(got, 12u);
    for (int i = 0; i < 12; ++i) EXPECT_EQ(field[i], i + 1) << i;
    ASSERT_EQ(last, 1u);
    EXPECT_EQ(checksum, 13);
}

// Exchanges of the same request one after another, the answer coming after its
// echo at another time in each: the channel's sleep until the time the last
// exchange ended changes neither what a read returns nor when its time-out ends it.
TEST_F(SerialChannelTest, RepeatedExchangesReadTheSameBytesWhenTheAnswerComesSoonerLaterOrNever) {
    SerialChannel channel(w.port);
    std::vector<std::uint8_t> request(19, 0x11);
    request[0] = 0x80;
    const std::string echo(reinterpret_cast<const char*>(request.data()), request.size());
    const std::string answer("\x80\xF0\x10\x01\x42\x43", 6);
    const struct {
        const char* legend;
        std::chrono::milliseconds answer_after;  // from the echo; negative: no answer
    } exchanges[] = {
        {"first: nothing kept yet", 25ms}, {"the same again", 25ms},   {"the same again", 25ms},
        {"the answer much later", 120ms},  {"then much sooner", 5ms}, {"then at once", 0ms},
        {"no answer at all", -1ms},        {"and again as before", 25ms},
    };
    for (const auto& e : exchanges) {
        SCOPED_TRACE(e.legend);
        ASSERT_EQ(channel.Write(request.data(), request.size()), request.size());
        ASSERT_EQ(Drain(19).size(), 19u);
        std::thread adapter([&] {
            pty.Send(echo);
            if (e.answer_after < 0ms) return;
            std::this_thread::sleep_for(e.answer_after);
            pty.Send(answer);
        });
        // The packet's reads: the echo's, then the answer's marker, header, payload, checksum.
        std::vector<std::uint8_t> got(19);
        std::size_t have = 0;
        while (have < got.size()) {
            const std::size_t r = channel.Read(got.data() + have, 1);
            if (r == 0) break;
            have += r;
        }
        ASSERT_EQ(have, 19u);
        std::uint8_t marker = 0, header[3] = {}, payload = 0, checksum = 0;
        const auto asked = steady::now();
        const std::size_t got_marker = channel.Read(&marker, 1);
        const auto waited = steady::now() - asked;
        adapter.join();
        if (e.answer_after < 0ms) {
            EXPECT_EQ(got_marker, 0u);
            EXPECT_GE(waited, kPortReadTimeout - 5ms) << "a read ended before its time-out";
            EXPECT_LT(waited, kPortReadTimeout + 300ms);
            continue;
        }
        ASSERT_EQ(got_marker, 1u);
        EXPECT_EQ(marker, 0x80);
        ASSERT_EQ(channel.Read(header, 3), 3u);
        EXPECT_EQ(header[2], 0x01);
        ASSERT_EQ(channel.Read(&payload, 1), 1u);
        EXPECT_EQ(payload, 0x42);
        ASSERT_EQ(channel.Read(&checksum, 1), 1u);
        EXPECT_EQ(checksum, 0x43);
        EXPECT_EQ(Queued(), 0) << "bytes left over";
    }
}

TEST_F(SerialChannelTest, AHangUpEndsReadsAtOnceOnceWhatWasReadAheadIsHandedOut) {
    SerialChannel channel(w.port);
    pty.Send("\x01\x02\x03");
    while (Queued() < 3) std::this_thread::sleep_for(1ms);
    std::uint8_t byte = 0;
    ASSERT_EQ(channel.Read(&byte, 1), 1u);
    pty.CloseMaster();
    std::uint8_t two[2] = {};
    EXPECT_EQ(channel.Read(two, 2), 2u) << "bytes that had arrived before the hang-up";
    EXPECT_EQ(two[1], 3);
    const auto start = steady::now();
    for (int i = 0; i < 5; ++i) EXPECT_EQ(channel.Read(two, 2), 0u);
    EXPECT_LT(steady::now() - start, 10s) << "no read waits out its time-out on a dead line";
}

}  // namespace
