/*
 * Writes and reads frames with one checksum rule, ByteSum, over everything from the marker to the
 * end of the payload.
 */
#include "tools/ecu_sim/kline_frame.h"

#include <algorithm>

namespace ecusim {

// For 80 10 F0 01 BF the sum is 0x240, and the cast keeps 0x40.
std::uint8_t ByteSum(const std::uint8_t* bytes, std::size_t n) {
    unsigned sum = 0;
    for (std::size_t i = 0; i < n; ++i) sum += bytes[i];
    return static_cast<std::uint8_t>(sum);
}

std::vector<std::uint8_t> FrameBytes(const Frame& frame) {
    // Five bytes surround the payload: marker, two addresses, length and checksum.
    std::vector<std::uint8_t> bytes(5 + frame.payload.size());
    bytes[0] = kFrameMarker;
    bytes[1] = frame.destination;
    bytes[2] = frame.source;
    bytes[3] = static_cast<std::uint8_t>(frame.payload.size());
    std::copy(frame.payload.begin(), frame.payload.end(), bytes.begin() + 4);
    bytes.back() = ByteSum(bytes.data(), bytes.size() - 1);
    return bytes;
}

FrameRead ReadFrame(ByteSource& source, Frame& frame) {
    std::uint8_t byte = 0;
    for (std::size_t stray = 0;; ++stray) {
        // The limit is tested before the read, so no byte beyond it is taken from the source.
        if (stray >= kStrayBytesBeforeGivingUp || source.Read(&byte, 1) != 1) return FrameRead::kNoMarker;
        if (byte == kFrameMarker) break;
    }
    std::uint8_t header[4] = {kFrameMarker};
    if (source.Read(header + 1, 3) != 3) return FrameRead::kCutShort;
    frame.destination = header[1];
    frame.source = header[2];
    // From here the frame is already changed, so its contents count only when the result is kGood.
    frame.payload.assign(header[3], 0);
    if (header[3] > 0 && source.Read(frame.payload.data(), header[3]) != header[3]) return FrameRead::kCutShort;
    std::uint8_t checksum = 0;
    if (source.Read(&checksum, 1) != 1) return FrameRead::kCutShort;
    // Adding two one-byte sums and cutting again gives the same low 8 bits as one sum over all the
    // bytes.
    const auto sum = static_cast<std::uint8_t>(ByteSum(header, 4) + ByteSum(frame.payload.data(), header[3]));
    return sum == checksum ? FrameRead::kGood : FrameRead::kBadChecksum;
}

}  // namespace ecusim
