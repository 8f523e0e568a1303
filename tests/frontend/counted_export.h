#pragma once
// The export thread as the program makes it, over the sender a test gives it, which
// also counts the samples the thread has finished with. The count is shared with
// the thread, so it outlives an exporter that left its thread behind. A sample is
// any type with PostTo(FrontEndExporter&).

#include "frontend/frontend_exporter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <utility>

class CountedExport {
  public:
    struct Progress {
        explicit Progress(std::chrono::milliseconds wait_bound) : wait(wait_bound) {}
        const std::chrono::milliseconds wait;  // how long a wait for the thread waits
        std::mutex mutex;
        std::condition_variable changed;
        std::size_t finished = 0;

        void Finished() {
            std::lock_guard<std::mutex> lock(mutex);
            ++finished;
            changed.notify_all();
        }
        // Waits until the thread has finished with `count` samples in all.
        bool WaitFinished(std::size_t count) {
            std::unique_lock<std::mutex> lock(mutex);
            return changed.wait_for(lock, wait, [&] { return finished >= count; });
        }
        std::size_t Count() {
            std::lock_guard<std::mutex> lock(mutex);
            return finished;
        }
    };

    // `wait`: how long a wait for the thread waits.
    CountedExport(FrontEndExporter::Send send, std::chrono::milliseconds wait)
        : progress_(std::make_shared<Progress>(wait)),
          exporter_([send = std::move(send), progress = progress_](const auto& commands) {
              const bool delivered = send(commands);
              progress->Finished();
              return delivered;
          }) {}

    // Posts the sample; returns what its PostTo returns.
    template <typename Sample>
    auto Post(const Sample& sample) {
        return sample.PostTo(exporter_);
    }
    // Posts to an idle thread and waits until the thread has finished with the
    // sample; returns what the post returned.
    template <typename Sample>
    auto Export(const Sample& sample) {
        const std::size_t before = Finished();
        const auto post = Post(sample);
        EXPECT_TRUE(WaitFinished(before + 1)) << "the export thread never finished the sample";
        return post;
    }
    // Waits until the thread has finished with `count` samples in all.
    bool WaitFinished(std::size_t count) { return progress_->WaitFinished(count); }
    std::size_t Finished() { return progress_->Count(); }
    const std::shared_ptr<Progress>& progress() const { return progress_; }

  private:
    std::shared_ptr<Progress> progress_;  // also the thread's, should it outlive us
    FrontEndExporter exporter_;
};
