#pragma once
// What the simulated ECU makes of a request and the frames it answers with.
// It answers the init request and the read request for addresses 0x0E, 0x0F,
// 0x10, 0x20, both addressed from the tester (0xF0) to the ECU (0x10); anything
// else gets no answer. Answers go from the ECU (source 0x10) to the tester
// (destination 0xF0), never with the requests' address pair, which a receiver
// would take for its own echo.

#include "tools/ecu_sim/engine_values.h"
#include "tools/ecu_sim/kline_frame.h"

#include <cstdint>
#include <vector>

namespace ecusim {

enum class RequestKind { kInit, kRead, kUnknown };

RequestKind ClassifyRequest(const Frame& request);

// The two requests the ECU knows, as a tester puts them on the line:
// 80 10 F0 01 BF 40 and 80 10 F0 0E A8 00 00 00 0E 00 00 0F 00 00 10 00 00 20 83.
std::vector<std::uint8_t> InitRequestBytes();
std::vector<std::uint8_t> ReadRequestBytes();

// The values as the answer's bytes carry them: engine speed in quarters of a
// rev/min, vehicle speed in whole km/h, injector pulse width in 0.256 ms steps.
struct EncodedValues {
    std::uint16_t rpm_quarters = 0;
    std::uint8_t speed_kmh = 0;
    std::uint8_t inj_steps = 0;

    // What those counts stand for: the counts times their steps.
    EngineValues Values() const;
};

// Each value rounded to the nearest step and clamped to what its bytes can carry.
EncodedValues EncodeValues(const EngineValues& values);

// 80 F0 10 03 C1 EF 8F C2: a positive answer to the init command.
Frame InitAnswer();
// 80 F0 10 05 E8 rpm_hi rpm_lo speed inj + checksum.
Frame ReadAnswer(const EncodedValues& encoded);

}  // namespace ecusim
