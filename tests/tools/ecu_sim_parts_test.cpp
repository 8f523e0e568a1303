// The simulator's pure parts: what it answers, how it encodes values, its
// driving profiles and sample files, its fault syntax and what faults do to an
// answer, and its journal lines.

#include "tests/support/scripted_channel.h"
#include "tools/ecu_sim/driving_profile.h"
#include "tools/ecu_sim/ecu_responder.h"
#include "tools/ecu_sim/faults.h"
#include "tools/ecu_sim/journal.h"
#include "tools/ecu_sim/sample_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace {

using namespace ecusim;

ScriptedChannel Stream(const std::vector<std::uint8_t>& bytes) {
    ScriptedChannel channel;
    channel.Feed(bytes);
    return channel;
}

TEST(EcuSimResponder, KnowsOnlyTheTwoRequestsToTheEcu) {
    EcuPacket init;
    MakeInitRequest(init);
    EcuPacket read;
    MakeReadRequest(read);
    EcuPacket other_address = read;
    other_address.payload[13] = 0x21;
    EcuPacket to_other_ecu = init;
    to_other_ecu.destination = 0x11;
    EcuPacket from_ecu = init;
    std::swap(from_ecu.destination, from_ecu.source);
    EcuPacket init_with_extra = init;
    init_with_extra.length = 2;
    struct Case {
        const char* legend;
        EcuPacket request;
        RequestKind kind;
    } cases[] = {
        {"init request", init, RequestKind::kInit},
        {"read request", read, RequestKind::kRead},
        {"read request for another address", other_address, RequestKind::kUnknown},
        {"init request to another ECU", to_other_ecu, RequestKind::kUnknown},
        {"a packet from the ECU's side", from_ecu, RequestKind::kUnknown},
        {"init command with a data byte", init_with_extra, RequestKind::kUnknown},
    };
    for (const Case& c : cases) EXPECT_EQ(ClassifyRequest(c.request), c.kind) << c.legend;
}

TEST(EcuSimResponder, AnswersAreWellFormedAndNeverLookLikeAnEcho) {
    for (const EcuPacket& answer : {MakeInitAnswer(), MakeReadAnswer({800, 60, 25.6})}) {
        ScriptedChannel channel = Stream(WireBytes(answer));
        EcuPacket got;
        ASSERT_TRUE(ReceiveResponse(channel, got)) << "well-formed and taken at once";
        EXPECT_EQ(got.destination, kTesterAddress);
        EXPECT_EQ(got.source, kEcuAddress);
        EXPECT_TRUE(channel.input.empty());
    }
    EXPECT_EQ(WireBytes(MakeInitAnswer()), (std::vector<std::uint8_t>{0x80, 0xF0, 0x10, 0x03, 0xC1, 0xEF, 0x8F, 0xC2}));
}

TEST(EcuSimResponder, EncodesValuesToTheNearestStepWithinWhatTheBytesHold) {
    struct Case {
        const char* legend;
        EngineReading values;
        std::uint8_t bytes[4];  // payload 1..4
        EngineReading decoded;
    } cases[] = {
        {"the worked example", {800, 60, 25.6}, {0x0C, 0x80, 0x3C, 0x64}, {800, 60, 25.6}},
        {"rounded to quarters, whole km/h and 0.256 ms", {800.2, 59.6, 2.4}, {0x0C, 0x81, 0x3C, 0x09}, {800.25, 60, 9 * 0.256}},
        {"the largest values", {16383.75, 255, 65.28}, {0xFF, 0xFF, 0xFF, 0xFF}, {16383.75, 255, 65.28}},
        {"beyond the bytes: clamped", {30000, 300, 100}, {0xFF, 0xFF, 0xFF, 0xFF}, {16383.75, 255, 65.28}},
        {"below zero: clamped", {-5, -1, -0.5}, {0, 0, 0, 0}, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.legend);
        const EcuPacket answer = MakeReadAnswer(c.values);
        EXPECT_EQ(answer.length, 5);
        EXPECT_EQ(answer.payload[0], 0xE8);
        EXPECT_EQ(std::vector<std::uint8_t>(answer.payload + 1, answer.payload + 5),
                  std::vector<std::uint8_t>(c.bytes, c.bytes + 4));
        const EngineReading d = DecodeReadResponse(answer);
        EXPECT_DOUBLE_EQ(d.rpm, c.decoded.rpm);
        EXPECT_DOUBLE_EQ(d.speed_kmh, c.decoded.speed_kmh);
        EXPECT_DOUBLE_EQ(d.inj_ms, c.decoded.inj_ms);
    }
}

// Seconds of one town cycle sampled every 100 ms.
std::vector<EngineReading> TownCycle() {
    std::vector<EngineReading> out;
    for (int i = 0; i < 500; ++i) out.push_back(ProfileSample(DrivingProfile::kTown, i / 10.0));
    return out;
}

