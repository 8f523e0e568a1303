#pragma once
// The value cells of the statistics table sg1: one column per accumulator in the
// order Total, Traffic, Trip, Tank, Current (grid columns 1 to 5), one row per
// quantity (grid rows 1 to 7): fuel (3 decimals), flow, consumption (1), cost (2),
// average speed, distance (1), time as hh:mm:ss. No unit suffixes.

#include "trip/trip_stats.h"

#include <array>
#include <string>

inline constexpr int kStatsValueColumns = 5;
inline constexpr int kStatsValueRows = 7;

// columns[c][r] is the text of grid column c + 1, grid row r + 1.
struct StatsTableTexts {
    using Column = std::array<std::string, kStatsValueRows>;
    std::array<Column, kStatsValueColumns> columns;
};

// Rows 1 to 7 of one column, from one accumulator's statistics.
StatsTableTexts::Column StatsColumnTexts(const TripStats& stats, char decimal_sep, char time_sep);
// All five columns, from the window's five statistics.
StatsTableTexts MakeStatsTableTexts(const TripStats& current, const TripStats& trip,
                                    const TripStats& total, const TripStats& traffic,
                                    const TripStats& tank, char decimal_sep, char time_sep);
