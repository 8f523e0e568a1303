#pragma once
// A captured session: what the tester's end of the line saw, as a text file of
//
//     # key: value            header lines (what the session shows, how it was
//                             made, the values and totals expected from it)
//     open T                  the tester opened the line (a new reader starts)
//     > T 80 10 F0 ...        the tester wrote these bytes
//     < T 80 10 F0 ...        these bytes had arrived when T was read (at most 16
//                             a line; a pause of kSplitMs or more starts a new line)
//     hangup T                the line reported a hang-up
//     close T                 the tester closed the line after a failed exchange
//     end T                   the capture ended with the line open
//
// T is whole milliseconds since the recording began, on the tester's clock. The
// bytes are two-digit upper-case hexadecimal, one blank apart.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace sessionrec {

class SessionLog {
public:
    static constexpr std::int64_t kSplitMs = 5;
    static constexpr std::size_t kBytesPerLine = 16;

    void Opened(std::int64_t t_ms) { Mark("open", t_ms); }
    void Closed(std::int64_t t_ms) { Mark("close", t_ms); }
    void HungUp(std::int64_t t_ms) { Mark("hangup", t_ms); }
    void Ended(std::int64_t t_ms) { Mark("end", t_ms); }
    void Wrote(std::int64_t t_ms, const std::uint8_t* bytes, std::size_t n);
    void Arrived(std::int64_t t_ms, const std::uint8_t* bytes, std::size_t n);

    // Adds "# key: value"; header lines come out first, in the order added.
    void Header(const std::string& key, const std::string& value);

    std::string Text() const;

private:
    struct Line {
        std::string word;  // open, >, <, hangup, close, end
        std::int64_t t_ms = 0;
        std::vector<std::uint8_t> bytes;
    };
    void Mark(const char* word, std::int64_t t_ms) { lines_.push_back({word, t_ms, {}}); }

    std::vector<std::pair<std::string, std::string>> header_;
    std::vector<Line> lines_;
};

}  // namespace sessionrec
