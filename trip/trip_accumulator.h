#pragma once
// Subsystem: the trip accumulators.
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

// The longest interval one sample covers, in ms. From one sample to the next the
// reader makes one exchange and one pause, each step bounded by the serial port's
// time-outs:
//   the read request, written in two writes (header and payload, then the
//   checksum), each given up 500 ms after it began:           2 x 500 =  1000
//   the echo and the answer, two packets of four reads each (marker, header,
//   payload, checksum), each read over 500 ms after it began:  2 x 4 x 500 = 4000
//   the pause between two polls:                                            50
//                                                                     total 5050
// An exchange that is answered takes some 90 ms, so the hand-over to the window
// between two polls (a short call on the main thread) and stray bytes before a
// marker (each read as it comes, some 2 ms apart) stay well within the bound. A
// longer interval means the process itself stood still (stopped, held by a
// debugger, starved by the host, swapped out): that time is not driving, and a
// sample counts only up to this bound of it.
inline constexpr std::uint32_t kMaxSampleIntervalMs = 2 * 500 + 2 * 4 * 500 + 50;

TripAccumulator& AddAccumulator(TripAccumulator& target, const TripAccumulator& increment);
TripAccumulator& ClearAccumulator(TripAccumulator& acc);
// Integrates the sample held in snapshot over the interval from last_tick to now
// (unsigned 32-bit milliseconds, so a wrap of the counter is harmless), at most
// kMaxSampleIntervalMs of it. last_tick 0 means there is no previous sample:
// nothing changes.
void IntegrateSample(EngineSnapshot& snapshot, std::uint32_t now, std::uint32_t last_tick);
