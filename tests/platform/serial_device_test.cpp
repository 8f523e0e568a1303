// The serial device against a real pseudo-terminal: the test holds the master
// side (the adapter), the code under test the slave.

#include "platform/serial_device.h"

#include "tests/platform/pty_pair.h"

#include <gtest/gtest.h>

#include <chrono>
#include <sys/ioctl.h>
#include <termios.h>
#include <sys/wait.h>
#include <unistd.h>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using steady = std::chrono::steady_clock;

namespace {

// Generous bounds only: a read that must not wait for its deadline is given a
// deadline far beyond anything a loaded machine adds.
constexpr auto kLongDeadline = 30s;
constexpr auto kPromptly = 10s;
// A deadline long gone: the read takes what is there and does not wait.
constexpr steady::time_point kPast{};

// The read as the port's time-outs have it: n bytes, no more, or the deadline.
platform::SerialRead ReadFor(int fd, std::uint8_t* buffer, std::size_t n, std::chrono::milliseconds timeout) {
    return platform::ReadSerial(fd, buffer, n, n, steady::now() + timeout);
}

class SerialDeviceTest : public ::testing::Test {
protected:
    void SetUp() override {
        fd = platform::OpenSerialDevice(pty.slave_name());
        ASSERT_GT(fd, 0);
        ASSERT_TRUE(platform::SetSerialLine(fd));
        ASSERT_TRUE(platform::SetSerialTimeouts(fd));
    }
    void TearDown() override { platform::CloseSerialDevice(fd); }

