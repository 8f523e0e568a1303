#pragma once
// Subsystem: the ECU packet.
// The ECU's request/response packet: its in-memory record, the byte stream it
// travels on, the two requests this system sends, and the decoding of the read
// response. Everything here is a pure function of a record and a ByteChannel.

#include <cstddef>
#include <cstdint>

// One packet as it stands on the wire: header, payload, checksum.
// The payload area is always 255 bytes; only the first `length` belong to the
// packet, the rest keep what an earlier packet left there.
struct EcuPacket {
    std::uint8_t marker = 0;
    std::uint8_t destination = 0;
    std::uint8_t source = 0;
    std::uint8_t length = 0;
    std::uint8_t payload[255] = {};
    std::uint8_t checksum = 0;
};

inline constexpr std::uint8_t kPacketMarker = 0x80;
inline constexpr std::uint8_t kEcuAddress = 0x10;
inline constexpr std::uint8_t kTesterAddress = 0xF0;
inline constexpr std::uint8_t kInitCommand = 0xBF;
inline constexpr std::uint8_t kReadAddressesCommand = 0xA8;

// Bytes other than the marker that ReceivePacket discards before it gives up.
// At 4800 baud (480 bytes/s) a healthy line delivers one exchange of about 30
// bytes; 1024 stray bytes are about two seconds of a line that talks nonsense.
inline constexpr std::size_t kMaxDiscardedBeforeMarker = 1024;

// The byte stream packets are sent and received on. Each call is bounded by the
// channel's own time-out; the result is judged by the count alone.
class ByteChannel {
public:
    virtual ~ByteChannel() = default;
    // Reads up to n bytes; returns how many arrived (0..n) before the time-out.
    virtual std::size_t Read(std::uint8_t* buffer, std::size_t n) = 0;
    // Writes n bytes; returns how many were written.
    virtual std::size_t Write(const std::uint8_t* buffer, std::size_t n) = 0;
    // Waits until everything written has gone out (the init handshake begins so).
    // A channel with nothing in flight has nothing to do.
    virtual void Flush() {}
};

struct EngineReading {
    double rpm = 0;
    double speed_kmh = 0;
    double inj_ms = 0;
};

// 8-bit sum of the header and the first `length` payload bytes.
std::uint8_t PacketChecksum(const EcuPacket& packet);
// Header and payload of the init request (80 10 F0 01 BF); the checksum is set by SendPacket.
void MakeInitRequest(EcuPacket& packet);
// Header and payload of the read request for addresses 0x0E, 0x0F, 0x10, 0x20.
void MakeReadRequest(EcuPacket& packet);
// Sets the checksum, writes header+payload in one write and the checksum in a second.
bool SendPacket(ByteChannel& channel, EcuPacket& packet);
// Reads one packet; true when it is complete and its checksum is right.
bool ReceivePacket(ByteChannel& channel, EcuPacket& packet);
// Reads the answer to a request, skipping the adapter's echo exactly once.
bool ReceiveResponse(ByteChannel& channel, EcuPacket& packet);
// Engine speed, vehicle speed and injector pulse width from payload bytes 1 to 4.
EngineReading DecodeReadResponse(const EcuPacket& packet);
