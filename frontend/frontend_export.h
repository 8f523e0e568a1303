#pragma once
// Subsystem: the front-end export.
// The main cycle's export of the ten trip-computer variables to the car PC's
// front-end, once per fresh sample.
//
// The texts are built on the calling thread (the main thread, inside the tick) and
// handed to the export thread, which delivers them; the tick never waits for the
// front-end or the bus (see frontend_exporter.h for why the delivery left the tick).

#include "frontend/frontend_exporter.h"
#include "trip/trip_accumulator.h"
#include "trip/trip_stats.h"

// Builds the ten commands and posts them to `exporter` (in the program one on the
// session bus, in tests and benchmarks one on a private bus). The export thread
// takes the newest sample; a missing, broken or hung front-end ends that sample's
// delivery early and silently, and the next sample starts again with the presence
// test. Main thread (the exporter's owner). Never throws and never blocks.
void ExportFrontEndVariables(FrontEndExporter& exporter, const EngineSnapshot& s,
                             const TripStats& trip, const TripStats& total, double rangeKm,
                             double instantL100, char decimal_sep);
