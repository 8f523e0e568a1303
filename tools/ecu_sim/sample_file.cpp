/*
 * Turns sample text into a time-ordered vector and looks values up in it. LoadSampleFile reads the
 * whole file and leaves the checking to ParseSamples. SampleAt relies on those checks: at least
 * one sample, finite numbers and times that do not decrease.
 */
#include "tools/ecu_sim/sample_file.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>

namespace ecusim {

bool LoadSampleFile(const std::string& path, std::vector<TimedSample>& samples, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    std::ostringstream text;
    text << in.rdbuf();
    return ParseSamples(text.str(), path, samples, error);
}

bool ParseSamples(const std::string& text, const std::string& source, std::vector<TimedSample>& samples,
                  std::string& error) {
    // After a parse error the vector holds the samples accepted before the bad line, not its
    // earlier contents.
    samples.clear();
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    while (std::getline(lines, line)) {
        ++number;
        const auto first = line.find_first_not_of(" \t\r");
        if (first == std::string::npos || line[first] == '#') continue;
        std::istringstream fields(line);
        // Keeps the dot as decimal point whatever the global locale is.
        fields.imbue(std::locale::classic());
        TimedSample s;
        std::string rest;
        // Reading into rest has to fail: a fifth field makes the line an error.
        const bool ok = static_cast<bool>(fields >> s.t_ms >> s.values.rpm >> s.values.speed_kmh >> s.values.inj_ms) &&
                        !(fields >> rest) && std::isfinite(s.t_ms) && std::isfinite(s.values.rpm) &&
                        std::isfinite(s.values.speed_kmh) && std::isfinite(s.values.inj_ms);
        const std::string where = source + ":" + std::to_string(number) + ": ";
        if (!ok) {
            error = where + "expected \"t_ms rpm speed_kmh inj_ms\"";
            return false;
        }
        if (!samples.empty() && s.t_ms < samples.back().t_ms) {
            error = where + "time goes backwards";
            return false;
        }
        samples.push_back(s);
    }
    if (samples.empty()) {
        error = source + ": no samples";
        return false;
    }
    return true;
}

EngineValues SampleAt(const std::vector<TimedSample>& samples, double t_ms) {
    if (t_ms <= samples.front().t_ms) return samples.front().values;
    // With both ends handled here, the search below can return neither begin() nor end(), so
    // before and after are both real samples.
    if (t_ms >= samples.back().t_ms) return samples.back().values;
    // First sample later than t: t lies in [before, after).
    const auto after = std::upper_bound(samples.begin(), samples.end(), t_ms,
                                        [](double t, const TimedSample& s) { return t < s.t_ms; });
    const auto before = after - 1;
    // The divisor is above zero because before->t_ms <= t_ms < after->t_ms. With 800 rpm at 1000
    // ms and 1200 rpm at 2000 ms, t_ms 1250 gives f = 0.25 and 900 rpm.
    const double f = (t_ms - before->t_ms) / (after->t_ms - before->t_ms);
    const auto mix = [f](double a, double b) { return a + (b - a) * f; };
    return {mix(before->values.rpm, after->values.rpm), mix(before->values.speed_kmh, after->values.speed_kmh),
            mix(before->values.inj_ms, after->values.inj_ms)};
}

}  // namespace ecusim
