/*
 * Pins down the ECU packet code byte for byte: what sending writes, what receiving makes of good,
 * broken and noisy streams, and how a response turns into engine figures. Sending and receiving
 * run against a ScriptedChannel, which records writes and hands out the bytes fed to it, so a test
 * can also count what stays unread. The packet builders compute checksums on their own,
 * independently of PacketChecksum.
 */
#include "ecu/ecu_packet.h"

#include "tests/support/scripted_channel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using Bytes = std::vector<std::uint8_t>;

namespace {

// The complete read request, which also serves as its echo: four header bytes, 0x0E = 14 payload
// bytes and the checksum. The first 18 bytes add up to 0x283, of which the low byte 0x83 is sent.
Bytes ReadRequestWire() {
    return {0x80, 0x10, 0xF0, 0x0E, 0xA8, 0x00, 0x00, 0x00, 0x0E, 0x00,
            0x00, 0x0F, 0x00, 0x00, 0x10, 0x00, 0x00, 0x20, 0x83};
}

// The checksum is the low byte of the sum of header and payload: Packet(0xF0, 0x10, {1, 2, 3})
// sums to 0x189 and ends in 0x89. The length is a single byte, so a payload may hold at most 255
// bytes.
Bytes Packet(std::uint8_t dst, std::uint8_t src, const Bytes& payload) {
    Bytes p{0x80, dst, src, static_cast<std::uint8_t>(payload.size())};
    p.insert(p.end(), payload.begin(), payload.end());
    unsigned sum = 0;
    for (auto b : p) sum += b;
    p.push_back(static_cast<std::uint8_t>(sum));
    return p;
}

Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

}  // namespace

TEST(SendPacket, InitRequestGoesOutInTwoWrites) {
    ScriptedChannel ch;
    EcuPacket p;
    MakeInitRequest(p);
    ASSERT_TRUE(SendPacket(ch, p));
    ASSERT_EQ(ch.writes.size(), 2u);
    EXPECT_EQ(ch.writes[0], (Bytes{0x80, 0x10, 0xF0, 0x01, 0xBF}));
    EXPECT_EQ(ch.writes[1], (Bytes{0x40}));
    EXPECT_EQ(p.checksum, 0x40);
}

TEST(SendPacket, ReadRequestIsEighteenBytesThenChecksum) {
    ScriptedChannel ch;
    EcuPacket p;
    MakeReadRequest(p);
    ASSERT_TRUE(SendPacket(ch, p));
    Bytes wire = ReadRequestWire();
    ASSERT_EQ(ch.writes.size(), 2u);
    EXPECT_EQ(ch.writes[0], Bytes(wire.begin(), wire.end() - 1));
    EXPECT_EQ(ch.writes[1], (Bytes{0x83}));
}

TEST(SendPacket, ShortWritesFail) {
    // A short first write never sends the checksum; a lost checksum byte fails too.
    for (std::size_t index : {0u, 1u}) {
        ScriptedChannel ch;
        ch.short_write_index = index;
        ch.short_write_count = index == 0 ? 4 : 0;
        EcuPacket p;
        MakeInitRequest(p);
        EXPECT_FALSE(SendPacket(ch, p)) << "short write " << index;
        // The failed write is itself recorded, so one entry means the checksum was never attempted
        // and two that it was.
        EXPECT_EQ(ch.writes.size(), index + 1) << "short write " << index;
    }
}

// Byte streams and what one ReceivePacket makes of them.
struct ReceiveRow {
    const char* legend;
    Bytes stream;
    bool ok;
    std::uint8_t length;
    std::uint8_t checksum;
    std::size_t left_over;  // bytes still unread after the receive
    bool check_record = false;  // compare length and checksum even when the receive fails
};

class ReceivePacketRows : public ::testing::TestWithParam<ReceiveRow> {};

TEST_P(ReceivePacketRows, Row) {
    const ReceiveRow& row = GetParam();
    ScriptedChannel ch;
    ch.Feed(row.stream);
    EcuPacket p;
    EXPECT_EQ(ReceivePacket(ch, p), row.ok);
    if (row.ok || row.check_record) {
        EXPECT_EQ(p.length, row.length);
        EXPECT_EQ(p.checksum, row.checksum);
    }
    EXPECT_EQ(ch.input.size(), row.left_over);
}

