#pragma once
// Subsystem: the statistics table.
// The statistics grid sg1: the five accumulators side by side, one column each
// (Total, Traffic, Trip, Tank, Current), one row per quantity. Row 0 and column 0
// are fixed header cells; the value cells are written on every fresh sample.

#include "app/stats_table_texts.h"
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
// Writes the value cells (rows 1 to 7 of columns 1 to 5).
void ShowStatsTableTexts(QTableWidget* sg1, const StatsTableTexts& texts);
