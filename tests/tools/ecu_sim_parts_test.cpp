// The simulator's pure parts: how it reads frames, what it answers, how it
// encodes values, its driving profiles and sample files, its fault syntax and what
// faults do to an answer, and its journal lines. The simulator codes packets on
// its own; where its end meets the program's, both are run against each other.

#include "ecu/ecu_packet.h"
#include "tests/support/scripted_channel.h"
#include "tools/ecu_sim/driving_profile.h"
#include "tools/ecu_sim/ecu_responder.h"
#include "tools/ecu_sim/faults.h"
#include "tools/ecu_sim/journal.h"
#include "tools/ecu_sim/kline_frame.h"
#include "tools/ecu_sim/sample_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <deque>

namespace {

using namespace ecusim;
using Bytes = std::vector<std::uint8_t>;

// Puts bytes on the input side of the program's channel, so that its own receive functions can
// read what the simulator framed. PlayedBytes does the same for the simulator's ReadFrame.
ScriptedChannel Stream(const Bytes& bytes) {
    ScriptedChannel channel;
    channel.Feed(bytes);
    return channel;
}

// A byte source that plays bytes and then runs dry, as a line falls silent.
struct PlayedBytes : ByteSource {
    explicit PlayedBytes(const Bytes& bytes) : left(bytes.begin(), bytes.end()) {}
    std::size_t Read(std::uint8_t* buffer, std::size_t n) override {
        // A read gives fewer than n bytes when the supply runs short, and 0 once it is empty,
        // without waiting. ReadFrame has to take that 0 as the line gone silent.
        std::size_t got = 0;
        for (; got < n && !left.empty(); ++got) {
            buffer[got] = left.front();
            left.pop_front();
        }
        return got;
    }
    // What nobody has read yet. The frame tests compare its size to see exactly how many bytes a
    // read took.
    std::deque<std::uint8_t> left;
};

// What the program's SendPacket puts on the line for a request it made.
Bytes ProgramSends(void (*make)(EcuPacket&)) {
    EcuPacket packet;
    make(packet);
    ScriptedChannel line;
    EXPECT_TRUE(SendPacket(line, packet));
    Bytes bytes;
    // Joins the writes in order, so the result is the same whether SendPacket writes a packet in
    // one piece or in several.
    for (const auto& w : line.writes) bytes.insert(bytes.end(), w.begin(), w.end());
    return bytes;
}

Frame Parsed(const Bytes& bytes) {
    PlayedBytes source(bytes);
    Frame frame;
    // A failed expectation does not stop the function: the caller still gets the frame, however
    // far it was filled, and the test is marked as failed.
    EXPECT_EQ(ReadFrame(source, frame), FrameRead::kGood);
    return frame;
}

TEST(EcuSimFrames, ReadLikeAReceiverOnTheLine) {
    // The last byte is the sum of the others modulo 256: 0x80 + 0x10 + 0xF0 + 0x01 + 0xBF = 0x240,
    // which leaves 0x40. The wrong-checksum row below ends in 0x41 instead.
    const Bytes init = {0x80, 0x10, 0xF0, 0x01, 0xBF, 0x40};
    // In the row with a marker inside garbage, the first 0x80 is taken as the marker, so the real
    // one becomes the destination, 0xF0 the source and 0x10 the length. Sixteen payload bytes are
    // then due, only two follow, and the read ends cut short instead of going back to look for the
    // second marker.
    struct Case {
        const char* legend;
        Bytes stream;
        FrameRead result;
        Bytes payload;   // of a frame read whole
        std::size_t left;  // bytes the read leaves on the line
    } cases[] = {
        {"a frame alone", init, FrameRead::kGood, {0xBF}, 0},
        {"garbage before the marker", {0x12, 0x34, 0x00, 0x80, 0xF0, 0x10, 0x00, 0x80}, FrameRead::kGood, {}, 0},
        {"a marker inside garbage starts a frame", {0x55, 0x80, 0x80, 0xF0, 0x10, 0x00, 0x80}, FrameRead::kCutShort, {}, 0},
        {"the next frame stays on the line", {0x80, 0xF0, 0x10, 0x00, 0x80, 0x80}, FrameRead::kGood, {}, 1},
        {"wrong checksum: the frame is used up", {0x80, 0x10, 0xF0, 0x01, 0xBF, 0x41, 0x80}, FrameRead::kBadChecksum, {}, 1},
        {"interrupted in the header", {0x80, 0x10}, FrameRead::kCutShort, {}, 0},
        {"interrupted in the payload", {0x80, 0x10, 0xF0, 0x05, 0x01}, FrameRead::kCutShort, {}, 0},
        {"checksum missing", {0x80, 0x10, 0xF0, 0x01, 0xBF}, FrameRead::kCutShort, {}, 0},
        {"nothing at all", {}, FrameRead::kNoMarker, {}, 0},
        {"only garbage", {0x01, 0x02, 0x03}, FrameRead::kNoMarker, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.legend);
        PlayedBytes source(c.stream);
        Frame frame;
        EXPECT_EQ(ReadFrame(source, frame), c.result);
        EXPECT_EQ(source.left.size(), c.left);
        // The payload counts only for a good frame. The empty payloads in the other rows are
        // fillers and say nothing about what ReadFrame leaves in the frame.
        if (c.result == FrameRead::kGood) {
            EXPECT_EQ(frame.payload, c.payload);
        }
    }
}

TEST(EcuSimFrames, GiveUpOnTheMarkerWhereAReceiverDoes) {
    EXPECT_EQ(kStrayBytesBeforeGivingUp, kMaxDiscardedBeforeMarker) << "the program's receiver gives up there";
    const Bytes answer = FrameBytes(InitAnswer());
    // The two counts on either side of the limit: with one stray byte fewer the answer is still
    // found, with exactly the limit it is not.
    for (const std::size_t stray : {kStrayBytesBeforeGivingUp - 1, kStrayBytesBeforeGivingUp}) {
        SCOPED_TRACE(stray);
        // Parentheses are needed here: they make `stray` copies of 0x55, where braces would ask
        // for a list of two elements. The filler must differ from 0x80, or it would start a frame
        // itself.
        Bytes stream(stray, 0x55);
        stream.insert(stream.end(), answer.begin(), answer.end());
        PlayedBytes source(stream);
        Frame frame;
        EXPECT_EQ(ReadFrame(source, frame) == FrameRead::kGood, stray < kStrayBytesBeforeGivingUp);
    }
}

TEST(EcuSimResponder, KnowsOnlyTheTwoRequestsToTheEcu) {
    const Frame init = Parsed(InitRequestBytes());
    const Frame read = Parsed(ReadRequestBytes());
    Frame other_address = read;
    // Index 13 is the last of the 14 payload bytes, 0x20 in the good request. This and the changes
    // below are made after parsing, so the checksum test is already behind them and only
    // ClassifyRequest can turn the frames down.
    other_address.payload[13] = 0x21;
    Frame to_other_ecu = init;
    to_other_ecu.destination = 0x11;
    Frame from_ecu = init;
    // The addresses now run the way an answer's do, from 0x10 to 0xF0, with the payload of a good
    // init request.
    std::swap(from_ecu.destination, from_ecu.source);
    Frame init_with_extra = init;
    init_with_extra.payload.push_back(0x00);
    struct Case {
        const char* legend;
        Frame request;
        RequestKind kind;
    } cases[] = {
        {"init request", init, RequestKind::kInit},
        {"read request", read, RequestKind::kRead},
        {"the program's init request", Parsed(ProgramSends(MakeInitRequest)), RequestKind::kInit},
        {"the program's read request", Parsed(ProgramSends(MakeReadRequest)), RequestKind::kRead},
        {"read request for another address", other_address, RequestKind::kUnknown},
        {"init request to another ECU", to_other_ecu, RequestKind::kUnknown},
        {"a frame from the ECU's side", from_ecu, RequestKind::kUnknown},
        {"init command with a data byte", init_with_extra, RequestKind::kUnknown},
    };
    for (const Case& c : cases) EXPECT_EQ(ClassifyRequest(c.request), c.kind) << c.legend;
    // The bytes are spelled out because the rows above only show that both ends agree with each
    // other. Here the read request's length 0x0E covers 14 payload bytes, and its sum 0x283 gives
    // the checksum 0x83.
    EXPECT_EQ(InitRequestBytes(), (Bytes{0x80, 0x10, 0xF0, 0x01, 0xBF, 0x40}));
    EXPECT_EQ(ReadRequestBytes(), (Bytes{0x80, 0x10, 0xF0, 0x0E, 0xA8, 0x00, 0x00, 0x00, 0x0E, 0x00, 0x00, 0x0F,
                                         0x00, 0x00, 0x10, 0x00, 0x00, 0x20, 0x83}));
}

TEST(EcuSimResponder, AnswersAreWellFormedAndNeverLookLikeAnEcho) {
    for (const Frame& answer : {InitAnswer(), ReadAnswer(EncodeValues({800, 60, 25.6}))}) {
        // No echo precedes the answer in this stream, so ReceiveResponse must not skip the first
        // packet as if it were one.
        ScriptedChannel channel = Stream(FrameBytes(answer));
        EcuPacket got;
        ASSERT_TRUE(ReceiveResponse(channel, got)) << "the program takes it at once";
        EXPECT_EQ(got.destination, kTesterAddress);
        EXPECT_EQ(got.source, kEcuAddress);
        // An empty input shows that the packet's length and checksum account for the whole answer,
        // with no byte over.
        EXPECT_TRUE(channel.input.empty());
    }
    EXPECT_EQ(FrameBytes(InitAnswer()), (Bytes{0x80, 0xF0, 0x10, 0x03, 0xC1, 0xEF, 0x8F, 0xC2}));
}

TEST(EcuSimResponder, EncodesValuesToTheNearestStepWithinWhatTheBytesHold) {
    // The first row in numbers: 800 rpm in quarters is 3200 = 0x0C80, high byte first; 60 km/h is
    // 0x3C; 25.6 ms / 0.256 is 100 = 0x64. In the second, 800.2 * 4 = 3200.8 goes to 3201 =
    // 0x0C81, and 2.4 / 0.256 = 9.375 goes to 9, which stands for 2.304 ms. At the top, 0xFFFF
    // quarters are 16383.75 rpm and 255 steps are 65.28 ms.
    struct Case {
        const char* legend;
        EngineValues values;
        Bytes wire;  // the whole answer
        EngineValues sent;
    } cases[] = {
        {"the worked example", {800, 60, 25.6}, {0x80, 0xF0, 0x10, 0x05, 0xE8, 0x0C, 0x80, 0x3C, 0x64, 0x99},
         {800, 60, 25.6}},
        {"rounded to quarters, whole km/h and 0.256 ms", {800.2, 59.6, 2.4},
         {0x80, 0xF0, 0x10, 0x05, 0xE8, 0x0C, 0x81, 0x3C, 0x09, 0x3F}, {800.25, 60, 9 * 0.256}},
        {"the largest values", {16383.75, 255, 65.28}, {0x80, 0xF0, 0x10, 0x05, 0xE8, 0xFF, 0xFF, 0xFF, 0xFF, 0x69},
         {16383.75, 255, 65.28}},
        {"beyond the bytes: clamped", {30000, 300, 100}, {0x80, 0xF0, 0x10, 0x05, 0xE8, 0xFF, 0xFF, 0xFF, 0xFF, 0x69},
         {16383.75, 255, 65.28}},
        {"below zero: clamped", {-5, -1, -0.5}, {0x80, 0xF0, 0x10, 0x05, 0xE8, 0, 0, 0, 0, 0x6D}, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.legend);
        const EncodedValues encoded = EncodeValues(c.values);
        EXPECT_EQ(FrameBytes(ReadAnswer(encoded)), c.wire);
        // Values() gives what the bytes stand for after rounding and clamping, not what was passed
        // to EncodeValues. The journal has to hold these, since a client can decode nothing finer.
        const EngineValues sent = encoded.Values();
        EXPECT_DOUBLE_EQ(sent.rpm, c.sent.rpm);
        EXPECT_DOUBLE_EQ(sent.speed_kmh, c.sent.speed_kmh);
        EXPECT_DOUBLE_EQ(sent.inj_ms, c.sent.inj_ms);
    }
}

// The journal's values are what the sender counted into the bytes; a program that
// decodes those bytes rightly gets the very same doubles, over every count.
TEST(EcuSimResponder, TheProgramDecodesExactlyTheValuesTheSenderJournals) {
    // A step of 251 is not a divisor of 256, so the low byte of the count keeps changing along
    // with the high one; the counts run 0, 251, 502 and so on up to 65511.
    for (unsigned rpm = 0; rpm <= 0xFFFF; rpm += 251) {
        for (unsigned step = 0; step <= 0xFF; step += 17) {
            // Speed falls while injection rises, and 255 - step never equals step, so a decoder
            // that swapped the two bytes would fail at each step.
            const EncodedValues encoded{static_cast<std::uint16_t>(rpm), static_cast<std::uint8_t>(255 - step),
                                        static_cast<std::uint8_t>(step)};
            ScriptedChannel channel = Stream(FrameBytes(ReadAnswer(encoded)));
            EcuPacket got;
            ASSERT_TRUE(ReceivePacket(channel, got));
            const EngineReading decoded = DecodeReadResponse(got);
            const EngineValues sent = encoded.Values();
            // Compared exactly, not with EXPECT_DOUBLE_EQ: tests that hold decoded readings
            // against journal lines use plain equality, and a difference in the last bit would
            // break them. On failure the raw count is printed, not the rpm.
            ASSERT_EQ(decoded.rpm, sent.rpm) << rpm;
            ASSERT_EQ(decoded.speed_kmh, sent.speed_kmh) << step;
            ASSERT_EQ(decoded.inj_ms, sent.inj_ms) << step;
        }
    }
}

// Seconds of one town cycle sampled every 100 ms.
std::vector<EngineValues> TownCycle() {
    std::vector<EngineValues> out;
    // Covers 0 to 49.9 s. Dividing the index keeps the times from drifting, as adding 0.1 over and
    // over would.
    for (int i = 0; i < 500; ++i) out.push_back(ProfileSample(DrivingProfile::kTown, i / 10.0));
    return out;
}

TEST(EcuSimProfiles, TownStopsCruisesAndCrawls) {
    const auto cycle = TownCycle();
    // These counts are in samples of 0.1 s: more than 50 means over 5 s in traffic, more than 150
    // over 15 s at cruising speed.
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
    // The inner assignment extends the run at a standstill and resets it to 0 when the car moves:
    // speeds 0, 0, 5, 0 give runs 1, 2, 0, 1 and a longest of 2. Only an exact 0 counts as
    // standing. A stop that spans the end of the cycle would count as two.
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
    // Two minutes in steps of 0.1 s, so each bound is checked along the whole stretch and not just
    // at the start.
    for (int i = 0; i < 1200; ++i) {
        const double t = i / 10.0;
        const EngineValues idle = ProfileSample(DrivingProfile::kIdle, t);
        EXPECT_NEAR(idle.rpm, 800, 50) << t;
        EXPECT_EQ(idle.speed_kmh, 0) << t;
        EXPECT_GT(idle.inj_ms, 0) << t;
        const EngineValues fast = ProfileSample(DrivingProfile::kMotorway, t);
        EXPECT_GE(fast.speed_kmh, 110) << t;
        EXPECT_LE(fast.speed_kmh, 130) << t;
        EXPECT_NEAR(fast.rpm, 3000, 300) << t;
    }
    EXPECT_EQ(DrivingProfileByName("motorway"), DrivingProfile::kMotorway);
    // Names are matched by case, and one that is not known gives an empty optional instead of a
    // default profile.
    EXPECT_FALSE(DrivingProfileByName("Town").has_value());
}

TEST(EcuSimSamples, InterpolatedBetweenHeldOutsideAndStepped) {
    std::vector<TimedSample> samples;
    std::string error;
    // The text also holds what a hand-made file may contain: a comment, a blank line and a line
    // ending in \r\n, none of which may upset the parser.
    ASSERT_TRUE(ParseSamples("# t_ms rpm speed inj\n"
                             "1000 800 0 2\n"
                             "\n"
                             "3000 2800 50 4\n"
                             "3000 3000 100 6\r\n"
                             "4000 3000 100 6\n",
                             "trace", samples, error))
        << error;
    // Half way from 1000 to 3000 ms the rpm is 800 + (2800 - 800) / 2 = 1800, with speed 25 and
    // injection 3. The first line at 3000 is the one interpolated towards, the second is the value
    // from 3000 on, and so a file can describe a jump.
    struct Case {
        const char* legend;
        double t_ms;
        EngineValues expected;
    } cases[] = {
        {"before the first sample: held", 0, {800, 0, 2}},
        {"on the first sample", 1000, {800, 0, 2}},
        {"half way: interpolated", 2000, {1800, 25, 3}},
        {"two lines at one time: a step to the later", 3000, {3000, 100, 6}},
        {"after the last sample: held", 9000, {3000, 100, 6}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.legend);
        const EngineValues r = SampleAt(samples, c.t_ms);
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
        // rfind with position 0 can match only at the start, so this asks whether the error begins
        // with the message. The rest of the wording is left open, but the name and line number
        // must come first.
        EXPECT_EQ(error.rfind(c.message, 0), 0u) << error;
    }
}

TEST(EcuSimFaults, CommandsAndTimedSpecs) {
    // A command separates its argument by a space, a timed spec puts the time before the argument:
    // "unplug:3000:1000" strikes at 3000 ms and lasts 1000. In rows with ok false, kind, arg and
    // at_ms are fillers that are not compared.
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
        {"wake", "wake", false, true, FaultKind::kWake, 0, 0},
        {"wake with an argument", "wake 5", false, false, FaultKind::kQuit, 0, 0},
        {"unknown command", "explode 1", false, false, FaultKind::kQuit, 0, 0},
        {"negative count", "drop -1", false, false, FaultKind::kQuit, 0, 0},
        {"trailing words", "garbage 4 5", false, false, FaultKind::kQuit, 0, 0},
        {"timed with argument", "unplug:3000:1000", true, true, FaultKind::kUnplug, 1000, 3000},
        {"timed, default argument", "garbage:250", true, true, FaultKind::kGarbage, 16, 250},
        {"timed wake", "wake:1500", true, true, FaultKind::kWake, 0, 1500},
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
            // Both parsers end in the same optional command, so the checks below serve either
            // syntax.
            const auto f = ParseTimedFault(c.text, error);
            if (f) {
                command = f->command;
                at_ms = f->at_ms;
            }
        } else {
            command = ParseFaultCommand(c.text, error);
        }
        // Must be an ASSERT: the lines below dereference the command, which an empty optional does
        // not allow.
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
    const Frame answer = ReadAnswer(EncodeValues({2000, 50, 3}));
    // The two garbage rows lie on either side of the receivers' limit: 300 stray bytes are
    // skipped, while kMaxDiscardedBeforeMarker of them already make the receiver give up.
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
        // A new object for each row, so that a fault left over from one cannot spoil the next.
        AnswerFaults faults(7);
        faults.Apply(c.fault, SimClock::now());
        const AnswerFaults::Shaped shaped = faults.Shape(answer);
        EXPECT_EQ(shaped.decodable, c.decodable);
        // The same bytes go through both receivers, and each must agree with the decodable mark,
        // since a mark that differed from what a client hears would make the simulator's record
        // untrue.
        ScriptedChannel channel = Stream(shaped.bytes);
        EcuPacket got;
        EXPECT_EQ(ReceivePacket(channel, got), c.decodable) << "the program's receive";
        PlayedBytes source(shaped.bytes);
        Frame frame;
        EXPECT_EQ(ReadFrame(source, frame) == FrameRead::kGood, c.decodable) << "the simulator's own reading";
        if (c.decodable) {
            EXPECT_EQ(frame.payload, answer.payload);
            // std::equal is given only the start of got.payload, so it compares as many bytes as
            // the answer carries, five here.
            EXPECT_TRUE(std::equal(answer.payload.begin(), answer.payload.end(), got.payload));
        }
        // The fault is used up: the next answer goes out intact.
        const AnswerFaults::Shaped next = faults.Shape(answer);
        EXPECT_TRUE(next.decodable);
        EXPECT_EQ(next.bytes, FrameBytes(answer));
    }
}