    PtyPair pty;
    int fd = -1;
};

TEST_F(SerialDeviceTest, ReadOfThreeBytesWaitsForItsDeadlineOnlyWhenBytesAreMissing) {
    struct Row {
        const char* legend;
        std::string sent;
        std::chrono::milliseconds deadline;
        std::size_t expected;
        bool waits_for_deadline;
    } rows[] = {
        {"silent line: 0 after the deadline", "", 500ms, 0, true},
        {"2 of 3 arrive: 2 after the deadline", "\x01\x02", 500ms, 2, true},
        {"all 3 arrive: back at once", "\x01\x02\x03", kLongDeadline, 3, false},
        {"4 waiting, 3 asked: 3 at once, the 4th stays", "\x01\x02\x03\x04", kLongDeadline, 3, false},
    };
    for (const Row& row : rows) {
        if (!row.sent.empty()) pty.Send(row.sent);
        std::uint8_t buffer[8] = {};
        const auto start = steady::now();
        const platform::SerialRead got = ReadFor(fd, buffer, 3, row.deadline);
        const auto took = steady::now() - start;
        EXPECT_EQ(got.count, row.expected) << row.legend;
        EXPECT_FALSE(got.hung_up) << row.legend;
        for (std::size_t i = 0; i < got.count; ++i) EXPECT_EQ(buffer[i], i + 1) << row.legend;
        if (row.waits_for_deadline) {
            EXPECT_GE(took, row.deadline - 20ms) << row.legend;
        }
        EXPECT_LT(took, kPromptly) << row.legend;
        // Leave the line empty for the next row.
        while (platform::ReadSerial(fd, buffer, 1, sizeof buffer, kPast).count > 0) {
        }
    }
}

TEST_F(SerialDeviceTest, AReadTakesWhatIsThereUpToItsRoomAndReturnsOnceItHasItsBytes) {
    std::uint8_t buffer[16] = {};
    auto queued = [&] {
        int n = -1;
        ::ioctl(fd, FIONREAD, &n);
        return n;
    };
    // A look without waiting on a silent line: nothing, at once.
    const auto start = steady::now();
    const platform::SerialRead none = platform::ReadSerial(fd, buffer, 1, sizeof buffer, kPast);
    EXPECT_EQ(none.count, 0u);
    EXPECT_FALSE(none.hung_up);
    EXPECT_LT(steady::now() - start, kPromptly);

    // Six bytes wait, two are asked, there is room for four: four come, two stay.
    pty.Send("\x01\x02\x03\x04\x05\x06");
    while (queued() < 6) std::this_thread::sleep_for(1ms);
    EXPECT_EQ(platform::ReadSerial(fd, buffer, 2, 4, steady::now() + kLongDeadline).count, 4u);
    EXPECT_EQ(buffer[3], 4);
    // The two left, taken by a look without waiting.
    EXPECT_EQ(platform::ReadSerial(fd, buffer, 2, sizeof buffer, kPast).count, 2u);
    EXPECT_EQ(buffer[1], 6);

    // Bytes that come one at a time at the line's pace, and some late: the read
    // gathers every one and returns once all twelve are there.
    std::thread adapter([&] {
        for (int i = 1; i <= 12; ++i) {
            pty.Send(std::string(1, static_cast<char>(i)));
            std::this_thread::sleep_for(i % 4 == 0 ? 15ms : 2ms);
        }
    });
    const auto trickle = steady::now();
    const platform::SerialRead got = platform::ReadSerial(fd, buffer, 12, sizeof buffer, trickle + kLongDeadline);
    EXPECT_LT(steady::now() - trickle, kPromptly);
    adapter.join();
    ASSERT_EQ(got.count, 12u);
    for (int i = 0; i < 12; ++i) EXPECT_EQ(buffer[i], i + 1);
}

TEST_F(SerialDeviceTest, BytesAreCarriedUnchanged) {
    // Raw mode: no CR/LF translation, no flow-control or signal characters, 8 bits.
    const std::string all = [] {
        std::string s;
        for (int b = 0; b < 256; ++b) s.push_back(static_cast<char>(b));
        return s;
    }();
    pty.Send(all);
    std::vector<std::uint8_t> got(256);
    ASSERT_EQ(ReadFor(fd, got.data(), got.size(), kLongDeadline).count, 256u);
    for (int b = 0; b < 256; ++b) EXPECT_EQ(got[b], b);

    ASSERT_EQ(platform::WriteSerial(fd, got.data(), got.size(), kLongDeadline), 256u);
    std::string back;
    char buffer[256];
    while (back.size() < 256) {
        const ssize_t r = ::read(pty.master(), buffer, sizeof buffer);
        ASSERT_GT(r, 0);
        back.append(buffer, static_cast<std::size_t>(r));
    }
    EXPECT_EQ(back, all);
}

TEST_F(SerialDeviceTest, LineSettingsAreRaw4800EightNoneOne) {
    termios t{};
    ASSERT_EQ(::tcgetattr(fd, &t), 0);
    EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B4800));
    EXPECT_EQ(cfgetispeed(&t), static_cast<speed_t>(B4800));
    EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_FALSE(t.c_cflag & PARENB);
    EXPECT_FALSE(t.c_cflag & CSTOPB);
    EXPECT_TRUE(t.c_cflag & CREAD);
    EXPECT_TRUE(t.c_cflag & CLOCAL);
    EXPECT_FALSE(t.c_lflag & (ICANON | ECHO | ISIG));
    EXPECT_FALSE(t.c_iflag & (IXON | ICRNL));
    EXPECT_FALSE(t.c_oflag & OPOST);
}

TEST_F(SerialDeviceTest, WhatTheLineSettingsDoNotFixStaysAsThePortHadIt) {
    struct Row {
        const char* legend;
        tcflag_t flag;
        bool on;
    } rows[] = {
        {"hardware flow control on", CRTSCTS, true},
        {"hardware flow control off", CRTSCTS, false},
        {"modem lines dropped at the last close", HUPCL, true},
        {"modem lines kept at the last close", HUPCL, false},
    };
    for (const Row& row : rows) {
        termios before{};
        ASSERT_EQ(::tcgetattr(fd, &before), 0);
        if (row.on) {
            before.c_cflag |= row.flag;
        } else {
            before.c_cflag &= ~row.flag;
        }
        ASSERT_EQ(::tcsetattr(fd, TCSANOW, &before), 0);
        ASSERT_TRUE(platform::SetSerialLine(fd)) << row.legend;
        termios after{};
        ASSERT_EQ(::tcgetattr(fd, &after), 0);
        EXPECT_EQ((after.c_cflag & row.flag) != 0, row.on) << row.legend;
        EXPECT_EQ(cfgetospeed(&after), static_cast<speed_t>(B4800)) << row.legend;
    }
}

