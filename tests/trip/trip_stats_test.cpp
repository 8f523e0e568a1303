/*
 * Checks the figures derived from an accumulator: fuel, hourly flow, average speed, consumption
 * per 100 km and cost, and from the tank's figures the remaining range. A TripStats is bound to
 * one accumulator when constructed, and UpdateTripStats recomputes its fields from that
 * accumulator's present sums. The instant functions give flow and consumption from a single
 * snapshot instead.
 */
#include "trip/trip_stats.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {
// NaN is unequal to 0, so a divisor guard written as != 0 would let it through; the NaN cases
// below catch that.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
}

TEST(UpdateTripStats, WorkedExample) {
    TripAccumulator a{1.0 / 60, 200, 1.0 / 3600};
    TripStats st(a);
    // 200 ms of injection is 0.2/60 min; times 160 * 0.001, 4 cylinders and 0.5 it gives 0.0010667
    // of fuel. Divided by 1/3600 h that is a flow of 3.84, 100 * fuel / (1/60 km) is 6.4, and 22 *
    // fuel is the cost.
    UpdateTripStats(st, 160, 4, 22);
    EXPECT_DOUBLE_EQ(st.fuel, 0.0010666666666666667);
    EXPECT_DOUBLE_EQ(st.flow, 3.84);
    EXPECT_DOUBLE_EQ(st.avg_speed, 60);
    EXPECT_DOUBLE_EQ(st.consumption, 6.4);
    EXPECT_DOUBLE_EQ(st.cost, 0.023466666666666667);
    EXPECT_EQ(st.fuel, 200 * 0.001 * (1.0 / 60) * 160 * 0.001 * 4 * 0.5);
}

TEST(UpdateTripStats, ZeroAndNaNDivisorsGiveZero) {
    struct Row {
        const char* legend;
        TripAccumulator acc;
        // Flow and average speed both divide by time, so flow_zero covers the two; consumption
        // divides by trip.
        bool fuel_positive, flow_zero, consumption_zero;
    } rows[] = {
        {"time 0", {1, 500, 0}, true, true, false},
        {"trip 0 while idling", {0, 500, 0.1}, true, false, true},
        {"time NaN", {1, 500, kNaN}, true, true, false},
        {"trip NaN", {kNaN, 500, 0.1}, true, false, true},
        {"all zero", {0, 0, 0}, false, true, true},
    };
    for (const Row& row : rows) {
        TripStats st(row.acc);
        UpdateTripStats(st, 160, 4, 22);
        EXPECT_EQ(st.fuel > 0, row.fuel_positive) << row.legend;
        EXPECT_EQ(st.cost, 22 * st.fuel) << row.legend;
        if (row.flow_zero) {
            EXPECT_EQ(st.flow, 0) << row.legend;
            EXPECT_EQ(st.avg_speed, 0) << row.legend;
        } else {
            EXPECT_GT(st.flow, 0) << row.legend;
        }
        if (row.consumption_zero) {
            EXPECT_EQ(st.consumption, 0) << row.legend;
        }
    }
}

TEST(UpdateTripStats, NoCylindersMeansNoFuel) {
    TripAccumulator a{10, 5000, 0.2};
    TripStats st(a);
    UpdateTripStats(st, 160, 0, 22);
    EXPECT_EQ(st.fuel, 0);
    EXPECT_EQ(st.flow, 0);
    EXPECT_EQ(st.consumption, 0);
    EXPECT_EQ(st.cost, 0);
    // Distance over time does not depend on the cylinders: 10 / 0.2 stays 50.
    EXPECT_EQ(st.avg_speed, 50);
    EngineSnapshot s;
    s.rpm = 3000;
    s.inj_ms = 4;
    EXPECT_EQ(InstantFlow(s, 160, 0), 0);
}

TEST(UpdateAllTripStats, RecomputesAllFiveFromTheirOwnAccumulators) {
    EngineSnapshot s;
    s.Current = {1, 100, 0.1};
    s.Trip = {2, 200, 0.2};
    s.Total = {3, 300, 0.3};
    s.Traffic = {4, 400, 0.4};
    s.Tank = {5, 500, 0.5};
    // The five sums are multiples of one another, so each average speed is 10, and only the fuel,
    // k times the first, shows a mix-up of accumulators.
    TripStats c(s.Current), t(s.Trip), tot(s.Total), tr(s.Traffic), tank(s.Tank);
    UpdateAllTripStats(c, t, tot, tr, tank, 160, 4, 22);
    int k = 1;
    for (TripStats* st : {&c, &t, &tot, &tr, &tank}) {
        EXPECT_DOUBLE_EQ(st->avg_speed, 10) << k;
        EXPECT_DOUBLE_EQ(st->fuel, k * 100 * 0.001 / 60 * 160 * 0.001 * 4 * 0.5) << k;
        ++k;
    }
    // Bound for good: a later change of the accumulator shows at the next update.
    s.Trip.trip = 4;
    UpdateAllTripStats(c, t, tot, tr, tank, 160, 4, 22);
    EXPECT_DOUBLE_EQ(t.avg_speed, 20);
}

TEST(Instant, FlowAndConsumption) {
    EngineSnapshot s;
    s.rpm = 3000;
    s.inj_ms = 4.0;
    s.speed_kmh = 60;
    const double flow = InstantFlow(s, 160, 4);
    EXPECT_DOUBLE_EQ(flow, 3.84);
    EXPECT_DOUBLE_EQ(InstantConsumption(flow, 60), 6.4);
    EXPECT_EQ(InstantConsumption(flow, 0), 0);
    EXPECT_EQ(InstantConsumption(flow, kNaN), 0);
}

TEST(RemainingRange, Cases) {
    TripAccumulator a;
    TripStats tank(a);
    // Fuel and consumption are set by hand, without UpdateTripStats, which would overwrite them
    // from the empty accumulator.
    tank.fuel = 10;
    tank.consumption = 8;
    EXPECT_DOUBLE_EQ(RemainingRange(60, tank), 625);
    tank.fuel = 70;
    // An overdrawn tank is not limited to 0: (60 - 70) / 8 * 100 = -125.
    EXPECT_DOUBLE_EQ(RemainingRange(60, tank), -125);
    tank.consumption = 0;
    EXPECT_EQ(RemainingRange(60, tank), 0);
    tank.consumption = kNaN;
    EXPECT_EQ(RemainingRange(60, tank), 0);
}

TEST(RemainingRange, ZeroRightAfterRefuel) {
    TripAccumulator a;  // cleared Tank
    TripStats tank(a);
    // With no distance yet the consumption is 0, so the range is 0 instead of a division by zero.
    UpdateTripStats(tank, 160, 4, 22);
    EXPECT_EQ(RemainingRange(60, tank), 0);
}
