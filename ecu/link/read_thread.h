#pragma once
// Subsystem: the reader thread.
// The reader thread: it owns the conversation with the ECU. After the init
// handshake it polls in a loop: send the read request, receive the answer, decode
// and integrate it into its own snapshot under global_lock, hand a copy of the
// whole snapshot to the window on the main thread (with the main thread's next
// pump, without waking it), pause 50 ms. The first failed
// poll ends it with a result code; the window then closes the port and a later
// tick starts a fresh thread, which takes over the window's snapshot, so no total
// is lost and the time without a link is never counted.

#include "ecu/ecu_packet.h"
#include "ecu/link/serial_port.h"
#include "platform/main_thread.h"
#include "platform/thread.h"
#include "trip/trip_accumulator.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// Result codes of Poll.
inline constexpr std::int32_t kPollSampleTaken = -100;
inline constexpr std::int32_t kPollRequestNotWritten = -96;
inline constexpr std::int32_t kPollNoValidResponse = -95;

// Pauses of the thread's life.
inline constexpr std::chrono::milliseconds kPollPause{50};
inline constexpr std::chrono::milliseconds kFailedInitPause{100};

// The totals of a snapshot: Current, Trip, Total, Traffic, Tank.
inline constexpr std::size_t kSnapshotTotalCount = 5;

class TReadThread final : public platform::TThread {
public:
    // Suspended unless told otherwise; a thread created running starts at once.
    explicit TReadThread(bool CreateSuspended = true);
    // Saves packet_log to buffer.log in the program's directory (SaveBufferLog).
    ~TReadThread() override;

    // The init handshake; true in demo mode without sending anything.
    bool InitEcu();
    // One poll; returns kPollSampleTaken, kPollRequestNotWritten or kPollNoValidResponse.
    int Poll();
    // Main thread: publishes a copy of the snapshot taken when `clears` totals had
    // been cleared; a total cleared since keeps the window's value.
    void HandOver(const EngineSnapshot& copy, std::uint32_t clears);
    // Main thread: clears one total of the snapshot (&EngineSnapshot::Trip, …)
    // under global_lock, and counts the clear for the hand-overs under way.
    void ClearTotal(TripAccumulator EngineSnapshot::*total);
    // Appends "<name> 0x80 0x10 0xf0 0x01 | 0xbf | 0x40"-style line for packet.
    void LogPacket(const std::string& name, const EcuPacket& packet);

    std::vector<std::string> packet_log;
    std::uint32_t last_tick = 0;        // tick of the previous sample; 0: none yet
    int port = 0;                       // the window's handle, never closed here
    std::atomic<std::int32_t> result_code{kPollSampleTaken};
    EcuPacket rx_packet;                // receives every response; never cleared
    EngineSnapshot snapshot;
    bool demo_mode = false;
    LinkWindowState* window = nullptr;  // where HandOver and ReadThreadTerminate write

    // The millisecond tick; platform::GetTickCount unless a test replaced the default.
    std::function<std::uint32_t()> tick;
    // When set, used instead of a channel over `port` (tests of the protocol paths).
    ByteChannel* channel = nullptr;

    // Tests: the tick source new threads take; empty restores platform::GetTickCount.
    static void SetTickSourceForTests(std::function<std::uint32_t()> source);

protected:
    void Execute() override;

private:
    // After a good poll: queues the hand-over of a copy of the snapshot and returns
    // kPollPause later; rethrows what the last hand-over threw, once it has run.
    void HandOverAndPause();
    ByteChannel& Channel();
    std::unique_ptr<ByteChannel> port_channel_;
    std::shared_ptr<platform::MainThreadCall> last_handover_;
    std::uint32_t clears_ = 0;  // totals cleared so far; written on the main thread under global_lock
    std::array<std::uint32_t, kSnapshotTotalCount> cleared_at_{};  // the count at each total's last clear; main thread
};

// A sample covers at most one exchange and one pause at the port's time-outs:
// the bound of the integration is this link's own.
static_assert(kMaxSampleIntervalMs ==
              2 * kPortWriteTimeout.count() + 2 * 4 * kPortReadTimeout.count() + kPollPause.count());

// The longest StopReadThread waits: one exchange at its slowest on a silent or
// broken line (two writes and two packets of four reads, each bounded by the
// port's time-outs), the hand-off and the longer of the two pauses, with room.
inline constexpr std::chrono::milliseconds kStopReadThreadBound{6000};

// Writes a thread's packet log to path (buffer.log) unless the file there already
// holds exactly text; true when it was written.
bool SaveBufferLog(const std::string& path, const std::string& text);

// Main-thread operations of the window on its link.
// Clears `total` in the window's copy and in the running thread's snapshot, so the
// clear holds with or without a thread, and whatever hand-over is under way.
void ClearLinkTotal(LinkWindowState& w, TripAccumulator EngineSnapshot::*total);
// Creates, configures and starts a reader thread; nothing when one is referenced.
void StartReadThread(LinkWindowState& w);
// The thread's OnTerminate handler: drops the reference and closes the port.
void ReadThreadTerminate(LinkWindowState& w, platform::TThread* sender);
// Asks the running thread (if any) to stop; with wait, pumps the dispatcher until
// ReadThreadTerminate has run and the thread object is gone, at most `bound`.
void StopReadThread(LinkWindowState& w, bool wait, std::chrono::milliseconds bound = kStopReadThreadBound);
