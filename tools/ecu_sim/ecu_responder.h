#pragma once
// What the simulated ECU makes of a request and the packets it answers with.
// It answers the init request and the read request for addresses 0x0E, 0x0F,
// 0x10, 0x20, both addressed from the tester (0xF0) to the ECU (0x10); anything
// else gets no answer. Answers go from the ECU (source 0x10) to the tester
// (destination 0xF0), never with the requests' address pair, which a receiver
// would take for its own echo.

#include "ecu/ecu_packet.h"

#include <cstdint>
#include <vector>

namespace ecusim {

enum class RequestKind { kInit, kRead, kUnknown };

RequestKind ClassifyRequest(const EcuPacket& request);

// 80 F0 10 03 C1 EF 8F C2: a positive answer to the init command.
EcuPacket MakeInitAnswer();
// 80 F0 10 05 E8 rpm_hi rpm_lo speed inj + checksum: the values encoded as the
// program decodes them (rpm in quarters, km/h whole, injector time in 0.256 ms
// steps), rounded to the nearest step and clamped to what the bytes can carry.
EcuPacket MakeReadAnswer(const EngineReading& values);

// The packet as it goes on the wire, with its checksum field as the last byte.
std::vector<std::uint8_t> WireBytes(const EcuPacket& packet);

}  // namespace ecusim