// In the row with a marker inside garbage, the first 0x80 starts the packet, the second becomes
// the destination and 0x10 the length. So 16 payload bytes are expected, two arrive, and the
// receive fails with nothing left.
INSTANTIATE_TEST_SUITE_P(
    Streams, ReceivePacketRows,
    ::testing::Values(
        // The record is filled (length 0, checksum 0x70) but the sum is 0x80.
        ReceiveRow{"garbage before marker, bad sum", {0x12, 0x34, 0x80, 0xF0, 0x10, 0x00, 0x70}, false, 0, 0x70, 0,
                   true},
        ReceiveRow{"garbage before marker", {0x12, 0x34, 0x00, 0x80, 0xF0, 0x10, 0x00, 0x80}, true, 0, 0x80, 0},
        ReceiveRow{"marker inside garbage starts a packet", {0x55, 0x80, 0x80, 0xF0, 0x10, 0x00, 0x80}, false, 0, 0,
                   0},
        ReceiveRow{"silent line", {}, false, 0, 0, 0},
        ReceiveRow{"interrupted header", {0x80, 0xF0, 0x10}, false, 0, 0, 0},
        ReceiveRow{"interrupted payload", {0x80, 0xF0, 0x10, 0x03, 0x01, 0x02}, false, 0, 0, 0},
        ReceiveRow{"missing checksum", {0x80, 0xF0, 0x10, 0x01, 0x01}, false, 0, 0, 0},
        ReceiveRow{"bad checksum, next packet untouched",
                   Concat({{0x80, 0xF0, 0x10, 0x00, 0x71}, Packet(0xF0, 0x10, {0x01})}), false, 0, 0, 6},
        ReceiveRow{"one packet of two read", Concat({Packet(0xF0, 0x10, {1, 2, 3}), Packet(0xF0, 0x10, {})}),
                   true, 3, 0x89, 5},
        ReceiveRow{"full 255-byte payload", Packet(0xF0, 0x10, Bytes(255, 0x01)), true, 255,
                   static_cast<std::uint8_t>(0x80 + 0xF0 + 0x10 + 0xFF + 255), 0}),
    [](const auto& info) {
        std::string name = info.param.legend;
        // GoogleTest names take only letters, digits and underscores, so "silent line" becomes
        // "silent_line"; no two legends may map to the same name. The cast keeps isalnum defined
        // for negative chars.
        for (char& c : name) if (!isalnum(static_cast<unsigned char>(c))) c = '_';
        return name;
    });

TEST(ReceivePacket, AfterBadChecksumNextReceiveStartsAfterIt) {
    ScriptedChannel ch;
    ch.Feed(Concat({{0x80, 0xF0, 0x10, 0x00, 0x71}, Packet(0xF0, 0x10, {0x05})}));
    EcuPacket p;
    // The failed receive consumes the bad packet up to and including its checksum, so the retry
    // finds the next marker at once.
    EXPECT_FALSE(ReceivePacket(ch, p));
    ASSERT_TRUE(ReceivePacket(ch, p));
    EXPECT_EQ(p.length, 1);
    EXPECT_EQ(p.payload[0], 0x05);
}

TEST(ReceivePacket, MarkerSearchIsBounded) {
    ScriptedChannel ch;
    ch.Feed(Bytes(kMaxDiscardedBeforeMarker + 100, 0x55));
    ch.Feed(Packet(0xF0, 0x10, {}));
    EcuPacket p;
    EXPECT_FALSE(ReceivePacket(ch, p));
    // One read per discarded byte: the search gives up exactly at the bound and never reaches the
    // good packet.
    EXPECT_EQ(ch.reads, kMaxDiscardedBeforeMarker);

    // Just inside the bound the packet is still found.
    ScriptedChannel near;
    // The marker is then the last byte the search may read, so the bound counts the marker too.
    near.Feed(Bytes(kMaxDiscardedBeforeMarker - 1, 0x55));
    near.Feed(Packet(0xF0, 0x10, {}));
    EXPECT_TRUE(ReceivePacket(near, p));
}