TEST(EcuSimProfiles, TownStopsCruisesAndCrawls) {
    const auto cycle = TownCycle();
    const auto below7 = std::count_if(cycle.begin(), cycle.end(), [](auto& s) { return s.speed_kmh < 7; });
    const auto cruising = std::count_if(cycle.begin(), cycle.end(),
                                        [](auto& s) { return s.speed_kmh >= 40 && s.speed_kmh <= 50; });
    EXPECT_GT(below7, 50) << "time in traffic, below 7 km/h";
    EXPECT_GT(cruising, 150) << "time at 40 to 50 km/h";
    EXPECT_LE(std::max_element(cycle.begin(), cycle.end(), [](auto& a, auto& b) { return a.speed_kmh < b.speed_kmh; })
                  ->speed_kmh,
              50.0);
    // The longest run at a standstill lasts several seconds.
    int run = 0, longest = 0;
    for (const auto& s : cycle) longest = std::max(longest, run = s.speed_kmh == 0 ? run + 1 : 0);
    EXPECT_GE(longest, 50) << "a stop of at least 5 s";
    // Standing, the engine idles; driving, it turns faster.
    for (const auto& s : cycle) {
        EXPECT_GE(s.rpm, 750);
        EXPECT_GE(s.inj_ms, 0);
    }
    // The profile starts with the car standing and has it moving within seconds.
    EXPECT_EQ(ProfileSample(DrivingProfile::kTown, 0).speed_kmh, 0);
    EXPECT_GT(ProfileSample(DrivingProfile::kTown, 6).speed_kmh, 7);
    // Deterministic: the same time gives the same sample, cycle after cycle.
    EXPECT_NEAR(ProfileSample(DrivingProfile::kTown, 17.3).rpm, ProfileSample(DrivingProfile::kTown, 67.3).rpm, 1e-6);
}

TEST(EcuSimProfiles, IdleAndMotorwayStayInTheirRanges) {
    for (int i = 0; i < 1200; ++i) {
        const double t = i / 10.0;
        const EngineReading idle = ProfileSample(DrivingProfile::kIdle, t);
        EXPECT_NEAR(idle.rpm, 800, 50) << t;
        EXPECT_EQ(idle.speed_kmh, 0) << t;
        EXPECT_GT(idle.inj_ms, 0) << t;
        const EngineReading fast = ProfileSample(DrivingProfile::kMotorway, t);
        EXPECT_GE(fast.speed_kmh, 110) << t;
        EXPECT_LE(fast.speed_kmh, 130) << t;
        EXPECT_NEAR(fast.rpm, 3000, 300) << t;
    }
    EXPECT_EQ(DrivingProfileByName("motorway"), DrivingProfile::kMotorway);
    EXPECT_FALSE(DrivingProfileByName("Town").has_value());
}

TEST(EcuSimSamples, InterpolatedBetweenHeldOutsideAndStepped) {
    std::vector<TimedSample> samples;
    std::string error;
    ASSERT_TRUE(ParseSamples("# t_ms rpm speed inj\n"
                             "1000 800 0 2\n"
                             "\n"
                             "3000 2800 50 4\n"
                             "3000 3000 100 6\r\n"
                             "4000 3000 100 6\n",
                             "trace", samples, error))
        << error;
    struct Case {
        const char* legend;
        double t_ms;
        EngineReading expected;
    } cases[] = {
        {"before the first sample: held", 0, {800, 0, 2}},
        {"on the first sample", 1000, {800, 0, 2}},
        {"half way: interpolated", 2000, {1800, 25, 3}},
        {"two lines at one time: a step to the later", 3000, {3000, 100, 6}},
        {"after the last sample: held", 9000, {3000, 100, 6}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.legend);
        const EngineReading r = SampleAt(samples, c.t_ms);
        EXPECT_DOUBLE_EQ(r.rpm, c.expected.rpm);
        EXPECT_DOUBLE_EQ(r.speed_kmh, c.expected.speed_kmh);
        EXPECT_DOUBLE_EQ(r.inj_ms, c.expected.inj_ms);
    }
}

TEST(EcuSimSamples, BadFilesAreRefusedWithTheLine) {
    struct Case {
        const char* legend;
        const char* text;
        const char* message;
    } cases[] = {
        {"a field missing", "0 800 0 2\n100 800 0\n", "trace:2:"},
        {"a word for a number", "0 800 zero 2\n", "trace:1:"},
        {"an extra field", "0 800 0 2 7\n", "trace:1:"},
        {"time going backwards", "100 800 0 2\n50 800 0 2\n", "trace:2: time goes backwards"},
        {"nothing but comments", "# empty\n", "trace: no samples"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.legend);
        std::vector<TimedSample> samples;
        std::string error;
        EXPECT_FALSE(ParseSamples(c.text, "trace", samples, error));
        EXPECT_EQ(error.rfind(c.message, 0), 0u) << error;
    }
}

