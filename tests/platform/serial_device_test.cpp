// The serial device against a real pseudo-terminal: the test holds the master
// side (the adapter), the code under test the slave.

#include "platform/serial_device.h"

#include "tests/platform/pty_pair.h"

#include <gtest/gtest.h>

#include <chrono>
#include <sys/ioctl.h>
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

class SerialDeviceTest : public ::testing::Test {
protected:
    void SetUp() override {
        fd = platform::OpenSerialDevice(pty.slave_name());
        ASSERT_GT(fd, 0);
        termios t{};
        ASSERT_TRUE(platform::ReadSerialSettings(fd, t));
        ASSERT_TRUE(platform::WriteSerialSettings(fd, t));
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
        const std::size_t got = platform::ReadSerial(fd, buffer, 3, row.deadline);
        const auto took = steady::now() - start;
        EXPECT_EQ(got, row.expected) << row.legend;
        for (std::size_t i = 0; i < got; ++i) EXPECT_EQ(buffer[i], i + 1) << row.legend;
        if (row.waits_for_deadline) {
            EXPECT_GE(took, row.deadline - 20ms) << row.legend;
        }
        EXPECT_LT(took, kPromptly) << row.legend;
        // Leave the line empty for the next row.
        while (platform::ReadSerial(fd, buffer, sizeof buffer, 0ms) > 0) {
        }
    }
}

TEST_F(SerialDeviceTest, ReadAheadTakesWhatIsThereUpToItsRoomAndWaitsOutATrickle) {
    std::uint8_t buffer[16] = {};
    // Six bytes wait, two are asked, there is room for four: four come, two stay.
    pty.Send("\x01\x02\x03\x04\x05\x06");
    for (int queued = 0; queued < 6; std::this_thread::sleep_for(1ms)) ::ioctl(fd, FIONREAD, &queued);
    EXPECT_EQ(platform::ReadSerialAhead(fd, buffer, 2, 4, steady::now() + kLongDeadline), 4u);
    EXPECT_EQ(buffer[3], 4);
    EXPECT_EQ(platform::ReadSerial(fd, buffer, 2, kLongDeadline), 2u);
    EXPECT_EQ(buffer[1], 6);

    // Bytes that come one at a time at the line's pace, and some late: every one is
    // read, and waiting a byte longer for what may follow never waits for a byte
    // that does not come.
    std::thread adapter([&] {
        for (int i = 1; i <= 12; ++i) {
            pty.Send(std::string(1, static_cast<char>(i)));
            std::this_thread::sleep_for(i % 4 == 0 ? 15ms : 2ms);
        }
    });
    const auto start = steady::now();
    const std::size_t got =
        platform::ReadSerialAhead(fd, buffer, 12, sizeof buffer, start + kLongDeadline, /*lookahead=*/1);
    EXPECT_LT(steady::now() - start, kPromptly);
    adapter.join();
    ASSERT_EQ(got, 12u);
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
    ASSERT_EQ(platform::ReadSerial(fd, got.data(), got.size(), kLongDeadline), 256u);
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
    ASSERT_TRUE(platform::ReadSerialSettings(fd, t));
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

TEST_F(SerialDeviceTest, HangUpEndsAReadWithTheBytesSoFarAndEveryLaterReadAtOnce) {
    std::uint8_t buffer[3] = {};
    std::size_t got = 99;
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
    std::thread reader([&] { got = platform::ReadSerial(fd, buffer, 3, kLongDeadline); });
    ASSERT_TRUE(wait_until([&] { return queued() == 0; }));
    const auto start = steady::now();
    pty.CloseMaster();
    reader.join();
    EXPECT_EQ(got, 1u);
    EXPECT_EQ(buffer[0], 7);
    EXPECT_LT(steady::now() - start, kPromptly);

    // A dead line must not make every read wait out its deadline, nor a write.
    const auto again = steady::now();
    for (int i = 0; i < 5; ++i) EXPECT_EQ(platform::ReadSerial(fd, buffer, 3, kLongDeadline), 0u);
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
