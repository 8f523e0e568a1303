/*
 * Recognises the two requests the simulated ECU answers and builds the frames for both directions
 * from the same constants. Engine values pass through EncodeValues, which rounds them to wire
 * steps, before ReadAnswer packs them; Values turns those steps back into the figures a receiver
 * would compute.
 */
#include "tools/ecu_sim/ecu_responder.h"

#include <cmath>

namespace ecusim {
namespace {

constexpr std::uint8_t kInitCommand = 0xBF;
constexpr std::uint8_t kReadCommand = 0xA8;
constexpr std::uint8_t kPositiveAnswer = 0x40;  // added to the command it answers

// The read request's payload: the command, a zero, then four 3-byte addresses.
const std::vector<std::uint8_t> kReadPayload = {
    kReadCommand, 0x00, 0x00, 0x00, 0x0E, 0x00, 0x00, 0x0F, 0x00, 0x00, 0x10, 0x00, 0x00, 0x20,
};

constexpr double kRpmStep = 0.25;
// A pulse of 2.3 ms is 8.98 steps, sent as 9 and read back as 2.304 ms.
constexpr double kInjStep = 0.256;

// round(value / step), clamped to 0..max.
unsigned Quantise(double value, double step, unsigned max) {
    if (!(value > 0)) return 0;  // also NaN
    const double steps = std::round(value / step);
    // Compared while still a double, since converting one too large for unsigned is undefined; 300
    // km/h is sent as 255.
    return steps >= max ? max : static_cast<unsigned>(steps);
}

Frame Answer(std::vector<std::uint8_t> payload) { return Frame{kTesterNode, kEcuNode, std::move(payload)}; }

}  // namespace

RequestKind ClassifyRequest(const Frame& request) {
    if (request.destination != kEcuNode || request.source != kTesterNode) return RequestKind::kUnknown;
    if (request.payload == std::vector<std::uint8_t>{kInitCommand}) return RequestKind::kInit;
    // The whole payload must match: one differing address byte makes the request unknown.
    if (request.payload == kReadPayload) return RequestKind::kRead;
    return RequestKind::kUnknown;
}

std::vector<std::uint8_t> InitRequestBytes() { return FrameBytes({kEcuNode, kTesterNode, {kInitCommand}}); }

std::vector<std::uint8_t> ReadRequestBytes() { return FrameBytes({kEcuNode, kTesterNode, kReadPayload}); }

EngineValues EncodedValues::Values() const {
    return {rpm_quarters * kRpmStep, static_cast<double>(speed_kmh), inj_steps * kInjStep};
}

EncodedValues EncodeValues(const EngineValues& values) {
    EncodedValues e;
    e.rpm_quarters = static_cast<std::uint16_t>(Quantise(values.rpm, kRpmStep, 0xFFFF));
    e.speed_kmh = static_cast<std::uint8_t>(Quantise(values.speed_kmh, 1, 0xFF));
    e.inj_steps = static_cast<std::uint8_t>(Quantise(values.inj_ms, kInjStep, 0xFF));
    return e;
}

Frame InitAnswer() { return Answer({0xC1, 0xEF, 0x8F}); }

Frame ReadAnswer(const EncodedValues& e) {
    // The engine speed goes high byte first: 800 rpm is 3200 quarters, 0x0C80, sent as 0x0C then
    // 0x80.
    return Answer({kReadCommand + kPositiveAnswer, static_cast<std::uint8_t>(e.rpm_quarters >> 8),
                   static_cast<std::uint8_t>(e.rpm_quarters & 0xFF), e.speed_kmh, e.inj_steps});
}

}  // namespace ecusim
