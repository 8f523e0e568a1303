/*
 * Parses the simulator's journal and event record, both text with one entry per line, and derives
 * from them what a test expects of the program. LatestMs gives a mark in time, and JournalAfter
 * and EventsAfter keep what came later than such a mark. Integrate adds up the driving between
 * samples, while LineGoodAgainMs and FirstSampleAfter find when the line recovered from a fault
 * and when data flowed again. Journal and event times are compared directly, so both must count
 * from the same moment.
 */
#include "tests/support/sim_record.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <limits>
#include <sstream>

namespace ecurecord {
namespace {

// The file's complete lines.
std::vector<std::string> Lines(const std::filesystem::path& path) {
    // A file that cannot be opened gives no lines, just like an empty one.
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> lines;
    std::string text((std::istreambuf_iterator<char>(in)), {});
    std::size_t begin = 0;
    // Text after the last newline is left out: "1 2\n3 4" yields only "1 2".
    for (std::size_t end; (end = text.find('\n', begin)) != std::string::npos; begin = end + 1)
        lines.push_back(text.substr(begin, end - begin));
    return lines;
}

}  // namespace

std::vector<JournalLine> ReadJournal(const std::filesystem::path& path) {
    std::vector<JournalLine> journal;
    for (const std::string& text : Lines(path)) {
        std::istringstream line(text);
        JournalLine l{};
        // A line without four leading numbers is skipped; anything after the fourth is ignored.
        if (line >> l.ms >> l.rpm >> l.speed_kmh >> l.inj_ms) journal.push_back(l);
    }
    return journal;
}

Events ReadEvents(const std::filesystem::path& path) {
    Events e;
    for (const std::string& text : Lines(path)) {
        std::istringstream line(text);
        double ms = 0;
        std::string what;
        // Lines without a time and a word are skipped here, and words not listed below are
        // ignored.
        if (!(line >> ms >> what)) continue;
        if (what == "init") {
            e.inits_ms.push_back(ms);
        } else if (what == "spoiled") {
            e.spoiled_ms.push_back(ms);
        } else if (what == "stale") {
            e.stale_ms.push_back(ms);
        } else if (what == "plugged") {
            e.plugged_ms.push_back(ms);
        } else if (what == "fault") {
            Events::Fault fault{ms, {}, 0};
            if (line >> fault.kind >> fault.arg) e.faults.push_back(fault);
        }
    }
    return e;
}

double LatestMs(const std::vector<JournalLine>& journal, const Events& events) {
    // With nothing recorded the result stays -1, a mark that still lets an entry at 0 ms through
    // the filters below.
    double latest = -1;
    for (const JournalLine& l : journal) latest = std::max(latest, l.ms);
    for (const auto* times : {&events.inits_ms, &events.spoiled_ms, &events.stale_ms, &events.plugged_ms})
        for (const double t : *times) latest = std::max(latest, t);
    for (const Events::Fault& f : events.faults) latest = std::max(latest, f.ms);
    return latest;
}

std::vector<JournalLine> JournalAfter(const std::vector<JournalLine>& journal, double after_ms) {
    std::vector<JournalLine> out;
    // Strictly later, so the entry that set the mark is not counted again.
    std::copy_if(journal.begin(), journal.end(), std::back_inserter(out),
                 [&](const JournalLine& l) { return l.ms > after_ms; });
    return out;
}

// Faults are renumbered by the filtering: an index for LineGoodAgainMs must refer to the same
// Events that is passed with it.
Events EventsAfter(const Events& events, double after_ms) {
    const auto after = [after_ms](const std::vector<double>& times) {
        std::vector<double> out;
        std::copy_if(times.begin(), times.end(), std::back_inserter(out), [&](double t) { return t > after_ms; });
        return out;
    };
    Events e;
    std::copy_if(events.faults.begin(), events.faults.end(), std::back_inserter(e.faults),
                 [&](const Events::Fault& f) { return f.ms > after_ms; });
    e.inits_ms = after(events.inits_ms);
    e.spoiled_ms = after(events.spoiled_ms);
    e.stale_ms = after(events.stale_ms);
    e.plugged_ms = after(events.plugged_ms);
    return e;
}

// Needs inits_ms rising for the bisection. The first journal line only sets the clock, so fewer
// than two lines give zero totals.
Driven Integrate(const std::vector<JournalLine>& journal, const std::vector<double>& inits_ms) {
    Driven sum;
    for (std::size_t k = 1; k < journal.size(); ++k) {
        const JournalLine& before = journal[k - 1];
        const JournalLine& s = journal[k];
        // A conversation that began after the previous sample: this one only starts the clock.
        const auto init = std::upper_bound(inits_ms.begin(), inits_ms.end(), before.ms);
        if (init != inits_ms.end() && *init <= s.ms) continue;
        // As the reader counts it: at most the longest exchange, the rest is a stall.
        const double hours = std::min(s.ms - before.ms, static_cast<double>(kMaxSampleIntervalMs)) / 3600000.0;
        // 100 ms at 36 km/h adds 0.001 km, and 3 ms of injection at 2000 rpm over that time adds
        // 10 ms.
        const TripAccumulator step{s.speed_kmh * hours, s.inj_ms * s.rpm * 60 * hours, hours};
        AddAccumulator(sum.all, step);
        if (s.speed_kmh < 7) AddAccumulator(sum.traffic, step);
    }
    return sum;
}

// Except for "silence", only events from the fault up to, but not including, the next fault belong
// to it. An index past the end gives nullopt.
std::optional<double> LineGoodAgainMs(const Events& events, std::size_t i) {
    if (i >= events.faults.size()) return std::nullopt;
    const Events::Fault& f = events.faults[i];
    // The last fault has no successor, so its span is open-ended.
    const double next =
        i + 1 < events.faults.size() ? events.faults[i + 1].ms : std::numeric_limits<double>::infinity();
    // Computed from the fault alone: one at 1000 ms with arg 300 ends at 1300, even if another
    // fault starts earlier.
    if (f.kind == "silence") return f.ms + static_cast<double>(f.arg);
    if (f.kind == "unplug") {
        const auto plugged = std::lower_bound(events.plugged_ms.begin(), events.plugged_ms.end(), f.ms);
        if (plugged != events.plugged_ms.end() && *plugged < next) return *plugged;
        return std::nullopt;
    }
    // For other kinds the line counts as good from the last spoiled entry in the span; with none
    // there is no answer.
    std::optional<double> last;
    for (const double t : events.spoiled_ms)
        if (t >= f.ms && t < next) last = t;
    return last;
}

std::optional<double> FirstSampleAfter(const std::vector<JournalLine>& journal, double t_ms) {
    // Takes the first match in journal order, which is the earliest only while the times rise.
    for (const JournalLine& l : journal)
        if (l.ms > t_ms) return l.ms;
    return std::nullopt;
}

}  // namespace ecurecord
