#include "tools/ecu_sim/journal.h"

#include <cerrno>
#include <charconv>
#include <cstring>

namespace ecusim {
namespace {

std::string Shortest(double value) {
    char buffer[64];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return ec == std::errc() ? std::string(buffer, end) : std::string("0");
}

}  // namespace

std::string JournalLine(std::int64_t ms, const EngineReading& decoded) {
    return std::to_string(ms) + " " + Shortest(decoded.rpm) + " " + Shortest(decoded.speed_kmh) + " " +
           Shortest(decoded.inj_ms);
}

Journal::~Journal() {
    if (file_ != nullptr) std::fclose(file_);
}

bool Journal::Open(const std::string& path, std::string& error) {
    file_ = std::fopen(path.c_str(), "w");
    if (file_ == nullptr) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    path_ = path;
    return true;
}

void Journal::Record(std::int64_t ms, const EngineReading& decoded) {
    if (file_ == nullptr) return;
    const std::string line = JournalLine(ms, decoded) + "\n";
    const bool ok = std::fwrite(line.data(), 1, line.size(), file_) == line.size() && std::fflush(file_) == 0;
    if (!ok && !failed_) {
        failed_ = true;
        std::fprintf(stderr, "ecu-sim: journal %s: %s\n", path_.c_str(), std::strerror(errno));
    }
}

}  // namespace ecusim
