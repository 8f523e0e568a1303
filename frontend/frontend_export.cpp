#include "frontend/frontend_export.h"

#include "frontend/frontend_commands.h"

void ExportFrontEndVariables(FrontEndExporter& exporter, const EngineSnapshot& s,
                             const TripStats& trip, const TripStats& total, double rangeKm,
                             double instantL100, char decimal_sep) {
    try {
        exporter.Post(FrontEndCommands(s, trip, total, rangeKm, instantL100, decimal_sep));
    } catch (...) {
        // The front-end is optional; nothing of its trouble reaches the main cycle.
    }
}
