#include "tools/ecu_sim/ecu_responder.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace ecusim {
namespace {

// round(value / step), clamped to 0..max.
unsigned Quantise(double value, double step, unsigned max) {
    if (!(value > 0)) return 0;  // also NaN
    const double steps = std::round(value / step);
    return steps >= max ? max : static_cast<unsigned>(steps);
}

EcuPacket AnswerHeader(std::uint8_t length) {
    EcuPacket p;
    p.marker = kPacketMarker;
    p.destination = kTesterAddress;
    p.source = kEcuAddress;
    p.length = length;
    return p;
}

}  // namespace

RequestKind ClassifyRequest(const EcuPacket& request) {
    if (request.destination != kEcuAddress || request.source != kTesterAddress) return RequestKind::kUnknown;
    if (request.length == 1 && request.payload[0] == kInitCommand) return RequestKind::kInit;
    EcuPacket read;
    MakeReadRequest(read);
    if (request.length == read.length && std::memcmp(request.payload, read.payload, read.length) == 0) {
        return RequestKind::kRead;
    }
    return RequestKind::kUnknown;
}

EcuPacket MakeInitAnswer() {
    EcuPacket p = AnswerHeader(3);
    p.payload[0] = 0xC1;
    p.payload[1] = 0xEF;
    p.payload[2] = 0x8F;
    p.checksum = PacketChecksum(p);
    return p;
}

EcuPacket MakeReadAnswer(const EngineReading& values) {
    EcuPacket p = AnswerHeader(5);
    const unsigned rpm = Quantise(values.rpm, 0.25, 0xFFFF);
    p.payload[0] = kReadAddressesCommand | 0x40;  // positive answer to 0xA8
    p.payload[1] = static_cast<std::uint8_t>(rpm >> 8);
    p.payload[2] = static_cast<std::uint8_t>(rpm & 0xFF);
    p.payload[3] = static_cast<std::uint8_t>(Quantise(values.speed_kmh, 1, 0xFF));
    p.payload[4] = static_cast<std::uint8_t>(Quantise(values.inj_ms, 0.256, 0xFF));
    p.checksum = PacketChecksum(p);
    return p;
}

std::vector<std::uint8_t> WireBytes(const EcuPacket& packet) {
    std::vector<std::uint8_t> bytes(5u + packet.length);
    bytes[0] = packet.marker;
    bytes[1] = packet.destination;
    bytes[2] = packet.source;
    bytes[3] = packet.length;
    std::copy(packet.payload, packet.payload + packet.length, bytes.begin() + 4);
    bytes.back() = packet.checksum;
    return bytes;
}

}  // namespace ecusim
