#pragma once
// Subsystem: the main window.
// Number and duration texts shared by the readouts, the table and the front-end export.
// The separators come from the user's locale once at start and are passed in.

#include <string>

// Fixed notation with precision 6: `decimals` places but never more than six
// significant digits, halves away from zero; past six integer digits the
// scientific form (1.23457E6).
std::string FixedText(double value, int decimals, char decimal_sep);
// A duration in hours as "hh:mm:ss" of a day: 25.5 h gives 01:30:00.
std::string HoursText(double hours, char time_sep);
