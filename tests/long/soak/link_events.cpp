/*
 * Pairs up times from the simulator's log and the journal by comparing milliseconds on one clock.
 * Recoveries looks forward from each fault to an init, while the other functions cut the journal
 * at the inits. StaleStarts feeds ProgramSamples, and LinkStarts is made to fit its result.
 */
#include "tests/long/soak/link_events.h"

#include <algorithm>
#include <limits>

namespace soak {

LinkEvents ReadLinkEvents(const QString& path) { return ecurecord::ReadEvents(path.toStdString()); }

namespace {

// The first time in `times` (rising) at or after t.
std::optional<double> FirstFrom(const std::vector<double>& times, double t) {
    const auto it = std::lower_bound(times.begin(), times.end(), t);
    if (it == times.end()) return std::nullopt;
    return *it;
}

// The last time in `times` (rising) after `from` and before `to`.
std::optional<double> LastBetween(const std::vector<double>& times, double from, double to) {
    std::optional<double> last;
    for (const double t : times)
        if (t > from && t < to) last = t;
    return last;
}

}  // namespace

std::vector<Recovery> Recoveries(const LinkEvents& events) {
    std::vector<Recovery> out;
    for (std::size_t i = 0; i < events.faults.size(); ++i) {
        Recovery r{events.faults[i], ecurecord::LineGoodAgainMs(events, i), std::nullopt};
        // An init at the very moment the line is good counts, with a delay of 0. Faults with no
        // init between their good times share one restart.
        if (r.good_ms) r.restart_ms = FirstFrom(events.inits_ms, *r.good_ms);
        out.push_back(r);
    }
    return out;
}

std::vector<double> StaleStarts(const LinkEvents& events, const std::vector<testsupport::JournalLine>& journal) {
    std::vector<double> starts;
    // Starting at -1 lets a sample or a stale answer at 0 ms count for the first init.
    double previous_init = -1;
    for (const double init : events.inits_ms) {
        // The last sample before this init, if it came after the previous init.
        double last_sample = previous_init;
        for (const testsupport::JournalLine& l : journal)
            if (l.ms > previous_init && l.ms < init) last_sample = std::max(last_sample, l.ms);
        // With inits at 1000 and 5000 and the last sample between them at 1400, a stale answer at
        // 1300 is ignored and one at 3000 marks 5000. The + 1 also admits one logged less than 1
        // ms after the init.
        const auto stale = LastBetween(events.stale_ms, last_sample, init + 1);
        if (stale) starts.push_back(init);
        previous_init = init;
    }
    return starts;
}

std::vector<testsupport::JournalLine> ProgramSamples(const LinkEvents& events,
                                                     const std::vector<testsupport::JournalLine>& journal) {
    std::vector<testsupport::JournalLine> samples = journal;
    for (const double init : StaleStarts(events, journal)) samples.push_back({init, 0, 0, 0});
    std::sort(samples.begin(), samples.end(),
              [](const testsupport::JournalLine& a, const testsupport::JournalLine& b) { return a.ms < b.ms; });
    return samples;
}

std::vector<double> LinkStarts(const LinkEvents& events) {
    std::vector<double> starts;
    // The half millisecond puts the start before the sample that ProgramSamples may add at the
    // init itself.
    for (const double init : events.inits_ms) starts.push_back(init - 0.5);
    return starts;
}

double ConnectedHours(const LinkEvents& events, const std::vector<testsupport::JournalLine>& journal) {
    double ms = 0;
    for (std::size_t i = 0; i < events.inits_ms.size(); ++i) {
        const double start = events.inits_ms[i];
        const double end = i + 1 < events.inits_ms.size() ? events.inits_ms[i + 1]
                                                          : std::numeric_limits<double>::infinity();
        std::optional<double> last;
        // Keeps the last match, so the journal must be in rising order. Inits at 1000 and 10000
        // with samples at 4000, 9000 and 12000 give 8000 + 2000 ms, 10 s in all.
        for (const testsupport::JournalLine& l : journal)
            if (l.ms > start && l.ms < end) last = l.ms;
        if (last) ms += *last - start;
    }
    return ms * 0.001 / 3600;
}

}  // namespace soak