TEST(EcuSimFaults, CommandsAndTimedSpecs) {
    struct Case {
        const char* legend;
        const char* text;
        bool timed;
        bool ok;
        FaultKind kind;
        std::int64_t arg;
        std::int64_t at_ms;
    } cases[] = {
        {"command with its argument", "badsum 3", false, true, FaultKind::kBadsum, 3, 0},
        {"command, default argument", "unplug", false, true, FaultKind::kUnplug, 1000, 0},
        {"quit", "quit", false, true, FaultKind::kQuit, 0, 0},
        {"unknown command", "explode 1", false, false, FaultKind::kQuit, 0, 0},
        {"negative count", "drop -1", false, false, FaultKind::kQuit, 0, 0},
        {"trailing words", "garbage 4 5", false, false, FaultKind::kQuit, 0, 0},
        {"timed with argument", "unplug:3000:1000", true, true, FaultKind::kUnplug, 1000, 3000},
        {"timed, default argument", "garbage:250", true, true, FaultKind::kGarbage, 16, 250},
        {"timed without a time", "silence", true, false, FaultKind::kQuit, 0, 0},
        {"timed with a bad time", "silence:soon:10", true, false, FaultKind::kQuit, 0, 0},
        {"timed with too many fields", "drop:1:2:3", true, false, FaultKind::kQuit, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.legend);
        std::string error;
        std::optional<FaultCommand> command;
        std::int64_t at_ms = 0;
        if (c.timed) {
            const auto f = ParseTimedFault(c.text, error);
            if (f) {
                command = f->command;
                at_ms = f->at_ms;
            }
        } else {
            command = ParseFaultCommand(c.text, error);
        }
        ASSERT_EQ(command.has_value(), c.ok) << error;
        if (!c.ok) {
            EXPECT_FALSE(error.empty());
            continue;
        }
        EXPECT_EQ(command->kind, c.kind);
        EXPECT_EQ(command->arg, c.arg);
        EXPECT_EQ(at_ms, c.at_ms);
    }
}

TEST(EcuSimFaults, ShapedAnswersFailOrPassTheProgramsReceiveAsMarked) {
    const EcuPacket answer = MakeReadAnswer({2000, 50, 3});
    struct Case {
        const char* legend;
        FaultCommand fault;
        bool decodable;
    } cases[] = {
        {"wrong checksum", {FaultKind::kBadsum, 1}, false},
        {"last byte dropped", {FaultKind::kDrop, 1}, false},
        {"stray bytes before the answer", {FaultKind::kGarbage, 300}, true},
        {"more stray bytes than a receiver skips", {FaultKind::kGarbage, kMaxDiscardedBeforeMarker}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.legend);
        AnswerFaults faults(7);
        faults.Apply(c.fault, SimClock::now());
        const AnswerFaults::Shaped shaped = faults.Shape(answer);
        EXPECT_EQ(shaped.decodable, c.decodable);
        ScriptedChannel channel = Stream(shaped.bytes);
        EcuPacket got;
        EXPECT_EQ(ReceivePacket(channel, got), c.decodable);
        if (c.decodable) {
            EXPECT_EQ(WireBytes(got), WireBytes(answer));
        }
        // The fault is used up: the next answer goes out intact.
        const AnswerFaults::Shaped next = faults.Shape(answer);
        EXPECT_TRUE(next.decodable);
        EXPECT_EQ(next.bytes, WireBytes(answer));
    }
}

TEST(EcuSimFaults, SilenceLastsItsTime) {
    AnswerFaults faults(1);
    const auto t0 = SimClock::now();
    EXPECT_FALSE(faults.Silent(t0));
    faults.Apply({FaultKind::kSilence, 500}, t0);
    EXPECT_TRUE(faults.Silent(t0 + std::chrono::milliseconds(499)));
    EXPECT_FALSE(faults.Silent(t0 + std::chrono::milliseconds(500)));
}

TEST(EcuSimJournal, LinesReadBackAsTheDecodedDoubles) {
    for (std::uint8_t inj : {0, 9, 100, 255}) {
        const EngineReading decoded = DecodeReadResponse(MakeReadAnswer({812.25, 37, inj * 0.256}));
        const std::string line = JournalLine(1234, decoded);
        SCOPED_TRACE(line);
        char* end = nullptr;
        EXPECT_EQ(std::strtoll(line.c_str(), &end, 10), 1234);
        EXPECT_EQ(std::strtod(end, &end), 812.25);
        EXPECT_EQ(std::strtod(end, &end), 37.0);
        EXPECT_EQ(std::strtod(end, &end), decoded.inj_ms) << "the very double the program computes";
        EXPECT_EQ(*end, '\0');
    }
    EXPECT_EQ(JournalLine(5, {800, 60, 25.6}), "5 800 60 25.6");
}

}  // namespace
