#include "ecu/link/read_thread.h"

#include "ecu/link/serial_channel.h"
#include "lib/global_lock.h"
#include "lib/program_dir.h"
#include "platform/atomic_file.h"
#include "platform/main_thread.h"
#include "platform/tick.h"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <optional>
#include <random>
#include <thread>

namespace {

std::function<std::uint32_t()>& DefaultTickSource() {
    static std::function<std::uint32_t()> source;
    return source;
}

// Demo samples: one unseeded uniform source for the whole process, so the
// sequence goes on from one demo thread to the next.
std::uint8_t DemoByte() {
    static std::mutex mutex;
    static std::minstd_rand generator;
    static std::uniform_int_distribution<int> bytes(0, 254);
    std::lock_guard<std::mutex> guard(mutex);
    return static_cast<std::uint8_t>(bytes(generator));
}

}  // namespace

bool SaveBufferLog(const std::string& path, const std::string& text) {
    // A link that keeps failing ends a thread every 250 to 750 ms, each with the
    // same log: a file that already holds these bytes is left as it is, so a
    // memory card is not rewritten thousands of times an hour. The look is one
    // small read, bounded by the log's own size; it sees what the name shows,
    // a link's target too, and writes nothing.
    try {
        const std::optional<std::string> there = platform::ReadRegularFile(path, text.size());
        if (there && *there == text) return false;
    } catch (...) {
        // Something else or something larger is there: replaced below.
    }
    // Replaced whole, never written through a link planted in its place (a link
    // named buffer.log gives way to the new file, its target stays untouched).
    // A diagnostic log is not forced to the disk. Nothing else reads buffer.log:
    // a directory that cannot be written loses the log and nothing more.
    platform::ReplaceOptions options;
    options.keep_attributes = true;
    options.flush = false;
    try {
        platform::ReplaceFile(path, text, options);
        return true;
    } catch (...) {
        return false;
    }
}

void TReadThread::SetTickSourceForTests(std::function<std::uint32_t()> source) {
    DefaultTickSource() = std::move(source);
}

TReadThread::TReadThread(bool CreateSuspended) {
    tick = DefaultTickSource() ? DefaultTickSource() : std::function<std::uint32_t()>(platform::GetTickCount);
    if (!CreateSuspended) Resume();
}

TReadThread::~TReadThread() {
    std::string text;
    for (const std::string& line : packet_log) text += line + "\r\n";
    SaveBufferLog(lib::ProgramFile("buffer.log"), text);
}

ByteChannel& TReadThread::Channel() {
    if (channel) return *channel;
    if (!port_channel_) port_channel_ = std::make_unique<SerialChannel>(port);
    return *port_channel_;
}

void TReadThread::Execute() {
    if (!InitEcu()) {
        platform::Sleep(kFailedInitPause);
        return;
    }
    while (!Terminated()) {
        const int code = Poll();
        if (code != kPollSampleTaken) {
            result_code.store(code);
            break;
        }
        HandOverAndPause();
    }
    // The hand-overs refer to this thread: all of them have run before its end is
    // announced. A call that wakes the main thread runs after them.
    if (last_handover_ != nullptr && !last_handover_->Done()) platform::RunOnMainThread([] {});
}

void TReadThread::HandOverAndPause() {
    // What the last hand-over threw, once it has run, ends the thread.
    if (last_handover_ != nullptr && last_handover_->Done()) last_handover_->Wait();
    const platform::MainThreadCall::Clock::time_point queued_at = platform::MainThreadCall::Clock::now();
    // The hand-over carries a copy of the snapshot as it stands, and goes with the
    // main thread's next pump (its tick pumps first): the main thread is not woken
    // for it, and every sample still reaches the window, in order, before the
    // thread's end. The reader does not wait for it.
    EngineSnapshot copy;
    std::uint32_t clears;
    {
        lib::Locker guard(&global_lock);
        copy = snapshot;
        clears = clears_;
    }
    last_handover_ = platform::QueueOnMainThreadQuietly([this, copy, clears] { HandOver(copy, clears); });
    platform::SleepUntil(queued_at + kPollPause);
}

bool TReadThread::InitEcu() {
    if (demo_mode) return true;
    Channel().Flush();
    EcuPacket request;
    MakeInitRequest(request);
    if (!SendPacket(Channel(), request)) return false;
    LogPacket("Init", request);
    if (!ReceiveResponse(Channel(), rx_packet)) return false;
    LogPacket("Response", rx_packet);
    return true;
}

