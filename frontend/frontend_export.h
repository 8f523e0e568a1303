#pragma once
// The main cycle's export of the ten trip-computer variables to the car PC's
// front-end, once per fresh sample, on the main thread.

#include "trip/trip_accumulator.h"
#include "trip/trip_stats.h"

class FrontEndBus;

// Builds the ten commands and delivers them on `bus` (the session bus in the
// program, a private bus in tests and benchmarks). A missing, broken or hung
// front-end ends the export early and silently; nothing is kept between samples but
// the bus connection itself, so every sample starts again with the presence test.
// Never throws.
void ExportFrontEndVariables(FrontEndBus& bus, const EngineSnapshot& s, const TripStats& trip,
                             const TripStats& total, double rangeKm, double instantL100,
                             char decimal_sep);
