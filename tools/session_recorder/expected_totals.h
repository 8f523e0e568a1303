#pragma once
// What a session should add up to, from the simulator's own files: its journal
// (one line per read answered intact: ms, rpm, km/h, injector ms, the values its
// bytes carried) and its event log (the "init" lines tell when a reader started).
// Each sample is integrated over the time since the previous one, in the order of
// operations a reader uses; the first sample after a start integrates nothing.

#include <cstdint>
#include <string>
#include <vector>

namespace sessionrec {

struct JournalSample {
    double ms = 0;
    std::string rpm, speed_kmh, inj_ms;  // as the journal wrote them
};

struct Sums {
    double trip_km = 0, inj = 0, time_h = 0;
};

struct ExpectedTotals {
    Sums all;      // Current, Trip, Total and Tank
    Sums traffic;  // samples below 7 km/h
};

// False with a message naming the file on error.
bool ReadJournal(const std::string& path, std::vector<JournalSample>& samples, std::string& error);
bool ReadInitTimes(const std::string& events_path, std::vector<double>& init_ms, std::string& error);

ExpectedTotals Integrate(const std::vector<JournalSample>& samples, const std::vector<double>& init_ms);

}  // namespace sessionrec
