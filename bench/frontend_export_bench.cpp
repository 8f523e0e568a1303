// Cost of one export of the ten front-end variables on the main thread: to the fake
// front-end on a private bus, and with no front-end on the bus at all. Wall time
// counts: the main thread waits on the bus while it uses little CPU. The counter
// cpu_us is the process's CPU time (all threads, user and system) per export.

#include "frontend/frontend_export.h"
#include "frontend/frontend_transport.h"
#include "tests/frontend/fake_frontend_process.h"
#include "tests/support/private_bus.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdio>
#include <memory>

namespace {

PrivateBus* g_bus = nullptr;

double ProcessCpuUs() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e6 + usage.ru_utime.tv_usec +
           usage.ru_stime.tv_usec;
}

// Runs `export_once` per iteration and reports CPU time per export.
template <typename F>
void Measure(benchmark::State& state, F export_once) {
    const double start = ProcessCpuUs();
    for (auto _ : state) export_once();
    state.counters["cpu_us"] =
        benchmark::Counter(ProcessCpuUs() - start, benchmark::Counter::kAvgIterations);
}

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
    void Export(FrontEndBus& bus) const {
        ExportFrontEndVariables(bus, s, trip, total, 625, 6.4, ',');
    }
};

void BM_ExportTenCommandsToFakeFrontEnd(benchmark::State& state) {
    FakeFrontEndProcess fake(g_bus->Address(), g_bus->Directory() + "/bench-record.txt");
    if (!fake.Ready()) {
        state.SkipWithError("fake front-end did not start");
        return;
    }
    const Sample sample;
    FrontEndBus bus(g_bus->Address().toStdString());
    Measure(state, [&] { sample.Export(bus); });
}
BENCHMARK(BM_ExportTenCommandsToFakeFrontEnd)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_ExportWithoutFrontEnd(benchmark::State& state) {
    const Sample sample;
    FrontEndBus bus(g_bus->Address().toStdString());
    Measure(state, [&] { sample.Export(bus); });
}
BENCHMARK(BM_ExportWithoutFrontEnd)->Unit(benchmark::kMicrosecond)->UseRealTime();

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