TEST_F(SerialDeviceTest, HangUpEndsAReadWithTheBytesSoFarAndEveryLaterReadAtOnce) {
    std::uint8_t buffer[3] = {};
    platform::SerialRead got{99, false};
    // The byte waits on the line before the read begins, and the hang-up comes only once
    // the read has taken it (closing the adapter side drops what was not read).
    auto queued = [&] {
        int n = -1;
        ::ioctl(fd, FIONREAD, &n);
        return n;
    };
    auto wait_until = [](auto done) {
        const auto deadline = steady::now() + kPromptly;
        while (!done() && steady::now() < deadline) std::this_thread::sleep_for(1ms);
        return done();
    };
    pty.Send("\x07");
    ASSERT_TRUE(wait_until([&] { return queued() == 1; }));
    std::thread reader([&] { got = ReadFor(fd, buffer, 3, kLongDeadline); });
    ASSERT_TRUE(wait_until([&] { return queued() == 0; }));
    const auto start = steady::now();
    pty.CloseMaster();
    reader.join();
    EXPECT_EQ(got.count, 1u);
    EXPECT_TRUE(got.hung_up);
    EXPECT_EQ(buffer[0], 7);
    EXPECT_LT(steady::now() - start, kPromptly);

    // A dead line must not make every read wait out its deadline, nor a write.
    const auto again = steady::now();
    for (int i = 0; i < 5; ++i) {
        const platform::SerialRead dead = ReadFor(fd, buffer, 3, kLongDeadline);
        EXPECT_EQ(dead.count, 0u);
        EXPECT_TRUE(dead.hung_up);
    }
    // A look without waiting tells a dead line from a silent one.
    EXPECT_TRUE(platform::ReadSerial(fd, buffer, 1, sizeof buffer, kPast).hung_up);
    EXPECT_LT(platform::WriteSerial(fd, buffer, 3, kLongDeadline), 3u);
    EXPECT_LT(steady::now() - again, kPromptly);
}

TEST_F(SerialDeviceTest, WriteGivesUpAtItsDeadlineWhenNobodyReads) {
    // The adapter side reads nothing: the pseudo-terminal's buffers fill up.
    std::vector<std::uint8_t> block(1 << 20, 0x55);
    const auto start = steady::now();
    const std::size_t put = platform::WriteSerial(fd, block.data(), block.size(), 200ms);
    EXPECT_LT(put, block.size());
    EXPECT_LT(steady::now() - start, kPromptly);
}

TEST_F(SerialDeviceTest, DeviceInUseIsRefusedUntilItIsClosed) {
    // The same process opening again: flock refuses it, whether or not TIOCEXCL did.
    EXPECT_EQ(platform::OpenSerialDevice(pty.slave_name()), -1);
    platform::CloseSerialDevice(fd);
    fd = platform::OpenSerialDevice(pty.slave_name());
    EXPECT_GT(fd, 0);
}

TEST(SerialDevice, ClosedPseudoTerminalReopensForAnOrdinaryUser) {
    // A pseudo-terminal keeps TIOCEXCL after its last close; only root passes it.
    // Run the open-close-open as an ordinary user, in a child when the test is root.
    PtyPair pty;
    auto open_close_open = [&] {
        const int first = platform::OpenSerialDevice(pty.slave_name());
        if (first <= 0) return 1;
        platform::CloseSerialDevice(first);
        const int second = platform::OpenSerialDevice(pty.slave_name());
        if (second <= 0) return 2;
        platform::CloseSerialDevice(second);
        return 0;
    };
    if (::geteuid() != 0) {
        EXPECT_EQ(open_close_open(), 0);
        return;
    }
    constexpr uid_t kNobody = 65534;
    ASSERT_EQ(::chown(pty.slave_name().c_str(), kNobody, kNobody), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) ::_exit(9);
        ::_exit(open_close_open());
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: first open failed, 2: reopen failed";
}

TEST_F(SerialDeviceTest, FlushReturnsOnALiveLine) { EXPECT_TRUE(platform::FlushSerial(fd)); }

}  // namespace
