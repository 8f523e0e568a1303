// Receiving on a K-line: the adapter hands back every byte it sent (the echo) and
// the line may carry leading garbage or a packet cut short. A receiver therefore
// looks for the marker byte 0x80 one byte at a time, discarding what precedes it,
// then reads the header, `length` payload bytes and the checksum, each read
// bounded by the channel's time-out. There is no other resynchronisation: after a
// bad checksum the next receive searches from the byte after that packet. The
// search gives up after kMaxDiscardedBeforeMarker stray bytes, so a line that
// keeps talking nonsense ends in a failed receive instead of an endless search.
// A response is read with the echo rule: a first packet addressed from this
// system to the ECU is our own request coming back, and exactly one such packet
// is skipped.

#include "ecu/ecu_packet.h"

std::uint8_t PacketChecksum(const EcuPacket& packet) {
    unsigned sum = packet.marker + packet.destination + packet.source + packet.length;
    for (unsigned i = 0; i < packet.length; ++i) sum += packet.payload[i];
    return static_cast<std::uint8_t>(sum & 0xFF);
}

void MakeInitRequest(EcuPacket& packet) {
    packet.marker = kPacketMarker;
    packet.destination = kEcuAddress;
    packet.source = kTesterAddress;
    packet.length = 1;
    packet.payload[0] = kInitCommand;
}

void MakeReadRequest(EcuPacket& packet) {
    static constexpr std::uint8_t kPayload[14] = {
        kReadAddressesCommand, 0x00,
        0x00, 0x00, 0x0E,  // engine speed, high byte
        0x00, 0x00, 0x0F,  // engine speed, low byte
        0x00, 0x00, 0x10,  // vehicle speed
        0x00, 0x00, 0x20,  // injector pulse width
    };
    packet.marker = kPacketMarker;
    packet.destination = kEcuAddress;
    packet.source = kTesterAddress;
    packet.length = sizeof kPayload;
    for (std::size_t i = 0; i < sizeof kPayload; ++i) packet.payload[i] = kPayload[i];
}

bool SendPacket(ByteChannel& channel, EcuPacket& packet) {
    packet.checksum = PacketChecksum(packet);
    std::uint8_t wire[4 + 255];
    wire[0] = packet.marker;
    wire[1] = packet.destination;
    wire[2] = packet.source;
    wire[3] = packet.length;
    for (unsigned i = 0; i < packet.length; ++i) wire[4 + i] = packet.payload[i];
    const std::size_t body = 4u + packet.length;
    if (channel.Write(wire, body) < body) return false;
    return channel.Write(&packet.checksum, 1) == 1;
}

bool ReceivePacket(ByteChannel& channel, EcuPacket& packet) {
    packet.marker = 0;
    std::size_t discarded = 0;
    while (packet.marker != kPacketMarker) {
        if (channel.Read(&packet.marker, 1) != 1) return false;
        if (packet.marker != kPacketMarker && ++discarded >= kMaxDiscardedBeforeMarker) return false;
    }
    std::uint8_t header[3];
    const std::size_t got = channel.Read(header, 3);
    // The record keeps what arrived, also of a header cut short.
    if (got > 0) packet.destination = header[0];
    if (got > 1) packet.source = header[1];
    if (got > 2) packet.length = header[2];
    if (got < 3) return false;
    if (packet.length > 0 && channel.Read(packet.payload, packet.length) < packet.length) return false;
    if (channel.Read(&packet.checksum, 1) != 1) return false;
    return PacketChecksum(packet) == packet.checksum;
}

bool ReceiveResponse(ByteChannel& channel, EcuPacket& packet) {
    if (!ReceivePacket(channel, packet)) return false;
    if (packet.destination == kEcuAddress && packet.source == kTesterAddress) {
        return ReceivePacket(channel, packet);
    }
    return true;
}

EngineReading DecodeReadResponse(const EcuPacket& packet) {
    EngineReading r;
    r.rpm = (256.0 * packet.payload[1] + packet.payload[2]) * 0.25;
    r.speed_kmh = static_cast<double>(packet.payload[3]);
    r.inj_ms = packet.payload[4] * 0.256;
    return r;
}
