// Cost of the export of the ten front-end variables, to the fake front-end on a
// private bus and with no front-end on the bus at all.
//
// BM_Post*: what the main cycle's call costs the calling thread (build the ten
// texts, hand them to the export thread), back to back, so most samples are dropped
// as stale by the export thread; cpu_us is the calling thread's own CPU time per call.
// BM_Delivered*: one sample's delivery on the export thread, from the post until the
// thread has finished with it, one sample at a time (what one sample costs the bus);
// cpu_us there is the process's CPU time (all threads) per sample.

#include "frontend/frontend_export.h"
#include "frontend/frontend_names.h"
#include "platform/linux/frontend_bus.h"
#include "tests/frontend/fake_frontend_process.h"
#include "tests/support/private_bus.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

PrivateBus* g_bus = nullptr;

double CpuUs(int who) {
    rusage usage{};
    getrusage(who, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e6 + usage.ru_utime.tv_usec +
           usage.ru_stime.tv_usec;
}

// Runs `export_once` per iteration and reports CPU time (of `who`) per export.
template <typename F>
void Measure(benchmark::State& state, int who, F export_once) {
    const double start = CpuUs(who);
    for (auto _ : state) export_once();
    state.counters["cpu_us"] =
        benchmark::Counter(CpuUs(who) - start, benchmark::Counter::kAvgIterations);
}

// The program's export on the bench's bus, which also says when the export thread
// has finished with a sample.
class CountedExport {
  public:
    CountedExport()
        : progress_(std::make_shared<Progress>()),
          exporter_([bus = std::make_shared<FrontEndBus>(RoadRunnerNames(), g_bus->Address().toStdString()),
                     progress = progress_](const std::vector<std::string>& commands) {
              const bool delivered = SendFrontEndCommands(*bus, commands);
              std::lock_guard<std::mutex> lock(progress->mutex);
              ++progress->finished;
              progress->changed.notify_all();
              return delivered;
          }) {}
    FrontEndExporter& Exporter() { return exporter_; }
    void WaitFinished(long count) {
        std::unique_lock<std::mutex> lock(progress_->mutex);
        progress_->changed.wait(lock, [&] { return progress_->finished >= count; });
    }

  private:
    struct Progress {
        std::mutex mutex;
        std::condition_variable changed;
        long finished = 0;
    };
    std::shared_ptr<Progress> progress_;
    FrontEndExporter exporter_;
};

struct Sample {
    EngineSnapshot s;
    TripStats trip{s.Trip}, total{s.Total};
    Sample() {
        s.rpm = 2950;
        s.speed_kmh = 63.2;
        s.Trip.trip = 12.3;
        s.Total.trip = 4567.8;
        trip.fuel = 1.1;
        trip.consumption = 8.9;
        total.fuel = 400.5;
        total.consumption = 8.8;
    }
    void Export(FrontEndExporter& exporter) const {
        ExportFrontEndVariables(exporter, s, trip, total, 625, 6.4, ',');
    }
};

void PostBackToBack(benchmark::State& state) {
    const Sample sample;
    CountedExport counted;
    Measure(state, RUSAGE_THREAD, [&] { sample.Export(counted.Exporter()); });
}

void Delivered(benchmark::State& state) {
    const Sample sample;
    CountedExport counted;
    long posted = 0;
    Measure(state, RUSAGE_SELF, [&] {
        sample.Export(counted.Exporter());
        counted.WaitFinished(++posted);
    });
}

bool StartFake(benchmark::State& state, std::unique_ptr<FakeFrontEndProcess>& fake) {
    fake = std::make_unique<FakeFrontEndProcess>(g_bus->Address(),
                                                 g_bus->Directory() + "/bench-record.txt");
    if (!fake->Ready()) state.SkipWithError("fake front-end did not start");
    return fake->Ready();
}

void BM_PostToFakeFrontEnd(benchmark::State& state) {
    std::unique_ptr<FakeFrontEndProcess> fake;
    if (StartFake(state, fake)) PostBackToBack(state);
}
BENCHMARK(BM_PostToFakeFrontEnd)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_PostWithoutFrontEnd(benchmark::State& state) { PostBackToBack(state); }
BENCHMARK(BM_PostWithoutFrontEnd)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_DeliveredToFakeFrontEnd(benchmark::State& state) {
    std::unique_ptr<FakeFrontEndProcess> fake;
    if (StartFake(state, fake)) Delivered(state);
}
BENCHMARK(BM_DeliveredToFakeFrontEnd)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_DeliveredWithoutFrontEnd(benchmark::State& state) { Delivered(state); }
BENCHMARK(BM_DeliveredWithoutFrontEnd)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    QCoreApplication app(argc, argv);
    PrivateBus bus;
    if (!bus.Running()) {
        std::fprintf(stderr, "dbus-daemon did not start\n");
        return 1;
    }
    g_bus = &bus;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
