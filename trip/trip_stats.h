#pragma once
// Subsystem: the trip statistics.
// Figures derived from the accumulators and from the newest sample.

#include "trip/trip_accumulator.h"

#include <cstdint>

// Statistics of one accumulator, bound to it for good.
struct TripStats {
    explicit TripStats(const TripAccumulator& bound) : acc(bound) {}
    const TripAccumulator& acc;
    double fuel = 0;         // l
    double flow = 0;         // l/h
    double consumption = 0;  // l/100 km
    double cost = 0;         // currency of the litre price
    double avg_speed = 0;    // km/h
};

void UpdateTripStats(TripStats& stats, double inj_vol, std::int32_t cyl, double liter_cost);
// The five in the order Current, Trip, Total, Traffic, Tank.
void UpdateAllTripStats(TripStats& current, TripStats& trip, TripStats& total, TripStats& traffic,
                        TripStats& tank, double inj_vol, std::int32_t cyl, double liter_cost);
// Fuel flow of the newest sample, l/h.
double InstantFlow(const EngineSnapshot& snapshot, double inj_vol, std::int32_t cyl);
// l/100 km at the newest sample's speed; 0 at standstill.
double InstantConsumption(double flow_lph, double speed_kmh);
// km the fuel left in the tank allows at the consumption since the last refuel.
double RemainingRange(double tank, const TripStats& tank_stats);
