#pragma once
// The statistics grid sg1: the five accumulators side by side, one column each
// (Total, Traffic, Trip, Tank, Current), one row per quantity. Row 0 and column 0
// are fixed header cells; the value cells are written on every fresh sample.

#include "trip/trip_stats.h"

#include <string>

class QTableWidget;
class QWidget;

// The grid as the window's resource has it: 6 x 6 cells, black, fixed row and
// column in dark grey, the parent's font, 90 x 35 cells, no editing, one cell
// selectable at a time; it keeps filling parent as parent resizes.
QTableWidget* CreateStatsGrid(QWidget* parent);
// Headers, 8 rows, column 0 300 pixels wide.
void SetUpStatsTable(QTableWidget* sg1);
void RefreshStatsTable(QTableWidget* sg1, const TripStats& current, const TripStats& trip,
                       const TripStats& total, const TripStats& traffic, const TripStats& tank,
                       char decimal_sep, char time_sep);
// One cell's text; a cell outside the grid's current size is not written.
void WriteStatsCell(QTableWidget* sg1, int row, int column, const std::string& text);
// Rows 1 to 7 of one column.
void FillStatsColumn(const TripStats& stats, QTableWidget* sg1, int column, char decimal_sep,
                     char time_sep);
