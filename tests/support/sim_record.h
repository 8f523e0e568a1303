#pragma once
// What the ECU simulator wrote down, read back as the ground truth of a link test:
// its journal (one line per answered read request, on the simulator's clock, with
// the values the answer carried) and its event log (the line plugged in, faults
// taken, init requests answered intact, spoiled answers sent). Plain C++, for the
// tests of both systems: the Windows ones read the files through Wine's drive Z:.

#include "trip/trip_accumulator.h"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace ecurecord {

// The simulator's answer to the init request, as the link logs it in buffer.log.
inline constexpr char kInitAnswerLine[] = "Response 0x80 0xf0 0x10 0x03 | 0xc1 0xef 0x8f | 0xc2";

struct JournalLine {
    double ms, rpm, speed_kmh, inj_ms;
};

struct Events {
    struct Fault {
        double ms;
        std::string kind;  // silence, badsum, garbage, drop, unplug
        long arg;
    };
    std::vector<Fault> faults;
    std::vector<double> inits_ms;    // init requests answered intact: one per conversation
    std::vector<double> spoiled_ms;  // spoiled answers that went out
    std::vector<double> stale_ms;    // whole answers a client heard without having asked
    std::vector<double> plugged_ms;  // the line appeared (start, replugs)
};

// Whole lines only: a line still being written is left for the next read.
std::vector<JournalLine> ReadJournal(const std::filesystem::path& path);
Events ReadEvents(const std::filesystem::path& path);

// The latest time in either record: what a test adds to a session that earlier
// tests have used comes after it.
double LatestMs(const std::vector<JournalLine>& journal, const Events& events);
// What came after `after_ms`.
std::vector<JournalLine> JournalAfter(const std::vector<JournalLine>& journal, double after_ms);
Events EventsAfter(const Events& events, double after_ms);

// What the journal's samples add to the accumulators: each sample over the time
// since the one before it, except the first sample after a conversation began (an
// answered init after the previous sample), which only starts the clock, as the
// reader thread's first poll does. A gap longer than the longest exchange counts
// as that bound, as the reader's own integration does.
struct Driven {
    TripAccumulator all;      // what Current, Trip, Total and Tank grow by
    TripAccumulator traffic;  // of it, the samples below 7 km/h
};
Driven Integrate(const std::vector<JournalLine>& journal, const std::vector<double>& inits_ms);

// When the line was good again after fault i: the end of a silence, the replug
// after an unplug, the last spoiled answer before the next fault otherwise; none
// when the fault spoiled nothing.
std::optional<double> LineGoodAgainMs(const Events& events, std::size_t i);
// The first sample answered after t_ms, on the journal's clock.
std::optional<double> FirstSampleAfter(const std::vector<JournalLine>& journal, double t_ms);

}  // namespace ecurecord
