/*
 * Formats one sample and its derived figures into display texts; the statistics must be up to date
 * before the call.
 */
#include "app/readout_texts.h"

#include "ui/text_rules.h"

ReadoutTexts MakeReadoutTexts(const EngineSnapshot& s, const TripStats& trip_stats, double flowLph,
                              double instantL100, double rangeKm, char decimal_sep, char time_sep) {
    // The unit brings its own leading space: 2.5 with one decimal and a comma gives "2,5 км".
    const auto fixed = [decimal_sep](double value, int decimals, const char* unit) {
        return FixedText(value, decimals, decimal_sep) + unit;
    };
    ReadoutTexts t;
    t.pnlInj = fixed(s.inj_ms, 3, " мс");
    t.pnlInjHour = fixed(flowLph, 3, " л/ч");
    t.pnlSpeed = fixed(s.speed_kmh, 1, " км/ч");
    t.pnlCur = fixed(instantL100, 1, " л/100");
    t.pnlRPM = fixed(s.rpm, 1, " об/мин");
    // Distance and time come from the snapshot, fuel and averages from trip_stats, so both must
    // describe the same trip.
    t.pnlTrip = fixed(s.Trip.trip, 1, " км");
    t.pnlVolFull = fixed(trip_stats.fuel, 3, " л");
    t.pnlFullComp = fixed(trip_stats.consumption, 1, " л/100");
    t.pnlAvSpeed = fixed(trip_stats.avg_speed, 1, " км/ч");
    t.pnlTime = HoursText(s.Trip.time, time_sep);
    t.pnlPrevFullComp = fixed(rangeKm, 1, " км");
    return t;
}
