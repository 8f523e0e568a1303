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

TEST(IntegrateSample, ElapsedTimes) {
    struct Row {
        const char* legend;
        std::uint32_t last, now;
        double hours;
    } rows[] = {
        {"one hour", 1, 3600001, 1.0},
        {"counter wraps", 0xFFFFFF00u, 256, 512.0 / 3600000},
        {"no previous sample", 0, 5000, 0},
    };
    for (const Row& row : rows) {
        EngineSnapshot s = Sample(800, 30, 2.0);
        IntegrateSample(s, row.now, row.last);
        EXPECT_DOUBLE_EQ(s.Total.time, row.hours) << row.legend;
    }
}

TEST(IntegrateSample, TrafficOnlyBelowSevenKmh) {
    struct Row {
        double speed;
        bool traffic;
    } rows[] = {{0, true}, {6, true}, {6.999, true}, {7, false}, {7.001, false}, {120, false}};
    for (const Row& row : rows) {
        EngineSnapshot s = Sample(900, row.speed, 2.5);
        IntegrateSample(s, 1001, 1);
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
