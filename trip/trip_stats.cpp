/*
 * Turns accumulated sums into fuel, averages and cost, and the newest sample into momentary
 * figures. UpdateTripStats works out the fuel first because flow, consumption and cost derive from
 * it. RemainingRange reads those stored results, so the tank's statistics must be updated before
 * it is called.
 */
#include "trip/trip_stats.h"

#include <cmath>

namespace {
// A divisor that is 0 or not a number guards its quotient to 0.
bool IsZero(double v) { return v == 0.0 || std::isnan(v); }
}  // namespace

void UpdateTripStats(TripStats& st, double inj_vol, std::int32_t cyl, double liter_cost) {
    const TripAccumulator& a = st.acc;
    // Milliseconds become minutes, inj_vol (ml per minute) gives millilitres, then litres; the
    // half stands for one injection per cylinder every two revolutions. For example, 3 ms over
    // 120000 revolutions is 360000, which with inj_vol 200 and 4 cylinders gives 2.4 l.
    st.fuel = a.inj * 0.001 * (1.0 / 60) * inj_vol * 0.001 * cyl * 0.5;
    if (!IsZero(a.time)) {
        st.flow = st.fuel / a.time;
        st.avg_speed = a.trip / a.time;
    } else {
        st.flow = 0;
        st.avg_speed = 0;
    }
    st.consumption = IsZero(a.trip) ? 0 : (100 * st.fuel) / a.trip;
    st.cost = liter_cost * st.fuel;
}

void UpdateAllTripStats(TripStats& current, TripStats& trip, TripStats& total, TripStats& traffic,
                        TripStats& tank, double inj_vol, std::int32_t cyl, double liter_cost) {
    UpdateTripStats(current, inj_vol, cyl, liter_cost);
    UpdateTripStats(trip, inj_vol, cyl, liter_cost);
    UpdateTripStats(total, inj_vol, cyl, liter_cost);
    UpdateTripStats(traffic, inj_vol, cyl, liter_cost);
    UpdateTripStats(tank, inj_vol, cyl, liter_cost);
}

double InstantFlow(const EngineSnapshot& s, double inj_vol, std::int32_t cyl) {
    return s.inj_ms * 0.001 * (1.0 / 60) * s.rpm * cyl * 0.5 * inj_vol * 0.001 * 60;
}

double InstantConsumption(double flow_lph, double speed_kmh) {
    return IsZero(speed_kmh) ? 0 : (100 * flow_lph) / speed_kmh;
}

double RemainingRange(double tank, const TripStats& tank_stats) {
    if (IsZero(tank_stats.consumption)) return 0;
    // With 40 l in tank, 10 l used and 6 l/100 km, this gives 30 / 6 * 100 = 500 km.
    return ((tank - tank_stats.fuel) / tank_stats.consumption) * 100;
}
