#pragma once
// The five running totals and the rule that integrates one engine sample into them.

#include <cstdint>

// Running sums of one accumulator: distance, injector activity, driving time.
struct TripAccumulator {
    double trip = 0;  // km
    double inj = 0;   // injector ms x crankshaft revolutions
    double time = 0;  // h
};

// The newest sample and the five accumulators; copied and assigned as a whole.
struct EngineSnapshot {
    double rpm = 0;        // rev/min
    double speed_kmh = 0;  // km/h
    double inj_ms = 0;     // ms
    TripAccumulator Current;
    TripAccumulator Trip;
    TripAccumulator Total;
    TripAccumulator Traffic;
    TripAccumulator Tank;
};

// Samples below this speed also count into Traffic.
inline constexpr double kTrafficSpeedKmh = 7.0;

TripAccumulator& AddAccumulator(TripAccumulator& target, const TripAccumulator& increment);
TripAccumulator& ClearAccumulator(TripAccumulator& acc);
// Integrates the sample held in snapshot over the interval from last_tick to now
// (unsigned 32-bit milliseconds, so a wrap of the counter is harmless).
// last_tick 0 means there is no previous sample: nothing changes.
void IntegrateSample(EngineSnapshot& snapshot, std::uint32_t now, std::uint32_t last_tick);
