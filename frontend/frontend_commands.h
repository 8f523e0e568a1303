#pragma once
// Subsystem: the front-end export.
// The ten commands that set the trip computer's variables in the car PC's front-end.
// Choosing the values and writing the texts needs no bus, so it is kept apart from
// the transport.

#include "trip/trip_accumulator.h"
#include "trip/trip_stats.h"

#include <string>
#include <vector>

// "SETVAR;<name>;<value>" for vimk_rpm, vimk_speed, vimk_dstrem, vimk_ovrdst,
// vimk_trpdst, vimk_ovrfuel, vimk_trpfuel, vimk_insfe, vimk_trpfe, vimk_avgfe, in
// this order; each value by FixedText with one decimal, nothing after it.
// `s` is the window's snapshot, `trip` and `total` the statistics of its Trip and
// Total accumulators, `rangeKm` and `instantL100` the readings of the same tick.
std::vector<std::string> FrontEndCommands(const EngineSnapshot& s, const TripStats& trip,
                                          const TripStats& total, double rangeKm,
                                          double instantL100, char decimal_sep);
