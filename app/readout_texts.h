#pragma once
// Subsystem: the main window.
// The texts of the eleven readout panels of the page "Текущие": each value by the
// text rules with its decimals and unit, the Trip driving time as hh:mm:ss.

#include "trip/trip_accumulator.h"
#include "trip/trip_stats.h"

#include <string>

struct ReadoutTexts {
    std::string pnlInj;           // inj_ms, 3 decimals, " мс"
    std::string pnlInjHour;       // flow, 3 decimals, " л/ч"
    std::string pnlSpeed;         // speed_kmh, 1 decimal, " км/ч"
    std::string pnlCur;           // instant consumption, 1 decimal, " л/100"
    std::string pnlRPM;           // rpm, 1 decimal, " об/мин"
    std::string pnlTrip;          // Trip distance, 1 decimal, " км"
    std::string pnlVolFull;       // Trip fuel, 3 decimals, " л"
    std::string pnlFullComp;      // Trip consumption, 1 decimal, " л/100"
    std::string pnlAvSpeed;       // Trip average speed, 1 decimal, " км/ч"
    std::string pnlTime;          // Trip time as hh:mm:ss
    std::string pnlPrevFullComp;  // remaining range, 1 decimal, " км"
};

// Calls show(panel, text) for each of a form's eleven readout panels, the form's
// member of the same name as the text's.
template <class Form, class Show>
void ForEachReadout(Form& form, const ReadoutTexts& t, Show&& show) {
    show(form.pnlInj, t.pnlInj);
    show(form.pnlInjHour, t.pnlInjHour);
    show(form.pnlSpeed, t.pnlSpeed);
    show(form.pnlCur, t.pnlCur);
    show(form.pnlRPM, t.pnlRPM);
    show(form.pnlTrip, t.pnlTrip);
    show(form.pnlVolFull, t.pnlVolFull);
    show(form.pnlFullComp, t.pnlFullComp);
    show(form.pnlAvSpeed, t.pnlAvSpeed);
    show(form.pnlTime, t.pnlTime);
    show(form.pnlPrevFullComp, t.pnlPrevFullComp);
}

// From the window's sample (its Trip accumulator for distance and time), the Trip
// statistics and the three figures the main cycle derived in the same tick.
ReadoutTexts MakeReadoutTexts(const EngineSnapshot& s, const TripStats& trip_stats, double flowLph,
                              double instantL100, double rangeKm, char decimal_sep, char time_sep);
