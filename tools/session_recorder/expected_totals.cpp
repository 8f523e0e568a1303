/*
 * Works out the totals a session should show from its journal and event log. The two readers
 * append to the caller's vectors, and Integrate takes each sample's values as holding for the
 * whole time since the previous sample, leaving out gaps in which an init was answered.
 */
#include "tools/session_recorder/expected_totals.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace sessionrec {
namespace {

void Add(Sums& to, const Sums& inc) {
    to.trip_km += inc.trip_km;
    to.inj += inc.inj;
    to.time_h += inc.time_h;
}

}  // namespace

bool ReadJournal(const std::string& path, std::vector<JournalSample>& samples, std::string& error) {
    std::ifstream in(path);
    if (!in) {
        error = path + ": cannot read";
        return false;
    }
    int number = 0;
    for (std::string line; std::getline(in, line);) {
        ++number;
        std::istringstream fields(line);
        JournalSample s;
        if (!(fields >> s.ms >> s.rpm >> s.speed_kmh >> s.inj_ms)) {
            error = path + ":" + std::to_string(number) + ": not a journal line";
            return false;
        }
        samples.push_back(s);
    }
    return true;
}

bool ReadInitTimes(const std::string& events_path, std::vector<double>& init_ms, std::string& error) {
    std::ifstream in(events_path);
    if (!in) {
        error = events_path + ": cannot read";
        return false;
    }
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        double ms = 0;
        std::string what, rest;
        // Only lines of exactly a time and "init" count; others are skipped without an error.
        if (fields >> ms >> what && what == "init" && !(fields >> rest)) init_ms.push_back(ms);
    }
    return true;
}

ExpectedTotals Integrate(const std::vector<JournalSample>& samples, const std::vector<double>& init_ms) {
    ExpectedTotals t;
    for (std::size_t k = 1; k < samples.size(); ++k) {
        // A reader that started after the previous sample counts this one as its first.
        const auto start = std::upper_bound(init_ms.begin(), init_ms.end(), samples[k - 1].ms);
        // For samples at 1000 and 2000 ms, an init at 1500 or at exactly 2000 drops the interval,
        // one at exactly 1000 does not. The binary search needs init_ms in ascending order.
        if (start != init_ms.end() && *start <= samples[k].ms) continue;
        const double rpm = std::strtod(samples[k].rpm.c_str(), nullptr);
        const double speed_kmh = std::strtod(samples[k].speed_kmh.c_str(), nullptr);
        const double inj_ms = std::strtod(samples[k].inj_ms.c_str(), nullptr);
        const double hours = (samples[k].ms - samples[k - 1].ms) * 0.001 * (1.0 / 60) * (1.0 / 60);
        // 60 * rpm * hours is the number of revolutions: 3 ms at 1200 rpm for one second is 20
        // revolutions, so inj grows by 60. At 36 km/h that second adds 0.01 km.
        const Sums inc{speed_kmh * hours, inj_ms * 60 * rpm * hours, hours};
        Add(t.all, inc);
        // Slow intervals are counted in both sums; exactly 7 km/h goes to t.all alone.
        if (speed_kmh < 7) Add(t.traffic, inc);
    }
    return t;
}

}  // namespace sessionrec
