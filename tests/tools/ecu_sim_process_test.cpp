// The simulator as the program meets it: a real process serving a real
// pseudo-terminal, spoken to with the program's own packet functions.

#include "ecu/ecu_packet.h"
#include "tests/support/sim_process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace simtest;
using Clock = std::chrono::steady_clock;

// A private directory for links and journals, removed with its files afterwards.
class TempDir {
public:
    TempDir() {
        char pattern[] = "/tmp/ecu-sim-test-XXXXXX";
        path_ = mkdtemp(pattern);
    }
    ~TempDir() { std::system(("rm -rf '" + path_ + "'").c_str()); }
    std::string File(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

bool IsSymlink(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

std::string LinkTarget(const std::string& path) {
    char buffer[4096];
    const ssize_t n = readlink(path.c_str(), buffer, sizeof buffer);
    return n < 0 ? std::string() : std::string(buffer, static_cast<std::size_t>(n));
}

// The journal's lines once it holds at least `count` of them (the simulator
// writes a line just after the answer's last byte went out).
std::vector<std::string> JournalLines(const std::string& path, std::size_t count) {
    const auto deadline = Clock::now() + kPatience;
    std::vector<std::string> lines;
    do {
        lines.clear();
        std::ifstream in(path);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        if (lines.size() >= count) break;
        std::this_thread::sleep_for(5ms);
    } while (Clock::now() < deadline);
    return lines;
}

EngineReading ParseJournalValues(const std::string& line) {
    std::istringstream in(line);
    long long ms = 0;
    EngineReading r;
    in >> ms >> r.rpm >> r.speed_kmh >> r.inj_ms;
    return r;
}

// Reads the echo of `request` and then one packet; true when both came intact.
::testing::AssertionResult EchoThenAnswer(ClientLine& line, const std::vector<std::uint8_t>& request,
                                          EcuPacket& answer) {
    const auto echo = line.ReadBytes(request.size());
    if (echo != request) return ::testing::AssertionFailure() << "echo differs from the request";
    if (!ReceivePacket(line, answer)) return ::testing::AssertionFailure() << "no well-formed answer";
    return ::testing::AssertionSuccess();
}

// A channel that counts the bytes a receive takes from the line.
struct CountingChannel : ByteChannel {
    explicit CountingChannel(ByteChannel& line) : line(line) {}
    std::size_t Read(std::uint8_t* buffer, std::size_t n) override {
        const std::size_t got = line.Read(buffer, n);
        bytes += got;
        return got;
    }
    std::size_t Write(const std::uint8_t* buffer, std::size_t n) override { return line.Write(buffer, n); }
    ByteChannel& line;
    std::size_t bytes = 0;
};

// Starts a simulator with the given options and opens the line it prints.
struct Running {
    explicit Running(std::vector<std::string> args, bool stdin_null = false)
        : sim(args, stdin_null), name(sim.ReadLine().value_or("")), line(name) {}
    SimProcess sim;
    std::string name;
    ClientLine line;
};

TEST(EcuSimProcess, InitAndReadRequestsAreEchoedAndAnsweredAsJournaled) {
    TempDir dir;
    const std::string journal = dir.File("journal");
    Running r({"--journal", journal, "--profile", "town"});
    ASSERT_TRUE(r.line.IsOpen()) << "simulator printed \"" << r.name << "\"";

    EcuPacket answer;
    ASSERT_TRUE(r.line.WriteBytes(InitRequestBytes()));
    ASSERT_TRUE(EchoThenAnswer(r.line, InitRequestBytes(), answer));
    EXPECT_EQ(answer.destination, kTesterAddress);
    EXPECT_EQ(answer.source, kEcuAddress);

    // The program's own exchange: SendPacket, then ReceiveResponse skipping the echo.
    std::vector<EngineReading> decoded;
    for (int i = 0; i < 4; ++i) {
        EcuPacket request;
        MakeReadRequest(request);
        ASSERT_TRUE(SendPacket(r.line, request));
        ASSERT_TRUE(ReceiveResponse(r.line, answer)) << "poll " << i;
        EXPECT_EQ(answer.destination, kTesterAddress);
        EXPECT_EQ(answer.source, kEcuAddress);
        decoded.push_back(DecodeReadResponse(answer));
    }
    const auto lines = JournalLines(journal, decoded.size());
    ASSERT_EQ(lines.size(), decoded.size()) << "one journal line per answered read request";
    long long previous_ms = -1;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const EngineReading j = ParseJournalValues(lines[i]);
        EXPECT_EQ(j.rpm, decoded[i].rpm) << lines[i];
        EXPECT_EQ(j.speed_kmh, decoded[i].speed_kmh) << lines[i];
        EXPECT_EQ(j.inj_ms, decoded[i].inj_ms) << lines[i];
        const long long ms = std::stoll(lines[i]);
        EXPECT_GT(ms, previous_ms) << "journal times rise";
        previous_ms = ms;
    }
}

TEST(EcuSimProcess, WithoutEchoTheAnswerComesFirst) {
    Running r({"--no-echo"});
    ASSERT_TRUE(r.line.IsOpen());
    ASSERT_TRUE(r.line.WriteBytes(ReadRequestBytes()));
    EcuPacket answer;
    ASSERT_TRUE(ReceivePacket(r.line, answer));
    EXPECT_EQ(answer.destination, kTesterAddress) << "the first packet is the ECU's, not an echo";
    EXPECT_EQ(answer.length, 5);
}

TEST(EcuSimProcess, ASampleFileGivesTheValuesAnswered) {
    TempDir dir;
    const std::string samples = dir.File("samples");
    const std::string journal = dir.File("journal");
    // Held from the start: every answer carries these values, quantised.
    std::ofstream(samples) << "# t_ms rpm speed_kmh inj_ms\n0 3000.1 99.6 5.12\n";
    Running r({"--samples", samples, "--journal", journal, "--no-echo"});
    ASSERT_TRUE(r.line.IsOpen());
    ASSERT_TRUE(r.line.WriteBytes(ReadRequestBytes()));
    EcuPacket answer;
    ASSERT_TRUE(ReceivePacket(r.line, answer));
    const EngineReading decoded = DecodeReadResponse(answer);
    EXPECT_EQ(decoded.rpm, 3000);
    EXPECT_EQ(decoded.speed_kmh, 100);
    EXPECT_DOUBLE_EQ(decoded.inj_ms, 5.12);
    const auto lines = JournalLines(journal, 1);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(ParseJournalValues(lines[0]).inj_ms, decoded.inj_ms);
}

TEST(EcuSimProcess, BytesArriveNoFasterThanTheLineRate) {
    Running r({});
    ASSERT_TRUE(r.line.IsOpen());
    // 19 echoed request bytes and the 10-byte answer: 29 bytes at 480 bytes/s are
    // 60 ms, before the ECU's 25 ms. Only the lower bound is checked.
    const auto start = Clock::now();
    ASSERT_TRUE(r.line.WriteBytes(ReadRequestBytes()));
    const auto bytes = r.line.ReadBytes(29);
    const auto took = Clock::now() - start;
    ASSERT_EQ(bytes.size(), 29u);
    EXPECT_GE(took, 55ms);
}

TEST(EcuSimProcess, RequestsTheEcuDoesNotKnowGetOnlyTheEcho) {
    Running r({});
    ASSERT_TRUE(r.line.IsOpen());
    auto bad_sum = InitRequestBytes();
    bad_sum.back() ^= 0x01;
    const std::vector<std::uint8_t> unknown_command{0x80, 0x10, 0xF0, 0x01, 0x21, 0x00};
    const std::vector<std::uint8_t> other_ecu{0x80, 0x11, 0xF0, 0x01, 0xBF, 0x41};
    auto other_addresses = ReadRequestBytes();
    other_addresses[17] = 0x21;  // last address 0x21 instead of 0x20
    other_addresses[18] += 1;    // checksum still right
    struct Case {
        const char* legend;
        std::vector<std::uint8_t> bytes;
    } cases[] = {
        {"init request with a wrong checksum", bad_sum},
        {"command the ECU does not know", unknown_command},
        {"init request for another ECU address", other_ecu},
        {"read request for other addresses", other_addresses},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.legend);
        ASSERT_TRUE(r.line.WriteBytes(c.bytes));
        EXPECT_EQ(r.line.ReadBytes(c.bytes.size()), c.bytes) << "echoed byte for byte";
        // An answer would be complete about 50 ms after the echo.
        r.line.SetReadTimeout(400ms);
        EXPECT_TRUE(r.line.ReadBytes(1).empty()) << "no answer";
        r.line.SetReadTimeout(2000ms);
        // The ECU still answers the next good request.
        EcuPacket answer;
        ASSERT_TRUE(r.line.WriteBytes(InitRequestBytes()));
        EXPECT_TRUE(EchoThenAnswer(r.line, InitRequestBytes(), answer));
    }
}

TEST(EcuSimProcess, FaultCommandsSpoilTheNextAnswersThenItRecovers) {
    // Each row: a command on stdin and whether the program's ReceiveResponse then
    // gets the read answer (a dropped byte or a silent ECU shows as a time-out).
    struct Case {
        const char* legend;
        const char* command;
        bool received;
    } cases[] = {
        {"wrong checksum", "badsum 1", false},
        {"last byte dropped", "drop 1", false},
        {"garbage before the answer is skipped", "garbage 40", true},
        {"a silent ECU gives no answer", "silence 3000", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.legend);
        Running r({});
        ASSERT_TRUE(r.line.IsOpen());
        // A failure is found by a time-out; an answer expected is waited for longer.
        r.line.SetReadTimeout(c.received ? 2000ms : 500ms);
        r.sim.Command(c.command);
        EcuPacket answer;
        EcuPacket request;
        MakeReadRequest(request);
        ASSERT_TRUE(SendPacket(r.line, request));
        EXPECT_EQ(ReceiveResponse(r.line, answer), c.received);
        if (c.received) {
            EXPECT_EQ(answer.source, kEcuAddress);
            EXPECT_EQ(answer.length, 5);
        }
    }
    // A spoiled answer is for that answer only: the one after it is good.
    Running r({"--fault", "badsum:0:1"});
    ASSERT_TRUE(r.line.IsOpen());
    EcuPacket answer;
    for (bool expected : {false, true}) {
        ASSERT_TRUE(r.line.WriteBytes(InitRequestBytes()));
        EXPECT_EQ(r.line.ReadBytes(6), InitRequestBytes());
        EXPECT_EQ(ReceivePacket(r.line, answer), expected);
    }
}

// After a replug the link names the new device, and that device answers.
void ExpectReplugUnderTheLink(SimProcess& sim, const std::string& link) {
    const auto replug = sim.ReadLine();
    ASSERT_TRUE(replug.has_value());
    ASSERT_EQ(replug->rfind("device ", 0), 0u) << *replug;
    EXPECT_EQ(LinkTarget(link), replug->substr(7));
    ClientLine again(link);
    ASSERT_TRUE(again.IsOpen());
    EcuPacket answer;
    ASSERT_TRUE(again.WriteBytes(InitRequestBytes()));
    EXPECT_TRUE(EchoThenAnswer(again, InitRequestBytes(), answer));
}

TEST(EcuSimProcess, UnplugHangsUpTheClientAndTheLinkComesBackOnANewDevice) {
    TempDir dir;
    const std::string link = dir.File("ecu");
    SimProcess sim({"--link", link});
    const auto first = sim.ReadLine();
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(LinkTarget(link), *first);
    ClientLine line(link);
    ASSERT_TRUE(line.IsOpen());
    EcuPacket answer;
    ASSERT_TRUE(line.WriteBytes(InitRequestBytes()));
    ASSERT_TRUE(EchoThenAnswer(line, InitRequestBytes(), answer));

    sim.Command("unplug 200");
    EXPECT_TRUE(line.WaitForHangUp()) << "the client sees the line go";
    EXPECT_FALSE(IsSymlink(link)) << "no stale name while unplugged";
    line.Close();
    ExpectReplugUnderTheLink(sim, link);

    sim.Signal(SIGTERM);
    EXPECT_EQ(sim.WaitExit(), 0);
    EXPECT_FALSE(IsSymlink(link)) << "the link goes with the simulator";
}

TEST(EcuSimProcess, UnplugOnATimerReplugsToo) {
    TempDir dir;
    const std::string link = dir.File("ecu");
    SimProcess sim({"--link", link, "--fault", "unplug:0:300"});
    ASSERT_TRUE(sim.ReadLine().has_value());
    ExpectReplugUnderTheLink(sim, link);
}

// The event log, on the journal's clock: when a client began a conversation (an
// init request answered intact), which faults were taken, which answers went out
// spoiled and when the line appeared. Reads answered intact are the journal's alone.
TEST(EcuSimProcess, EventLogTellsInitAnswersFaultsSpoiledAnswersAndPlugs) {
    TempDir dir;
    const std::string link = dir.File("ecu"), journal = dir.File("journal"), events = dir.File("events");
    SimProcess sim({"--link", link, "--journal", journal, "--events", events});
    const auto first = sim.ReadLine();
    ASSERT_TRUE(first.has_value());
    {
        ClientLine line(link, 500ms);  // a spoiled answer is found by a time-out at worst
        ASSERT_TRUE(line.IsOpen());
        EcuPacket answer, read;
        MakeReadRequest(read);
        ASSERT_TRUE(line.WriteBytes(InitRequestBytes()));
        ASSERT_TRUE(EchoThenAnswer(line, InitRequestBytes(), answer));
        ASSERT_TRUE(SendPacket(line, read));
        ASSERT_TRUE(ReceiveResponse(line, answer));
        sim.Command("badsum 1");
        ASSERT_TRUE(SendPacket(line, read));
        EXPECT_FALSE(ReceiveResponse(line, answer));
        sim.Command("drop 1");
        ASSERT_TRUE(line.WriteBytes(InitRequestBytes()));
        EXPECT_FALSE(EchoThenAnswer(line, InitRequestBytes(), answer));
        sim.Command("unplug 100");
        EXPECT_TRUE(line.WaitForHangUp());
    }
    const auto replug = sim.ReadLine();
    ASSERT_TRUE(replug.has_value());
    sim.Signal(SIGTERM);
    EXPECT_EQ(sim.WaitExit(), 0);

    const std::vector<std::string> expected = {
        "plugged " + *first, "init",         "fault badsum 1",   "spoiled read",
        "fault drop 1",      "spoiled init", "fault unplug 100", "plugged " + replug->substr(7),
    };
    std::vector<std::string> what;
    std::vector<long long> ms;
    std::ifstream in(events);
    for (std::string line; std::getline(in, line);) {
        const auto space = line.find(' ');
        ASSERT_NE(space, std::string::npos) << line;
        ms.push_back(std::stoll(line.substr(0, space)));
        what.push_back(line.substr(space + 1));
    }
    ASSERT_EQ(what, expected);
    EXPECT_TRUE(std::is_sorted(ms.begin(), ms.end()));
    const auto journaled = JournalLines(journal, 1);
    ASSERT_EQ(journaled.size(), 1u) << "only the intact read is journaled";
    const long long read_ms = std::stoll(journaled[0]);
    EXPECT_GT(read_ms, ms[1]) << "the read came after the init, on the same clock";
    EXPECT_LE(read_ms, ms[2]);
}

TEST(EcuSimProcess, AClientThatReopensFindsNoBytesLeftForItsPredecessor) {
    Running r({});
    ASSERT_TRUE(r.line.IsOpen());
    // The client goes away while the echo and answer are still on their way.
    ASSERT_TRUE(r.line.WriteBytes(InitRequestBytes()));
    r.line.Close();
    std::this_thread::sleep_for(300ms);  // the exchange takes about 55 ms; a margin for a loaded machine
    ClientLine next(r.name, 300ms);
    ASSERT_TRUE(next.IsOpen());
    EXPECT_TRUE(next.ReadBytes(1).empty()) << "a real port loses what came while it was closed";
    next.SetReadTimeout(2000ms);
    EcuPacket answer;
    ASSERT_TRUE(next.WriteBytes(InitRequestBytes()));
    EXPECT_TRUE(EchoThenAnswer(next, InitRequestBytes(), answer));
}

// A client that leaves in the middle of a long answer (a receiver that gave up on
// the garbage before it) misses what goes out while the line has no client, as on a
// real port; one that opens the line meanwhile hears the rest, the answer's packet
// whole, which it never asked for. The event log calls that answer stale and the
// journal leaves it out.
TEST(EcuSimProcess, WhatGoesOutWhileNoClientHoldsTheLineIsLost) {
    TempDir dir;
    const std::string journal = dir.File("journal"), events = dir.File("events");
    Running r({"--journal", journal, "--events", events});
    ASSERT_TRUE(r.line.IsOpen());
    constexpr std::size_t kGarbage = 400;  // about 830 ms of stray bytes before the answer
    constexpr std::size_t kHeard = 20;
    r.sim.Command("garbage " + std::to_string(kGarbage));
    const auto request = ReadRequestBytes();
    ASSERT_TRUE(r.line.WriteBytes(request));
    ASSERT_EQ(r.line.ReadBytes(request.size() + kHeard).size(), request.size() + kHeard);
    r.line.Close();
    std::this_thread::sleep_for(300ms);  // about 140 bytes go out meanwhile
    ClientLine newcomer(r.name);
    ASSERT_TRUE(newcomer.IsOpen());
    CountingChannel counted(newcomer);
    EcuPacket answer;
    ASSERT_TRUE(ReceivePacket(counted, answer)) << "the newcomer hears the answer whole";
    EXPECT_EQ(answer.source, kEcuAddress);
    EXPECT_LT(counted.bytes, kGarbage - kHeard - 50 + 10) << "what went out meanwhile is lost";

    r.sim.Signal(SIGTERM);
    EXPECT_EQ(r.sim.WaitExit(), 0);
    std::ifstream in(events);
    std::vector<std::string> what;
    for (std::string line; std::getline(in, line);) what.push_back(line.substr(line.find(' ') + 1));
    ASSERT_FALSE(what.empty());
    EXPECT_EQ(what.back(), "stale read");
    EXPECT_TRUE(JournalLines(journal, 0).empty()) << "no client that asked got it";
}

TEST(EcuSimProcess, AClientsExclusiveUseEndsWithItsClose) {
    // A serial port forgets TIOCEXCL at its last close; a pseudo-terminal keeps it,
    // and then only root could ever open the line again. The simulator clears it
    // through the slave, which only root may open while the flag is set.
    if (geteuid() != 0) GTEST_SKIP() << "clearing a left-over exclusive flag needs root";
    Running r({});
    ASSERT_TRUE(r.line.IsOpen());
    {
        const int fd = open(r.name.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(ioctl(fd, TIOCEXCL), 0);
        close(fd);
    }
    r.line.Close();  // now no client holds the line
    // Look again (each look is an open and close of its own) until the simulator
    // has seen the last close; a flag that stays set fails after the patience.
    bool cleared = false;
    for (const auto deadline = Clock::now() + kPatience; !cleared && Clock::now() < deadline;) {
        std::this_thread::sleep_for(20ms);
        const int fd = open(r.name.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) continue;  // EBUSY for anyone but root while the flag is set
        int exclusive = 1;
        cleared = ioctl(fd, TIOCGEXCL, &exclusive) == 0 && exclusive == 0;
        close(fd);
    }
    EXPECT_TRUE(cleared);
}

TEST(EcuSimProcess, EndOfStdinKeepsItRunningAndSigtermEndsItCleanly) {
    TempDir dir;
    const std::string link = dir.File("ecu");
    Running r({"--link", link}, /*stdin_null=*/true);
    ASSERT_TRUE(r.line.IsOpen());
    EcuPacket answer;
    ASSERT_TRUE(r.line.WriteBytes(InitRequestBytes()));
    ASSERT_TRUE(EchoThenAnswer(r.line, InitRequestBytes(), answer));
    EXPECT_TRUE(IsSymlink(link));
    r.sim.Signal(SIGTERM);
    EXPECT_EQ(r.sim.WaitExit(), 0);
    EXPECT_FALSE(IsSymlink(link));
}

TEST(EcuSimProcess, QuitOnStdinEndsIt) {
    Running r({});
    ASSERT_TRUE(r.line.IsOpen());
    r.sim.Command("quit");
    EXPECT_EQ(r.sim.WaitExit(), 0);
}

TEST(EcuSimProcess, ServesADeviceItIsGiven) {
    // The test holds the master of its own pseudo-terminal and plays the client there.
    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    const std::string slave = ptsname(master);
    ClientLine line(master);
    SimProcess sim({"--device", slave});
    EXPECT_EQ(sim.ReadLine(), slave);
    EcuPacket answer;
    ASSERT_TRUE(line.WriteBytes(InitRequestBytes()));
    EXPECT_TRUE(EchoThenAnswer(line, InitRequestBytes(), answer));
}

TEST(EcuSimProcess, CommandLineErrorsAreReportedNotServed) {
    TempDir dir;
    const std::string plain_file = dir.File("plain");
    std::ofstream(plain_file) << "keep me\n";
    struct Case {
        const char* legend;
        std::vector<std::string> args;
        int status;
    } cases[] = {
        {"--help", {"--help"}, 0},
        {"unknown option", {"--speed", "3"}, 2},
        {"unknown profile", {"--profile", "rally"}, 2},
        {"baud rate not a number", {"--baud", "fast"}, 2},
        {"fault without its time", {"--fault", "badsum"}, 2},
        {"samples file missing", {"--samples", dir.File("none")}, 1},
        {"link path that is a plain file", {"--link", plain_file}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.legend);
        SimProcess sim(c.args);
        EXPECT_EQ(sim.WaitExit(), c.status);
    }
    std::ifstream kept(plain_file);
    std::string content;
    std::getline(kept, content);
    EXPECT_EQ(content, "keep me") << "a file in the --link place is never replaced";
}

}  // namespace
