/*
 * Checks how one engine sample, weighted by the time since the sample before it, is added to the
 * running sums of distance, injector milliseconds and hours in a snapshot. The tests fill a
 * snapshot through Sample, pass it to IntegrateSample with the current and the previous tick, and
 * compare the accumulators with sums worked out by hand. Current, Trip, Total and Tank gain the
 * same amounts, while Traffic gains only at low speed.
 */
#include "trip/trip_accumulator.h"

#include <gtest/gtest.h>

namespace {

EngineSnapshot Sample(double rpm, double speed, double inj) {
    EngineSnapshot s;
    s.rpm = rpm;
    s.speed_kmh = speed;
    s.inj_ms = inj;
    return s;
}

void ExpectAcc(const TripAccumulator& a, double trip, double inj, double time) {
    EXPECT_DOUBLE_EQ(a.trip, trip);
    EXPECT_DOUBLE_EQ(a.inj, inj);
    EXPECT_DOUBLE_EQ(a.time, time);
}

}  // namespace

TEST(IntegrateSample, WorkedExample) {
    EngineSnapshot s = Sample(3000, 60, 4.0);
    IntegrateSample(s, 2000, 1000);
    // 1000 ms are 1/3600 h, so 60 km/h adds 1/60 km, and 4 ms a revolution at 3000 rpm, 720000 ms
    // an hour, adds 200 ms. The EXPECT_EQ checks below are exact, so regrouping the factors in the
    // integration can fail them in the last bit.
    const double hours = 1000 * 0.001 * (1.0 / 60) * (1.0 / 60);
    EXPECT_DOUBLE_EQ(hours, 1.0 / 3600);
    for (const TripAccumulator* a : {&s.Current, &s.Trip, &s.Total, &s.Tank}) {
        EXPECT_EQ(a->time, hours);
        EXPECT_EQ(a->trip, 60 * hours);
        EXPECT_EQ(a->inj, ((4.0 * 60) * 3000) * hours);
        ExpectAcc(*a, 1.0 / 60, 200, 1.0 / 3600);
    }
    ExpectAcc(s.Traffic, 0, 0, 0);
}

// The interval a sample covers: the ticks between two samples, modulo 2^32, and
// never more than the longest exchange (a longer one is the process standing
// still, not driving); distance and fuel follow the time.
TEST(IntegrateSample, ElapsedTimes) {
    const std::uint32_t bound = kMaxSampleIntervalMs;
    struct Row {
        const char* legend;
        // The difference is unsigned: 256 - 0xFFFFFF00 wraps to 512, and 0 - 1 is the largest
        // value. A last of 0 stands for no earlier sample, so nothing is counted.
        std::uint32_t last, now;
        double counted_ms;
    } rows[] = {
        {"an ordinary poll", 1000, 1130, 130},
        {"exactly the longest exchange", 1000, 1000 + bound, bound},
        {"one ms above it: the bound", 1000, 1000 + bound + 1, bound},
        {"an hour's stall (stopped, debugger, frozen host): the bound", 1, 3600001, bound},
        {"the longest tick difference there is: the bound", 1, 0, bound},
        {"counter wraps", 0xFFFFFF00u, 256, 512},
        {"counter wraps in a stall: the bound", 0xFFFFFF00u, bound, bound},
        {"no previous sample", 0, 5000, 0},
    };
    for (const Row& row : rows) {
        EngineSnapshot s = Sample(800, 30, 2.0);
        IntegrateSample(s, row.now, row.last);
        const double hours = row.counted_ms * 0.001 * (1.0 / 60) * (1.0 / 60);
        for (const TripAccumulator* a : {&s.Current, &s.Trip, &s.Total, &s.Tank}) {
            EXPECT_EQ(a->time, hours) << row.legend;
            EXPECT_EQ(a->trip, 30 * hours) << row.legend;
            EXPECT_EQ(a->inj, ((2.0 * 60) * 800) * hours) << row.legend;
        }
    }
}

TEST(IntegrateSample, TrafficOnlyBelowSevenKmh) {
    struct Row {
        double speed;
        bool traffic;
    } rows[] = {{0, true}, {6, true}, {6.999, true}, {7, false}, {7.001, false}, {120, false}};
    for (const Row& row : rows) {
        EngineSnapshot s = Sample(900, row.speed, 2.5);
        // The previous tick is 1, since 0 would mean no earlier sample and add nothing.
        IntegrateSample(s, 1001, 1);
        // Time decides here because at speed 0 the distance is 0 with or without traffic.
        EXPECT_EQ(s.Traffic.time > 0, row.traffic) << row.speed;
        EXPECT_GT(s.Total.time, 0) << row.speed;
        EXPECT_EQ(s.Traffic.trip, row.traffic ? s.Total.trip : 0) << row.speed;
    }
}

TEST(IntegrateSample, AddsToWhatIsThere) {
    EngineSnapshot s = Sample(3000, 60, 4.0);
    s.Total = {100, 5000, 2};
    IntegrateSample(s, 2000, 1000);
    ExpectAcc(s.Total, 100 + 1.0 / 60, 5200, 2 + 1.0 / 3600);
    ExpectAcc(s.Current, 1.0 / 60, 200, 1.0 / 3600);
}

TEST(Accumulator, ClearAndAdd) {
    TripAccumulator a{1, 2, 3};
    AddAccumulator(a, {0.5, 0.25, 0.125});
    ExpectAcc(a, 1.5, 2.25, 3.125);
    EXPECT_EQ(&ClearAccumulator(a), &a);
    ExpectAcc(a, 0, 0, 0);
}
