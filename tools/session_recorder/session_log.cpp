/*
 * Builds a transcript in memory and renders it as text on request: a write or a mark becomes a
 * line of its own, while received bytes are gathered into lines by their timing. Since rendering
 * comes last, headers can be added after the events they precede.
 */
#include "tools/session_recorder/session_log.h"

#include <cstdio>

namespace sessionrec {

void SessionLog::Wrote(std::int64_t t_ms, const std::uint8_t* bytes, std::size_t n) {
    lines_.push_back({">", t_ms, std::vector<std::uint8_t>(bytes, bytes + n)});
}

void SessionLog::Arrived(std::int64_t t_ms, const std::uint8_t* bytes, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        Line* last = lines_.empty() ? nullptr : &lines_.back();
        // The pause is measured from the line's last byte, not its first: after a byte at 100 ms,
        // one at 104 joins and one at 105 starts a new line. A write in between also ends the
        // line.
        const bool joins = last != nullptr && last->word == "<" && last->bytes.size() < kBytesPerLine &&
                           t_ms - last->t_ms < kSplitMs;
        if (!joins) {
            lines_.push_back({"<", t_ms, {}});
            last = &lines_.back();
        }
        last->bytes.push_back(bytes[i]);
        last->t_ms = t_ms;  // a line carries the time its last byte had arrived
    }
}

void SessionLog::Header(const std::string& key, const std::string& value) { header_.emplace_back(key, value); }

std::string SessionLog::Text() const {
    std::string out;
    for (const auto& [key, value] : header_) out += "# " + key + ": " + value + "\n";
    for (const Line& line : lines_) {
        out += line.word + " " + std::to_string(line.t_ms);
        for (const std::uint8_t b : line.bytes) {
            char hex[4];
            std::snprintf(hex, sizeof hex, " %02X", b);
            out += hex;
        }
        out += "\n";
    }
    return out;
}

}  // namespace sessionrec
