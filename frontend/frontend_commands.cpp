/*
 * Pairs names with values in one local table and formats it row by row, keeping no state.
 */
#include "frontend/frontend_commands.h"

#include "ui/text_rules.h"

#include <iterator>

std::vector<std::string> FrontEndCommands(const EngineSnapshot& s, const TripStats& trip,
                                          const TripStats& total, double rangeKm,
                                          double instantL100, char decimal_sep) {
    struct Variable {
        const char* name;
        double value;
    };
    // The ovr rows and vimk_avgfe draw on Total, the trp rows on Trip; their distances come from
    // the snapshot.
    const Variable variables[] = {
        {"vimk_rpm", s.rpm},
        {"vimk_speed", s.speed_kmh},
        {"vimk_dstrem", rangeKm},
        {"vimk_ovrdst", s.Total.trip},
        {"vimk_trpdst", s.Trip.trip},
        {"vimk_ovrfuel", total.fuel},
        {"vimk_trpfuel", trip.fuel},
        {"vimk_insfe", instantL100},
        {"vimk_trpfe", trip.consumption},
        {"vimk_avgfe", total.consumption},
    };
    std::vector<std::string> commands;
    commands.reserve(std::size(variables));
    for (const Variable& v : variables) {
        // The std::string comes first because + cannot join two char pointers; speed 88.5 with a
        // comma gives SETVAR;vimk_speed;88,5.
        commands.push_back(std::string("SETVAR;") + v.name + ";" +
                           FixedText(v.value, 1, decimal_sep));
    }
    return commands;
}