// A leading packet from 0xF0 to 0x10 is taken as the echo and skipped, but only once: a second one
// is returned as the response. An answer that comes first is returned without waiting for an echo.
TEST(ReceiveResponse, EchoRules) {
    const Bytes answer = Packet(0xF0, 0x10, {0x00, 0x0C, 0x80, 0x3C, 0x64});
    const Bytes own = Packet(0x10, 0xF0, {0xAA});
    struct Row {
        const char* legend;
        Bytes stream;
        bool ok;
        std::uint8_t first_payload;
    } rows[] = {
        {"echo then answer", Concat({ReadRequestWire(), answer}), true, 0x00},
        {"two own packets: the second is the response", Concat({ReadRequestWire(), own}), true, 0xAA},
        {"answer first, echo later, answer returned at once", Concat({answer, ReadRequestWire()}), true, 0x00},
        {"echo then silence", ReadRequestWire(), false, 0},
    };
    for (const Row& row : rows) {
        ScriptedChannel ch;
        ch.Feed(row.stream);
        EcuPacket p;
        EXPECT_EQ(ReceiveResponse(ch, p), row.ok) << row.legend;
        if (row.ok) {
            EXPECT_EQ(p.payload[0], row.first_payload) << row.legend;
        }
    }
}

TEST(ReceiveResponse, AnswerFirstLeavesTheEchoUnread) {
    ScriptedChannel ch;
    ch.Feed(Concat({Packet(0xF0, 0x10, {1}), ReadRequestWire()}));
    EcuPacket p;
    ASSERT_TRUE(ReceiveResponse(ch, p));
    EXPECT_EQ(ch.input.size(), ReadRequestWire().size());
}

TEST(DecodeReadResponse, Vectors) {
    struct Row {
        std::uint8_t b[4];
        double rpm, speed, inj;
    } rows[] = {
        {{0x0C, 0x80, 0x3C, 0x64}, 800, 60, 25.6},
        {{0xFF, 0xFF, 0xFF, 0xFF}, 16383.75, 255, 65.28},
        {{0x00, 0x00, 0x00, 0x00}, 0, 0, 0},
    };
    for (const Row& row : rows) {
        EcuPacket p;
        // Decoding starts at payload[1], not payload[0]. In the first row 0x0C80 is 3200, a
        // quarter of which is 800 rpm; 0x3C is 60 km/h; 0x64 is 100, times 0.256 gives 25.6 ms.
        for (int i = 0; i < 4; ++i) p.payload[1 + i] = row.b[i];
        EngineReading r = DecodeReadResponse(p);
        EXPECT_EQ(r.rpm, row.rpm);
        EXPECT_EQ(r.speed_kmh, row.speed);
        EXPECT_EQ(r.inj_ms, row.b[3] * 0.256);
        EXPECT_DOUBLE_EQ(r.inj_ms, row.inj);
    }
}

TEST(DecodeReadResponse, ShortResponseDecodesStalePayload) {
    ScriptedChannel ch;
    ch.Feed(Packet(0xF0, 0x10, {0x00, 0x0C, 0x80, 0x3C, 0x64}));
    ch.Feed(Packet(0xF0, 0x10, {0x07}));  // length 1: bytes 1 to 4 stay from before
    EcuPacket p;
    ASSERT_TRUE(ReceivePacket(ch, p));
    ASSERT_TRUE(ReceivePacket(ch, p));
    EXPECT_EQ(p.length, 1);
    EngineReading r = DecodeReadResponse(p);
    EXPECT_EQ(r.rpm, 800);
    EXPECT_EQ(r.speed_kmh, 60);
    EXPECT_DOUBLE_EQ(r.inj_ms, 25.6);
}

TEST(PacketChecksum, ExcludesChecksumFieldAndStalePayload) {
    EcuPacket p;
    p.marker = 0x80;
    p.destination = 0xF0;
    p.source = 0x10;
    p.length = 3;
    p.payload[0] = 1;
    p.payload[1] = 2;
    p.payload[2] = 3;
    p.payload[3] = 0x77;  // beyond length
    p.checksum = 0x12;
    // The sum is 0x189, hence 0x89. Counting the stale 0x77 as well would give 0x00, counting the
    // checksum field 0x9B.
    EXPECT_EQ(PacketChecksum(p), 0x89);
}
