// The receive path as the reader thread drives it: one EcuPacket record takes
// every response of a thread's life and is never cleared, so each input runs
// ReceiveResponse on the same record again and again until the line is spent.
//
// Input: the low three bits of byte 0 give a count g of silences, the next g
// bytes the distance of each silence from the one before (in line bytes), and
// the rest is the line. A read that reaches a silence returns what arrived
// before it, as the serial channel does when its time-out ends a read early.
//
// After every call the bytes that call consumed are replayed against the wire
// format (marker search, header, payload, checksum, one echo skipped), and the
// harness traps unless the result, the record and the point where the call
// stopped reading all agree with that replay.

#include "ecu/ecu_packet.h"
#include "fuzz/fuzz_check.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// A line of fixed bytes with silences at given positions.
class LineChannel final : public ByteChannel {
  public:
    LineChannel(const std::uint8_t* data, std::size_t size, std::vector<std::size_t> silences,
                const EcuPacket& record)
        : data_(data), size_(size), silences_(std::move(silences)), record_(record) {}

    std::size_t Read(std::uint8_t* buffer, std::size_t n) override {
        CheckTarget(buffer, n);
        Check(!timed_out_, "a read after a time-out in the same receive");
        std::size_t end = size_;
        if (next_silence_ < silences_.size()) end = silences_[next_silence_];
        const std::size_t got = n < end - pos_ ? n : end - pos_;
        std::memcpy(buffer, data_ + pos_, got);
        pos_ += got;
        if (got < n) {
            timed_out_ = true;
            if (next_silence_ < silences_.size()) ++next_silence_;
        }
        return got;
    }

    std::size_t Write(const std::uint8_t*, std::size_t) override {
        Trap("the receive path wrote to the line");
    }

    void StartCall() { timed_out_ = false; }
    bool TimedOut() const { return timed_out_; }
    std::size_t Position() const { return pos_; }
    std::size_t SilencesTaken() const { return next_silence_; }
    bool Spent() const { return pos_ == size_ && next_silence_ == silences_.size(); }

  private:
    // A read into the record must stay inside the field it fills.
    void CheckTarget(const std::uint8_t* buffer, std::size_t n) const {
        const auto* first = reinterpret_cast<const std::uint8_t*>(&record_);
        if (buffer < first || buffer >= first + sizeof record_) return;
        if (buffer == &record_.marker || buffer == &record_.checksum) {
            Check(n <= 1, "a read of more than one byte into marker or checksum");
        } else if (buffer == record_.payload) {
            Check(n <= sizeof record_.payload, "a read past the end of the payload area");
        } else {
            Trap("a read into the record that does not start a field");
        }
    }

    const std::uint8_t* data_;
    std::size_t size_;
    std::vector<std::size_t> silences_;
    const EcuPacket& record_;
    std::size_t pos_ = 0;
    std::size_t next_silence_ = 0;
    bool timed_out_ = false;
};

enum class End { kGood, kBadChecksum, kCut, kNoMarker };

// Replays one packet from c[i..]: writes what a receiver writes into e and says
// how the packet ended. kCut means the bytes ran out before it was complete.
End ReplayPacket(const std::vector<std::uint8_t>& c, std::size_t& i, EcuPacket& e) {
    e.marker = 0;
    const std::size_t left = c.size() - i;
    const std::size_t window = left < kMaxDiscardedBeforeMarker ? left : kMaxDiscardedBeforeMarker;
    const void* hit = window > 0 ? std::memchr(c.data() + i, kPacketMarker, window) : nullptr;
    if (hit == nullptr) {
        // Every byte looked at went through the marker field.
        if (window > 0) e.marker = c[i + window - 1];
        i += window;
        return left >= kMaxDiscardedBeforeMarker ? End::kNoMarker : End::kCut;
    }
    const std::size_t start = static_cast<std::size_t>(static_cast<const std::uint8_t*>(hit) - c.data());
    e.marker = kPacketMarker;
    i = start + 1;

    std::uint8_t* header[3] = {&e.destination, &e.source, &e.length};
    for (std::uint8_t* field : header) {
        if (i == c.size()) return End::kCut;
        *field = c[i++];
    }
    for (unsigned k = 0; k < e.length; ++k) {
        if (i == c.size()) return End::kCut;
        e.payload[k] = c[i++];
    }
    if (i == c.size()) return End::kCut;
    e.checksum = c[i++];

    unsigned sum = 0;
    for (std::size_t k = start; k + 1 < i; ++k) sum += c[k];
    return (sum & 0xFF) == e.checksum ? End::kGood : End::kBadChecksum;
}

void CheckCall(const EcuPacket& before, const EcuPacket& after, bool ok,
               const std::vector<std::uint8_t>& consumed, bool timed_out) {
    EcuPacket expected = before;
    std::size_t i = 0;
    End end = ReplayPacket(consumed, i, expected);
    if (end == End::kGood && expected.destination == kEcuAddress && expected.source == kTesterAddress) {
        end = ReplayPacket(consumed, i, expected);  // the echo, skipped once
    }
    Check(i == consumed.size(), "the receive read on past the end of its packet");
    Check((end == End::kCut) == timed_out, "a time-out where the bytes were there, or none where they ran out");
    Check(ok == (end == End::kGood), "the result does not match the bytes received");
    Check(std::memcmp(&expected, &after, sizeof after) == 0,
          "the record differs from what the bytes received put into it");

    if (ok) {
        const EngineReading r = DecodeReadResponse(after);
        Check(r.rpm >= 0 && r.rpm <= 16383.75 && r.rpm * 4 == static_cast<int>(r.rpm * 4),
              "engine speed outside what two bytes in quarter revolutions can hold");
        Check(r.speed_kmh >= 0 && r.speed_kmh <= 255 && r.speed_kmh == static_cast<int>(r.speed_kmh),
              "vehicle speed outside one byte");
        Check(r.inj_ms >= 0 && r.inj_ms <= 255 * 0.256, "injector pulse width outside one byte");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    std::size_t at = 1;
    std::vector<std::size_t> gaps;
    for (unsigned g = data[0] & 7; g > 0 && at < size; --g) gaps.push_back(data[at++]);
    const std::uint8_t* line = data + at;
    const std::size_t line_size = size - at;
    std::vector<std::size_t> silences;
    std::size_t pos = 0;
    for (std::size_t gap : gaps) {
        pos = pos + gap < line_size ? pos + gap : line_size;
        silences.push_back(pos);
    }

    EcuPacket record;  // the reader thread's receive record, reused by every call
    LineChannel channel(line, line_size, silences, record);
    for (;;) {
        const bool spent = channel.Spent();
        const EcuPacket before = record;
        const std::size_t from = channel.Position();
        const std::size_t silences_before = channel.SilencesTaken();
        channel.StartCall();
        const bool ok = ReceiveResponse(channel, record);
        const std::vector<std::uint8_t> consumed(line + from, line + channel.Position());
        CheckCall(before, record, ok, consumed, channel.TimedOut());
        Check(!consumed.empty() || channel.SilencesTaken() > silences_before || spent,
              "a receive that took neither a byte nor a time-out");
        if (spent) break;  // one more call on the spent line, then stop
    }
    return 0;
}