int TReadThread::Poll() {
    if (demo_mode) {
        for (int i = 0; i < 5; ++i) rx_packet.payload[i] = DemoByte();
    } else {
        EcuPacket request;
        MakeReadRequest(request);
        if (!SendPacket(Channel(), request)) return kPollRequestNotWritten;
        if (!ReceiveResponse(Channel(), rx_packet)) return kPollNoValidResponse;
    }
    const std::uint32_t now = tick();
    {
        lib::Locker guard(&global_lock);
        const EngineReading reading = DecodeReadResponse(rx_packet);
        snapshot.rpm = reading.rpm;
        snapshot.speed_kmh = reading.speed_kmh;
        snapshot.inj_ms = reading.inj_ms;
        IntegrateSample(snapshot, now, last_tick);
    }
    last_tick = now;
    return kPollSampleTaken;
}

namespace {
// The totals of a snapshot, in the order of TReadThread's clear counts.
constexpr TripAccumulator EngineSnapshot::*kSnapshotTotals[] = {
    &EngineSnapshot::Current, &EngineSnapshot::Trip, &EngineSnapshot::Total, &EngineSnapshot::Traffic,
    &EngineSnapshot::Tank};
static_assert(std::size(kSnapshotTotals) == kSnapshotTotalCount);
}  // namespace

void TReadThread::HandOver(const EngineSnapshot& copy, std::uint32_t clears) {
    if (window == nullptr) return;
    EngineSnapshot next = copy;
    // A total cleared after the copy was taken stays as the window has it: the
    // clear is not undone by a sample from before it.
    for (std::size_t i = 0; i < kSnapshotTotalCount; ++i) {
        if (cleared_at_[i] > clears) next.*kSnapshotTotals[i] = window->snapshot.*kSnapshotTotals[i];
    }
    window->fresh_data = true;
    window->snapshot = next;
}

void TReadThread::ClearTotal(TripAccumulator EngineSnapshot::*total) {
    lib::Locker guard(&global_lock);
    ClearAccumulator(snapshot.*total);
    ++clears_;
    for (std::size_t i = 0; i < kSnapshotTotalCount; ++i) {
        if (kSnapshotTotals[i] == total) cleared_at_[i] = clears_;
    }
}

void TReadThread::LogPacket(const std::string& name, const EcuPacket& packet) {
    char text[16];
    std::string line = name + " ";
    std::snprintf(text, sizeof text, "0x%.2x ", packet.marker);
    line += text;
    std::snprintf(text, sizeof text, "0x%.2x ", packet.destination);
    line += text;
    std::snprintf(text, sizeof text, "0x%.2x ", packet.source);
    line += text;
    std::snprintf(text, sizeof text, "0x%.2x | ", packet.length);
    line += text;
    for (unsigned i = 0; i < packet.length; ++i) {
        std::snprintf(text, sizeof text, "0x%.2x ", packet.payload[i]);
        line += text;
    }
    std::snprintf(text, sizeof text, "| 0x%.2x", packet.checksum);
    line += text;
    packet_log.push_back(std::move(line));
}

void StartReadThread(LinkWindowState& w) {
    if (w.read_thread != nullptr) return;
    auto* thread = new TReadThread(true);
    w.read_thread = thread;
    thread->FreeOnTerminate = true;
    thread->port = w.port;
    thread->demo_mode = w.demo;
    thread->snapshot = w.snapshot;
    thread->window = &w;
    thread->OnTerminate = [&w](platform::TThread* sender) { ReadThreadTerminate(w, sender); };
    thread->SetPriority(platform::tpTimeCritical);
    w.fresh_data = false;
    thread->Resume();
}

void ClearLinkTotal(LinkWindowState& w, TripAccumulator EngineSnapshot::*total) {
    if (w.read_thread != nullptr) w.read_thread->ClearTotal(total);
    ClearAccumulator(w.snapshot.*total);
}

void ReadThreadTerminate(LinkWindowState& w, platform::TThread* /*sender*/) {
    w.read_thread = nullptr;
    ClosePort(w);
}

void StopReadThread(LinkWindowState& w, bool wait, std::chrono::milliseconds bound) {
    if (w.read_thread == nullptr) return;
    const auto ended = w.read_thread->EndedFlag();
    w.read_thread->Terminate();
    if (!wait) return;
    platform::PumpMainThreadUntil([&] { return w.read_thread == nullptr && ended->load(); }, bound);
}
