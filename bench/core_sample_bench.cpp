// Cost of one sample's whole path through the core: decode the ECU response,
// integrate it, update the five statistics, and build the eleven readout texts
// and the ten front-end command texts.
// Run: build/bench/core_sample_bench --benchmark_repetitions=10 --benchmark_report_aggregates_only=true

#include "ecu/ecu_packet.h"
#include "frontend/frontend_commands.h"
#include "trip/trip_accumulator.h"
#include "trip/trip_stats.h"
#include "ui/text_rules.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

// Setup before the loop is not timed. State carries over between iterations, so the accumulators
// keep integrating the same response.
void BM_CoreSamplePath(benchmark::State& state) {
    EcuPacket rx;
    rx.length = 5;
    rx.payload[1] = 0x2E;
    rx.payload[2] = 0x18;
    rx.payload[3] = 62;
    rx.payload[4] = 14;
    EngineSnapshot s;
    s.Total = {123456.7, 9.8e9, 2345.6};
    s.Trip = {321.5, 2.4e7, 5.4};
    TripStats current(s.Current), trip(s.Trip), total(s.Total), traffic(s.Traffic), tank(s.Tank);
    std::uint32_t now = 1000;
    std::string texts[11];
    for (auto _ : state) {
        const std::uint32_t last = now;
        // Each pass advances the clock by 150, first from 1000 to 1150. When the unsigned counter
        // wraps, now - last is still 150 modulo 2^32.
        now += 150;
        const EngineReading r = DecodeReadResponse(rx);
        s.rpm = r.rpm;
        s.speed_kmh = r.speed_kmh;
        s.inj_ms = r.inj_ms;
        // Needs the readings just stored in s, and runs before the statistics update so that the
        // update follows the new sample.
        IntegrateSample(s, now, last);
        const double flow = InstantFlow(s, 160, 4);
        // 160, 4 and 22, like the 60 passed below, equal the MainSettings defaults for inj_vol,
        // cyl, liter_cost and tank.
        UpdateAllTripStats(current, trip, total, traffic, tank, 160, 4, 22);
        // Takes tank after its update, so the range belongs to this sample.
        const double range = RemainingRange(60, tank);
        const double instant = InstantConsumption(flow, s.speed_kmh);
        texts[0] = FixedText(s.inj_ms, 3, ',') + " мс";
        texts[1] = FixedText(flow, 3, ',') + " л/ч";
        texts[2] = FixedText(s.speed_kmh, 1, ',') + " км/ч";
        texts[3] = FixedText(instant, 1, ',') + " л/100";
        texts[4] = FixedText(s.rpm, 1, ',') + " об/мин";
        texts[5] = FixedText(s.Trip.trip, 1, ',') + " км";
        texts[6] = FixedText(trip.fuel, 3, ',') + " л";
        texts[7] = FixedText(trip.consumption, 1, ',') + " л/100";
        texts[8] = FixedText(trip.avg_speed, 1, ',') + " км/ч";
        texts[9] = HoursText(s.Trip.time, ':');
        texts[10] = FixedText(range, 1, ',') + " км";
        // Built and destroyed inside the loop, so the vector's allocation and release count
        // towards the measured time.
        std::vector<std::string> commands = FrontEndCommands(s, trip, total, range, instant, ',');
        // Keeps the compiler from discarding the texts as unused results.
        benchmark::DoNotOptimize(texts);
        benchmark::DoNotOptimize(commands);
    }
}
BENCHMARK(BM_CoreSamplePath);

}  // namespace

BENCHMARK_MAIN();