TEST(EcuSimFaults, SilenceLastsItsTimeOrUntilWake) {
    AnswerFaults faults(1);
    // Time is passed in, not read by the object, so the test can look an hour ahead without
    // waiting.
    const auto t0 = SimClock::now();
    EXPECT_FALSE(faults.Silent(t0));
    faults.Apply({FaultKind::kSilence, 500}, t0);
    EXPECT_TRUE(faults.Silent(t0 + std::chrono::milliseconds(499)));
    // The end is exclusive: at exactly 500 ms the ECU talks again.
    EXPECT_FALSE(faults.Silent(t0 + std::chrono::milliseconds(500)));

    // 86,400,000 ms is a whole day, far past the hour looked at, so at t0 only the wake can have
    // ended the silence.
    faults.Apply({FaultKind::kSilence, 86'400'000}, t0);
    EXPECT_TRUE(faults.Silent(t0 + std::chrono::hours(1)));
    faults.Apply({FaultKind::kWake, 0}, t0);
    EXPECT_FALSE(faults.Silent(t0));
    faults.Apply({FaultKind::kWake, 0}, t0);
    EXPECT_FALSE(faults.Silent(t0)) << "waking an ECU that talks changes nothing";
}

TEST(EcuSimJournal, LinesReadBackAsTheDoublesSent) {
    for (std::uint8_t inj : {0, 9, 100, 255}) {
        // Going through EncodeValues and back gives the value a step count stands for. Rounding to
        // the nearest step absorbs any error in inj * 0.256, so count 9 comes back as 9.
        const EngineValues sent = EncodeValues({812.25, 37, inj * 0.256}).Values();
        const std::string line = JournalLine(1234, sent);
        SCOPED_TRACE(line);
        char* end = nullptr;
        EXPECT_EQ(std::strtoll(line.c_str(), &end, 10), 1234);
        // Each call starts where the last one stopped, and strtod skips the space in front of the
        // number.
        EXPECT_EQ(std::strtod(end, &end), 812.25);
        EXPECT_EQ(std::strtod(end, &end), 37.0);
        EXPECT_EQ(std::strtod(end, &end), sent.inj_ms) << "the very double sent";
        // Nothing may follow the fourth number, not even a newline: whoever writes the line to a
        // file has to add it.
        EXPECT_EQ(*end, '\0');
    }
    // Pins the short form: 25.6 is written as such, not with a tail of digits, though it must
    // still read back as the same double.
    EXPECT_EQ(JournalLine(5, {800, 60, 25.6}), "5 800 60 25.6");
}

}  // namespace
