#include "frontend/frontend_exporter.h"

#include "frontend/frontend_names.h"
#include "platform/frontend_transport.h"
#include "platform/thread_name.h"
#include "platform/thread_priority.h"

#include <condition_variable>
#include <mutex>
#include <optional>
#include <system_error>
#include <utility>

// What the owner and the thread share. Owned by both, so a thread left behind by the
// destructor still has it.
struct FrontEndExporter::Shared {
    std::mutex mutex;
    std::condition_variable wake;   // a sample in the slot, or stop
    std::condition_variable ended;  // the thread is done with everything it held
    std::optional<std::vector<std::string>> slot;
    bool stop = false;
    bool done = false;
};

FrontEndExporter::FrontEndExporter(Send send, std::chrono::milliseconds stop_bound)
    : shared_(std::make_shared<Shared>()), stop_bound_(stop_bound) {
    try {
        thread_ = std::thread(&FrontEndExporter::Run, shared_, std::move(send));
    } catch (const std::system_error&) {
        // No thread: posts fill the slot and nobody takes them.
    }
}

FrontEndExporter::~FrontEndExporter() {
    if (!thread_.joinable()) return;
    std::unique_lock<std::mutex> lock(shared_->mutex);
    shared_->stop = true;
    shared_->slot.reset();
    shared_->wake.notify_one();
    const bool done = shared_->ended.wait_for(lock, stop_bound_, [this] { return shared_->done; });
    lock.unlock();
    if (done) {
        thread_.join();  // it has only to return
    } else {
        thread_.detach();
    }
}

void FrontEndExporter::Post(std::vector<std::string> commands) noexcept {
    std::optional<std::vector<std::string>> stale;
    try {
        std::lock_guard<std::mutex> lock(shared_->mutex);
        stale = std::exchange(shared_->slot, std::move(commands));
    } catch (const std::system_error&) {
        return;  // the mutex could not be had; this sample is dropped
    }
    shared_->wake.notify_one();
    // `stale` is freed here, outside the lock.
}

void FrontEndExporter::Run(std::shared_ptr<Shared> shared, Send send) {
    platform::NameThisThread("frontend-export");
    // Each sample the main thread posts wakes this thread; it waits its turn.
    platform::LowerCurrentThreadToBackground();
    for (;;) {
        std::vector<std::string> commands;
        {
            std::unique_lock<std::mutex> lock(shared->mutex);
            shared->wake.wait(lock, [&] { return shared->stop || shared->slot.has_value(); });
            if (shared->stop) break;
            commands = std::move(*shared->slot);
            shared->slot.reset();
        }
        try {
            send(commands);
        } catch (...) {
            // The front-end is optional; its trouble ends this sample only.
        }
    }
    // The send function goes on this thread: the connection it holds was opened here.
    send = nullptr;
    std::lock_guard<std::mutex> lock(shared->mutex);
    shared->done = true;
    shared->ended.notify_all();
}

FrontEndExporter SystemFrontEndExporter() { return FrontEndExporter(platform::SessionFrontEndSender(RoadRunnerNames())); }

FrontEndExporter FrontEndExporterAt(std::string address) {
    return FrontEndExporter(platform::FrontEndSenderAt(RoadRunnerNames(), std::move(address)));
}
