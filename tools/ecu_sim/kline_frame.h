#pragma once
// The simulator's own reading and writing of K-line frames:
//
//     0x80  destination  source  length  payload[length]  checksum
//
// where the checksum is the low 8 bits of the sum of every byte before it. The
// simulator is the ground truth the program is tested against, so it frames,
// sums and reads packets with this code of its own and never with the program's:
// a fault in the program's packet code then shows up as a disagreement instead
// of being made on both ends of the line.
//
// Reading follows the K-line's habits: bytes before the marker are dropped one by
// one (up to kStrayBytesBeforeGivingUp of them), then the header, the payload and
// the checksum are read, each read bounded by the source's own time-out.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ecusim {

inline constexpr std::uint8_t kFrameMarker = 0x80;
inline constexpr std::uint8_t kEcuNode = 0x10;
inline constexpr std::uint8_t kTesterNode = 0xF0;

// A receiver stops looking for the marker after this many other bytes; an answer
// behind that much garbage is lost to it.
inline constexpr std::size_t kStrayBytesBeforeGivingUp = 1024;

// One frame without its marker, length and checksum, which follow from the rest.
struct Frame {
    std::uint8_t destination = 0;
    std::uint8_t source = 0;
    std::vector<std::uint8_t> payload;  // at most 255 bytes
};

// The low 8 bits of the sum of the bytes.
std::uint8_t ByteSum(const std::uint8_t* bytes, std::size_t n);

// The frame as it goes on the line, checksum last.
std::vector<std::uint8_t> FrameBytes(const Frame& frame);

// Where frames are read from. Read returns how many of the n bytes arrived
// before the source's time-out (a short count ends the frame).
class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual std::size_t Read(std::uint8_t* buffer, std::size_t n) = 0;
};

enum class FrameRead {
    kGood,         // a whole frame with a right checksum
    kBadChecksum,  // a whole frame whose checksum is wrong
    kCutShort,     // the bytes stopped before the frame was whole
    kNoMarker,     // the bytes stopped, or ran past the stray limit, before a marker
};

// Reads one frame: single bytes until the marker, then 3 header bytes, the
// payload and the checksum byte, the same reads a receiver on the line makes.
FrameRead ReadFrame(ByteSource& source, Frame& frame);

}  // namespace ecusim
