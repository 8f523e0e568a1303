#pragma once
// A thread of its own that owns a ComFrontEnd and runs its deliveries one after the
// other, as the program's export thread does: COM is entered, used and left there
// alone, and a delivery that hangs holds only that thread. The front-end is the
// program's own unless other names are given.

#include "frontend/frontend_names.h"
#include "platform/windows/frontend_com.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

class SendingThread {
  public:
    explicit SendingThread(platform::FrontEndNames names = RoadRunnerNames())
        : shared_(std::make_shared<Shared>()), thread_(&SendingThread::Run, shared_, std::move(names)) {}
    // Waits for the deliveries still queued up to `stop_bound`; a thread still in a
    // delivery after that is left to end on its own (it owns what it uses).
    ~SendingThread() {
        std::unique_lock<std::mutex> lock(shared_->mutex);
        shared_->stop = true;
        shared_->wake.notify_all();
        const bool done = shared_->ended.wait_for(lock, kStopBound, [this] { return shared_->done; });
        lock.unlock();
        if (done) {
            thread_.join();
        } else {
            thread_.detach();
        }
    }
    SendingThread(const SendingThread&) = delete;
    SendingThread& operator=(const SendingThread&) = delete;

    // Queues one delivery; its result once the thread has made it.
    std::future<bool> Send(std::vector<std::string> commands) {
        Job job{std::move(commands), {}};
        std::future<bool> result = job.result.get_future();
        std::lock_guard<std::mutex> lock(shared_->mutex);
        shared_->jobs.push_back(std::move(job));
        shared_->wake.notify_all();
        return result;
    }

    static constexpr std::chrono::seconds kStopBound{20};

  private:
    struct Job {
        std::vector<std::string> commands;
        std::promise<bool> result;
    };
    struct Shared {
        std::mutex mutex;
        std::condition_variable wake;
        std::condition_variable ended;
        std::deque<Job> jobs;
        bool stop = false;
        bool done = false;
    };

    static void Run(std::shared_ptr<Shared> shared, platform::FrontEndNames names) {
        {
            ComFrontEnd front_end(names);
            for (;;) {
                Job job;
                {
                    std::unique_lock<std::mutex> lock(shared->mutex);
                    shared->wake.wait(lock, [&] { return shared->stop || !shared->jobs.empty(); });
                    if (shared->jobs.empty()) break;
                    job = std::move(shared->jobs.front());
                    shared->jobs.pop_front();
                }
                job.result.set_value(front_end.Send(job.commands));
            }
        }
        std::lock_guard<std::mutex> lock(shared->mutex);
        shared->done = true;
        shared->ended.notify_all();
    }

    std::shared_ptr<Shared> shared_;
    std::thread thread_;
};
