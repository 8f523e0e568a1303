#pragma once
// Subsystem: the statistics table.
// The value cells of the statistics table sg1: one column per accumulator in the
// order Total, Traffic, Trip, Tank, Current (grid columns 1 to 5), one row per
// quantity (grid rows 1 to 7): fuel (3 decimals), flow, consumption (1), cost (2),
// average speed, distance (1), time as hh:mm:ss. No unit suffixes.

#include "trip/trip_stats.h"

#include <array>
#include <string>

inline constexpr int kStatsValueColumns = 5;
inline constexpr int kStatsValueRows = 7;

// The fixed cells: row 0 names the accumulators over grid columns 1 to 5, column 0
// names the quantities down grid rows 1 to 7.
inline constexpr std::array<const char*, kStatsValueColumns> kStatsColumnHeaders{
    "Всего", "В пробках", "Путь", "После заправки", "Текущие"};
inline constexpr std::array<const char*, kStatsValueRows> kStatsRowHeaders{
    "Потрачено топлива", "Расход топлива (л/ч)", "Расход топлива (л/100км)", "Стоимость (р)",
    "Скорость (км/ч)",   "Путь (км)",            "Время"};

// The grid once set up: 6 columns, 8 rows, the header column this many pixels wide.
inline constexpr int kStatsGridColumns = kStatsValueColumns + 1;
inline constexpr int kStatsGridRows = kStatsValueRows + 1;
inline constexpr int kStatsHeaderColumnWidth = 300;

// columns[c][r] is the text of grid column c + 1, grid row r + 1.
struct StatsTableTexts {
    using Column = std::array<std::string, kStatsValueRows>;
    std::array<Column, kStatsValueColumns> columns;
};

// Writes the value cells through write(column, row, text): grid columns 1 to 5,
// rows 1 to 7.
template <class Write>
void ForEachStatsValueCell(const StatsTableTexts& texts, Write&& write) {
    for (int column = 0; column < kStatsValueColumns; ++column) {
        for (int row = 0; row < kStatsValueRows; ++row) write(column + 1, row + 1, texts.columns[column][row]);
    }
}

// Rows 1 to 7 of one column, from one accumulator's statistics.
StatsTableTexts::Column StatsColumnTexts(const TripStats& stats, char decimal_sep, char time_sep);
// All five columns, from the window's five statistics.
StatsTableTexts MakeStatsTableTexts(const TripStats& current, const TripStats& trip,
                                    const TripStats& total, const TripStats& traffic,
                                    const TripStats& tank, char decimal_sep, char time_sep);
