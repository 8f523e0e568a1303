#include "trip/trip_accumulator.h"

TripAccumulator& AddAccumulator(TripAccumulator& target, const TripAccumulator& increment) {
    target.trip += increment.trip;
    target.inj += increment.inj;
    target.time += increment.time;
    return target;
}

TripAccumulator& ClearAccumulator(TripAccumulator& acc) {
    acc.trip = 0.0;
    acc.inj = 0.0;
    acc.time = 0.0;
    return acc;
}

void IntegrateSample(EngineSnapshot& s, std::uint32_t now, std::uint32_t last_tick) {
    if (last_tick == 0) return;
    std::uint32_t elapsed_ms = now - last_tick;  // modulo 2^32: survives the wrap
    // Beyond the longest exchange the process stood still: not driving.
    if (elapsed_ms > kMaxSampleIntervalMs) elapsed_ms = kMaxSampleIntervalMs;
    // The multiplication order is fixed so the figures match the worked examples.
    const double hours = static_cast<double>(elapsed_ms) * 0.001 * (1.0 / 60) * (1.0 / 60);
    TripAccumulator inc;
    inc.trip = s.speed_kmh * hours;
    inc.inj = ((s.inj_ms * 60) * s.rpm) * hours;
    inc.time = hours;
    AddAccumulator(s.Current, inc);
    AddAccumulator(s.Trip, inc);
    AddAccumulator(s.Total, inc);
    AddAccumulator(s.Tank, inc);
    if (s.speed_kmh < kTrafficSpeedKmh) AddAccumulator(s.Traffic, inc);
}
