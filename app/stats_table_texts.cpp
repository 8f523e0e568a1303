/*
 * Turns five sets of trip statistics into the table's cell strings by applying one column builder
 * to each with the same separators. It only formats, so the statistics must be up to date before
 * the call.
 */
#include "app/stats_table_texts.h"

#include "ui/text_rules.h"

StatsTableTexts::Column StatsColumnTexts(const TripStats& stats, char decimal_sep, char time_sep) {
    // Initializer order is row order: a swap still compiles but puts figures beside the wrong
    // header.
    return {
        FixedText(stats.fuel, 3, decimal_sep),
        FixedText(stats.flow, 1, decimal_sep),
        FixedText(stats.consumption, 1, decimal_sep),
        FixedText(stats.cost, 2, decimal_sep),
        FixedText(stats.avg_speed, 1, decimal_sep),
        FixedText(stats.acc.trip, 1, decimal_sep),
        HoursText(stats.acc.time, time_sep),
    };
}

StatsTableTexts MakeStatsTableTexts(const TripStats& current, const TripStats& trip,
                                    const TripStats& total, const TripStats& traffic,
                                    const TripStats& tank, char decimal_sep, char time_sep) {
    StatsTableTexts t;
    // Columns run total first, current last, unlike the parameters, which start with current.
    t.columns[0] = StatsColumnTexts(total, decimal_sep, time_sep);
    t.columns[1] = StatsColumnTexts(traffic, decimal_sep, time_sep);
    t.columns[2] = StatsColumnTexts(trip, decimal_sep, time_sep);
    t.columns[3] = StatsColumnTexts(tank, decimal_sep, time_sep);
    t.columns[4] = StatsColumnTexts(current, decimal_sep, time_sep);
    return t;
}
