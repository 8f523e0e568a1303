#include "frontend/frontend_export.h"

#include "frontend/frontend_commands.h"
#include "frontend/frontend_transport.h"

#include <QDBusConnection>

void ExportFrontEndVariables(const QDBusConnection& bus, const EngineSnapshot& s,
                             const TripStats& trip, const TripStats& total, double rangeKm,
                             double instantL100, char decimal_sep) {
    try {
        SendFrontEndCommands(bus, FrontEndCommands(s, trip, total, rangeKm, instantL100,
                                                   decimal_sep));
    } catch (...) {
        // The front-end is optional; nothing of its trouble reaches the main cycle.
    }
}

void ExportFrontEndVariables(const EngineSnapshot& s, const TripStats& trip,
                             const TripStats& total, double rangeKm, double instantL100,
                             char decimal_sep) {
    try {
        // Qt keeps the session connection for the life of the process; it is the one
        // thing shared between samples. Not connected: SendFrontEndCommands does nothing.
        ExportFrontEndVariables(QDBusConnection::sessionBus(), s, trip, total, rangeKm,
                                instantL100, decimal_sep);
    } catch (...) {
    }
}
