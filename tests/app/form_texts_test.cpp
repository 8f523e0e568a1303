// The texts the form gives its window: the eleven readout panels and the value
// cells of the statistics table, each from the right figure with its decimals,
// unit and separators.

#include "app/readout_texts.h"
#include "app/stats_table_texts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace {

// Every point of text becomes the decimal separator.
std::string Localised(std::string text, char decimal_sep) {
    // Replaces each point in the text, which is right only because the expected texts have points
    // in their numbers and none in their units. With a point as separator the text stays as it is.
    std::replace(text.begin(), text.end(), '.', decimal_sep);
    return text;
}

// Fills the rates and the Trip accumulator only; the other accumulators keep their initial values,
// as the panels take their totals from Trip alone.
EngineSnapshot Sample(double rpm, double speed_kmh, double inj_ms, double trip_km, double trip_h) {
    EngineSnapshot s;
    s.rpm = rpm;
    s.speed_kmh = speed_kmh;
    s.inj_ms = inj_ms;
    s.Trip.trip = trip_km;
    s.Trip.time = trip_h;
    return s;
}

TEST(ReadoutTexts, EachPanelShowsItsFigureWithItsDecimalsAndUnit) {
    using Field = std::string ReadoutTexts::*;
    // A row lists just the panels it is about, as pairs of member pointer and text, so an edge
    // case needs no expectations for the other panels.
    struct Row {
        const char* legend;
        EngineSnapshot s;
        double fuel, consumption, avg_speed;  // of the Trip statistics
        double flow, instant, range;          // derived by the cycle in the same tick
        char decimal_sep, time_sep;
        std::vector<std::pair<Field, const char*>> expected;  // with a point for the separator
    };
    // The figures need not agree with each other, which shows whether a panel uses the one it is
    // given. In the first row 1.5 l over 12.34 km would be 12.2 l/100, yet pnlFullComp must show
    // the 7.24 passed in, as 7.2. Times drop whole days and fractions of a second: 25.5 h leaves
    // 1.5 h, or 01:30:00, and 1.9 s gives 00:00:01.
    const Row rows[] = {
        {"moving: every panel its own figure",
         Sample(2950, 60, 2.56, 12.34, 0.5), 1.5, 7.24, 24.68, 2.41664, 4.02773, 512.34, '.', ':',
         {{&ReadoutTexts::pnlInj, "2.560 мс"},
          {&ReadoutTexts::pnlInjHour, "2.417 л/ч"},
          {&ReadoutTexts::pnlSpeed, "60.0 км/ч"},
          {&ReadoutTexts::pnlCur, "4.0 л/100"},
          {&ReadoutTexts::pnlRPM, "2950.0 об/мин"},
          {&ReadoutTexts::pnlTrip, "12.3 км"},
          {&ReadoutTexts::pnlVolFull, "1.500 л"},
          {&ReadoutTexts::pnlFullComp, "7.2 л/100"},
          {&ReadoutTexts::pnlAvSpeed, "24.7 км/ч"},
          {&ReadoutTexts::pnlTime, "00:30:00"},
          {&ReadoutTexts::pnlPrevFullComp, "512.3 км"}}},
        {"standstill: the instant consumption is 0 and still shown",
         Sample(800, 0, 1.024, 0, 0), 0, 0, 0, 0.5, 0, 0, '.', ':',
         {{&ReadoutTexts::pnlSpeed, "0.0 км/ч"},
          {&ReadoutTexts::pnlCur, "0.0 л/100"},
          {&ReadoutTexts::pnlPrevFullComp, "0.0 км"},
          {&ReadoutTexts::pnlTime, "00:00:00"}}},
        {"more fuel used than the tank holds: a negative range",
         Sample(2000, 50, 2, 700, 10), 65, 9.3, 70, 2, 4, -35.26, '.', ':',
         {{&ReadoutTexts::pnlPrevFullComp, "-35.3 км"}}},
        {"25 h 30 min of driving wraps to the time of day",
         Sample(0, 0, 0, 0, 25.5), 0, 0, 0, 0, 0, 0, '.', ':', {{&ReadoutTexts::pnlTime, "01:30:00"}}},
        {"1.9 s of driving", Sample(0, 0, 0, 0, 1.9 / 3600), 0, 0, 0, 0, 0, 0, '.', ':',
         {{&ReadoutTexts::pnlTime, "00:00:01"}}},
        {"a million km switches to the scientific form", Sample(0, 0, 0, 1e6, 0), 0, 0, 0, 0, 0, 0, '.', ':',
         {{&ReadoutTexts::pnlTrip, "1E6 км"}}},
        {"past a million km six significant digits", Sample(0, 0, 0, 1234567, 0), 0, 0, 0, 0, 0, 0, '.', ':',
         {{&ReadoutTexts::pnlTrip, "1.23457E6 км"}}},
        {"a Russian decimal comma and another time separator",
         Sample(2950, 60, 2.56, 12.34, 25.5), 1.5, 7.24, 24.68, 2.41664, 4.02773, 512.34, ',', '.',
         {{&ReadoutTexts::pnlRPM, "2950.0 об/мин"},
          {&ReadoutTexts::pnlInj, "2.560 мс"},
          {&ReadoutTexts::pnlFullComp, "7.2 л/100"},
          {&ReadoutTexts::pnlTime, "01:30:00"}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.legend);
        // The statistics are bound to the row's accumulator, then their figures are overwritten by
        // hand, so this test covers only the formatting and not the calculation behind it.
        TripStats trip(row.s.Trip);
        trip.fuel = row.fuel;
        trip.consumption = row.consumption;
        trip.avg_speed = row.avg_speed;
        const ReadoutTexts texts =
            MakeReadoutTexts(row.s, trip, row.flow, row.instant, row.range, row.decimal_sep, row.time_sep);
        for (const auto& [field, text] : row.expected) {
            std::string expected = Localised(text, row.decimal_sep);
            // The time separator must be replaced after the decimal one. In the last row 01:30:00
            // becomes 01.30.00; done the other way round, Localised would turn those new points
            // into commas.
            if (field == &ReadoutTexts::pnlTime) std::replace(expected.begin(), expected.end(), ':', row.time_sep);
            EXPECT_EQ(texts.*field, expected) << text;
        }
    }
}

TEST(StatsTableTexts, ColumnsAreTotalTrafficTripTankCurrentAndRowsKeepTheirDecimals) {
    // The first five figures go into the statistics, while trip_km and time_h go into the
    // accumulator, since the table takes distance and time from there. The time is shown as a time
    // of day: Total's 100 h is four days and 4 h, hence 04:00:00.
    struct Figures {
        double fuel, flow, consumption, cost, avg_speed, trip_km, time_h;
    };
    struct Accumulator {
        const char* name;
        TripAccumulator EngineSnapshot::*acc;
        Figures figures;
        // The seven texts stand in the order of the table's rows, which is also the order of the
        // members of Figures.
        StatsTableTexts::Column texts;  // with a point for the separator
    };
    // Figures that differ in every accumulator and every row, so a swap shows.
    const Accumulator accumulators[] = {
        {"Total", &EngineSnapshot::Total, {123.4567, 5.56, 8.04, 2716.06, 45.67, 1234.56, 100},
         {"123.457", "5.6", "8.0", "2716.06", "45.7", "1234.6", "04:00:00"}},
        {"Traffic (no time, no distance)", &EngineSnapshot::Traffic, {2.5, 0, 0, 55, 0, 0, 0},
         {"2.500", "0.0", "0.0", "55.00", "0.0", "0.0", "00:00:00"}},
        {"Trip (1.5 l at 22 a litre)", &EngineSnapshot::Trip, {1.5, 3, 7.5, 33, 40, 20, 0.5},
         {"1.500", "3.0", "7.5", "33.00", "40.0", "20.0", "00:30:00"}},
        {"Tank", &EngineSnapshot::Tank, {12.345, 4.4, 9.9, 271.59, 50.5, 124.7, 2.25},
         {"12.345", "4.4", "9.9", "271.59", "50.5", "124.7", "02:15:00"}},
        {"Current", &EngineSnapshot::Current, {0.01, 1.2, 6.1, 0.22, 12.3, 0.2, 1.9 / 3600},
         {"0.010", "1.2", "6.1", "0.22", "12.3", "0.2", "00:00:01"}},
    };
    EngineSnapshot s;
    // Each of these refers to an accumulator inside s, so s is declared first and has to outlive
    // them. The distances and times written into s below are therefore seen through them.
    TripStats current(s.Current), trip(s.Trip), total(s.Total), traffic(s.Traffic), tank(s.Tank);
    for (const Accumulator& a : accumulators) {
        TripAccumulator& acc = s.*a.acc;
        acc.trip = a.figures.trip_km;
        acc.time = a.figures.time_h;
        // Finds the statistics that belong to the accumulator by comparing member pointers;
        // whatever matches none of the first four is Current. An accumulator added to the list
        // without a branch here would overwrite Current's figures.
        TripStats& stats = a.acc == &EngineSnapshot::Total     ? total
                           : a.acc == &EngineSnapshot::Traffic ? traffic
                           : a.acc == &EngineSnapshot::Trip    ? trip
                           : a.acc == &EngineSnapshot::Tank    ? tank
                                                               : current;
        // Set directly and out of step with distance and time, so a table that recalculated would
        // be caught: Total's 1234.56 km in 100 h would average 12.3, but the cell must show the
        // stored 45.67 as 45.7.
        stats.fuel = a.figures.fuel;
        stats.flow = a.figures.flow;
        stats.consumption = a.figures.consumption;
        stats.cost = a.figures.cost;
        stats.avg_speed = a.figures.avg_speed;
    }
    for (const char decimal_sep : {'.', ','}) {
        SCOPED_TRACE(std::string("decimal separator ") + decimal_sep);
        // The arguments run current, trip, total, traffic, tank, while the columns run Total,
        // Traffic, Trip, Tank, Current. All five have the same type, so the compiler would accept
        // a swapped pair; only the differing figures reveal it.
        const StatsTableTexts table = MakeStatsTableTexts(current, trip, total, traffic, tank, decimal_sep, ':');
        for (int column = 0; column < kStatsValueColumns; ++column) {
            // The column number also indexes accumulators, so that list must stay in column order
            // and hold at least kStatsValueColumns entries.
            SCOPED_TRACE(accumulators[column].name);
            for (int row = 0; row < kStatsValueRows; ++row) {
                EXPECT_EQ(table.columns[column][row], Localised(accumulators[column].texts[row], decimal_sep))
                    << "grid row " << row + 1;
            }
        }
    }
}

}  // namespace
