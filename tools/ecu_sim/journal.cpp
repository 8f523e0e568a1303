/*
 * Formats journal lines, with numbers written by to_chars so that they do not depend on the
 * locale.
 */
#include "tools/ecu_sim/journal.h"

#include <charconv>

namespace ecusim {
namespace {

// The shortest form of a double needs at most 24 characters, so the buffer has room to spare.
std::string Shortest(double value) {
    char buffer[64];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return ec == std::errc() ? std::string(buffer, end) : std::string("0");
}

}  // namespace

std::string JournalLine(std::int64_t ms, const EngineValues& sent) {
    return std::to_string(ms) + " " + Shortest(sent.rpm) + " " + Shortest(sent.speed_kmh) + " " +
           Shortest(sent.inj_ms);
}

}  // namespace ecusim
