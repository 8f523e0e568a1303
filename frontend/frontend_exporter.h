#pragma once
// Subsystem: the front-end export.
// The export thread: hands the command texts of each fresh sample from the main
// cycle to a thread of its own, which delivers them to the car PC's front-end.
//
// The front-end is another program, and it may be slow, hung or gone, and so may the
// bus between us. The export therefore runs on its own thread rather than inside the
// main cycle's tick (as it first did), so that the poll rate and the save interval
// never depend on what another program does. The tick only builds the texts and
// posts them.
//
// One slot, not a queue: a sample posted while the thread is still delivering an
// earlier one waits in the slot, and a newer post replaces it. So the thread always
// goes on with the newest sample, older ones are dropped unsent, and nothing piles
// up however long a delivery takes. A sample taken from the slot is handed whole to
// the send function, which alone decides how far it gets (the transport ends it at
// the first failed call); the next sample starts over.
//
// Threads: construction, Post and destruction belong to the owner (the main
// thread); the send function runs only on the export thread, and is destroyed there
// when the thread ends, so what it holds (the bus connection) is opened, used and
// closed by that thread alone. No Qt, no bus: the send function is given, by the
// system's side of the transport or by a test.

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

class FrontEndExporter {
  public:
    // Delivers one sample's commands, in order; the result is not looked at (a
    // failed sample is simply over). Exceptions are absorbed.
    using Send = std::function<bool(const std::vector<std::string>&)>;

    // How long the destructor waits for the thread.
    static constexpr std::chrono::milliseconds kStopBound{500};

    // Starts the export thread, which waits for the first post. A thread that cannot
    // be started leaves an exporter that drops every post.
    explicit FrontEndExporter(Send send, std::chrono::milliseconds stop_bound = kStopBound);
    // Drops any sample still waiting, asks the thread to end and waits at most the
    // stop bound. A thread still inside the send function after that (a call that
    // does not return) is left to end on its own; it owns what it uses, so nothing
    // it touches is freed under it.
    ~FrontEndExporter();
    FrontEndExporter(const FrontEndExporter&) = delete;
    FrontEndExporter& operator=(const FrontEndExporter&) = delete;

    // Puts one sample's commands in the slot, replacing a sample that has not been
    // taken yet, and wakes the thread. Never blocks on the delivery; never throws.
    void Post(std::vector<std::string> commands) noexcept;

  private:
    struct Shared;
    static void Run(std::shared_ptr<Shared> shared, Send send);

    std::shared_ptr<Shared> shared_;
    std::thread thread_;
    std::chrono::milliseconds stop_bound_;
};

// An export thread over a sender of its own (platform/frontend_transport.h) to the
// front-end "RoadRunner" (frontend/frontend_names.h), as the system reaches it: over
// COM on Windows, on the session's D-Bus on Linux; or to the one at `address` (a
// D-Bus address: tests and benchmarks on a private bus; COM has only the session's).
// The sender reaches out at the first sample, on the export thread.
FrontEndExporter SystemFrontEndExporter();
FrontEndExporter FrontEndExporterAt(std::string address);
