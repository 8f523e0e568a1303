// vimk.ini read, updated, saved and read again.
//
// Input, cut with FuzzedDataProvider: first the file's bytes (up to a backslash
// that is not doubled; "\\" stands for one backslash), then, taken from the end
// of the input, the regional decimal separator (point or comma), the number of
// writes and for each write one of the keys the program writes with a value of
// its type: a real as any 64-bit pattern, an integer as any 32-bit value, the
// port name as text from the front of what is left after the file, as a value
// read from a file can be: no CR and no LF (they end lines), anything else,
// blanks at its ends and quotes around it included.
//
// What must hold:
// - the file reads back byte for byte, from memory; loaded from a file it does
//   too, unless it cannot be ours (a NUL byte, a UTF-16 or UTF-32 byte-order
//   mark), which Load refuses;
// - a leading UTF-8 byte-order mark stays where it is and is no part of a line;
// - after the writes and a fresh load of the text a save writes, every written
//   key reads its last value exactly, and through the settings layer as the
//   same number to 15 significant digits, finite whatever was written; every
//   other key reads as before;
// - every line of the old file is still there in its order with its own line
//   end, changed only where a written key's value was replaced after its "="
//   and blanks (or a key without a value got one); the only new lines are
//   headers and "key=value" lines of the writes, with the file's line end: a
//   new section at the end of the file, a new key in the first section of its
//   name, right after its last key that is no comment. A value with blanks at its
//   ends or in quotes is written in quotes.

#include "app/ini_file.h"
#include "app/settings_file.h"
#include "fuzz/fuzz_check.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

enum class Kind { kText, kReal, kInteger, kBoolean };

struct KeyInfo {
    const char* section;
    const char* key;
    Kind kind;
    double real_default;
};

// Every key the program reads; all but demo are also written.
constexpr KeyInfo kKeys[] = {
    {"Main", "COM", Kind::kText, 0},        {"Main", "inj_vol", Kind::kReal, 160},
    {"Main", "speed", Kind::kInteger, 0},   {"Main", "cyl", Kind::kInteger, 0},
    {"Main", "liter_cost", Kind::kReal, 22}, {"Main", "tank", Kind::kReal, 60},
    {"Total", "inj", Kind::kReal, 0},       {"Total", "trip", Kind::kReal, 0},
    {"Total", "time", Kind::kReal, 0},      {"Trip", "inj", Kind::kReal, 0},
    {"Trip", "trip", Kind::kReal, 0},       {"Trip", "time", Kind::kReal, 0},
    {"Traffic", "inj", Kind::kReal, 0},     {"Traffic", "trip", Kind::kReal, 0},
    {"Traffic", "time", Kind::kReal, 0},    {"Tank", "inj", Kind::kReal, 0},
    {"Tank", "trip", Kind::kReal, 0},       {"Tank", "time", Kind::kReal, 0},
    {"Main", "demo", Kind::kBoolean, 0},
};
constexpr std::size_t kWritten = sizeof kKeys / sizeof kKeys[0] - 1;

struct Written {
    bool set = false;
    std::string text;  // what was passed to Write
    double real = 0;
    std::int32_t integer = 0;
};

// The oracle reads lines with its own small helpers, not the reader's: checks that
// shared the code under test would share its faults too.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\x1a'; }

std::string Trim(const std::string& s) {
    std::size_t b = 0;
    std::size_t e = s.size();
    while (b < e && IsBlank(s[b])) ++b;
    while (e > b && IsBlank(s[e - 1])) --e;
    return s.substr(b, e - b);
}

bool SameAscii(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

struct Line {
    std::string text;
    std::string end;
    bool operator==(const Line&) const = default;
};

// A line ends at an LF with the CRs right before it, at a CR that no run of CRs
// and an LF follows, or at the end of the text.
std::vector<Line> SplitLines(const std::string& text) {
    std::vector<Line> lines;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t body = pos;
        while (body < text.size() && text[body] != '\r' && text[body] != '\n') ++body;
        std::size_t next = body;
        if (next < text.size()) {
            std::size_t run = next;
            while (run < text.size() && text[run] == '\r') ++run;
            next = run < text.size() && text[run] == '\n' ? run + 1 : next + 1;
        }
        lines.push_back({text.substr(pos, body - pos), text.substr(body, next - body)});
        pos = next;
    }
    return lines;
}

constexpr char kUtf8Mark[] = "\xEF\xBB\xBF";
bool HasUtf8Mark(const std::string& text) { return text.compare(0, 3, kUtf8Mark) == 0; }

// What Load must refuse: bytes of a two- or four-byte character set.
bool CannotBeOurs(const std::string& text) {
    return text.find('\0') != std::string::npos || text.compare(0, 2, "\xFF\xFE") == 0 ||
           text.compare(0, 2, "\xFE\xFF") == 0;
}

// The name of a section header line, if it is one: up to the line's last "]".
std::optional<std::string> HeaderName(const std::string& line) {
    const std::string t = Trim(line);
    if (t.empty() || t[0] != '[' || t.rfind(']') == std::string::npos) return std::nullopt;
    return Trim(t.substr(1, t.rfind(']') - 1));
}

// The key of a key line that is no comment, with a value or without, if it is
// one: where new keys go after.
std::optional<std::string> KeyOf(const std::string& line) {
    const std::string t = Trim(line);
    if (t.empty() || t[0] == ';' || t[0] == '#' || HeaderName(t)) return std::nullopt;
    const std::string key = Trim(t.substr(0, t.find('=')));
    if (key.empty()) return std::nullopt;
    return key;
}

// The key of any other line that is not empty: with a value or without.
std::optional<std::string> AnyKeyOf(const std::string& line) {
    const std::string t = Trim(line);
    if (t.empty() || HeaderName(t)) return std::nullopt;
    return Trim(t.substr(0, t.find('=')));
}

// The line up to its value: through the first "=" and the blanks after it; for
// a key without a value, its name and a "=".
std::string UpToValue(const std::string& line) {
    if (line.find('=') == std::string::npos) {
        std::size_t end = line.size();
        while (end > 0 && IsBlank(line[end - 1])) --end;
        return line.substr(0, end) + "=";
    }
    std::size_t v = line.find('=') + 1;
    while (v < line.size() && IsBlank(line[v])) ++v;
    return line.substr(0, v);
}

// A value as a write puts it into a line: in quotes when blanks at its ends
// or quotes around it would not read back.
std::string InLine(const std::string& v) {
    if (v.empty()) return v;
    const bool quoted = v.size() >= 2 && (v[0] == '"' || v[0] == '\'') && v.back() == v[0];
    return IsBlank(v.front()) || IsBlank(v.back()) || quoted ? "\"" + v + "\"" : v;
}

// Text for a message, bytes other than printable ASCII as \xNN.
std::string Quoted(const std::string& s) {
    std::string out = "\"";
    for (unsigned char c : s) {
        char hex[8];
        std::snprintf(hex, sizeof hex, c >= 0x20 && c < 0x7F && c != '"' ? "%c" : "\\x%02x", c);
        out += hex;
    }
    return out + "\"";
}

// A file in /tmp (or $TMPDIR) made once per process and unlinked at once, so
// that nothing stays behind when a run stops on a finding; it is read through
// its descriptor's name in /proc.
class InputFile {
  public:
    InputFile() {
        const char* base = std::getenv("TMPDIR");
        std::string name = std::string(base && *base ? base : "/tmp") + "/vimk-fuzz-ini-XXXXXX";
        fd_ = ::mkstemp(name.data());
        if (fd_ < 0) Trap("cannot make a temporary file");
        ::unlink(name.c_str());
        path_ = "/proc/self/fd/" + std::to_string(fd_);
    }

    const std::string& Hold(const std::string& text) const {
        if (::ftruncate(fd_, 0) != 0 ||
            ::pwrite(fd_, text.data(), text.size(), 0) != static_cast<ssize_t>(text.size())) {
            Trap("cannot write the temporary file");
        }
        return path_;
    }

  private:
    int fd_ = -1;
    std::string path_;
};

// The old lines in their order in the new ones, each unchanged or, for a
// written key, with only its value replaced; anything else new is an added line.
void CheckLines(const std::string& old_file, const std::string& new_file, const Written (&w)[kWritten]) {
    Check(HasUtf8Mark(new_file) == HasUtf8Mark(old_file), "the byte-order mark came or went");
    const std::size_t mark = HasUtf8Mark(old_file) ? 3 : 0;
    const std::string old_text = old_file.substr(mark);
    const std::string new_text = new_file.substr(mark);
    const std::vector<Line> old_lines = SplitLines(old_text);
    const std::vector<Line> new_lines = SplitLines(new_text);
    std::string style = "\r\n";
    for (const Line& line : old_lines) {
        if (line.end.empty()) continue;
        style = line.end == "\r" ? "\r" : line.end == "\n" ? "\n" : "\r\n";
        break;
    }
    const auto written_text = [&](const std::string& text) {
        for (std::size_t k = 0; k < kWritten; ++k) {
            if (!w[k].set) continue;
            if (text == std::string("[") + kKeys[k].section + "]") return true;
            if (text == std::string(kKeys[k].key) + "=" + InLine(w[k].text)) return true;
        }
        return false;
    };
    // An added line at j ends in the file's style; or, where a CR alone would
    // read as one end with an empty line of an LF end after it (past other
    // added lines), in an LF end. Should it wrongly end in that CR, the empty
    // line is gone, which the comparison of the old lines finds.
    const auto added = [&](const std::vector<Line>& lines, std::size_t j) {
        const Line& line = lines[j];
        if (!written_text(line.text)) return false;
        if (line.end == style) return true;
        if (style != "\r" || line.end.find('\n') == std::string::npos) return false;
        std::size_t next = j + 1;
        while (next < lines.size() && written_text(lines[next].text)) ++next;
        return next < lines.size() && lines[next].text.empty() && lines[next].end.find('\n') != std::string::npos;
    };
    const auto replaced = [&](const Line& old_line, const Line& new_line) {
        const auto key = AnyKeyOf(old_line.text);
        if (!key) return false;
        const std::string head = UpToValue(old_line.text);
        for (std::size_t k = 0; k < kWritten; ++k) {
            if (w[k].set && SameAscii(*key, kKeys[k].key) && new_line.text == head + InLine(w[k].text)) return true;
        }
        return false;
    };

    std::vector<bool> is_added(new_lines.size(), false);
    std::size_t j = 0;
    for (std::size_t i = 0; i < old_lines.size(); ++i) {
        const Line& old_line = old_lines[i];
        for (;; ++j) {
            Check(j < new_lines.size(), "a line of the old file is gone or out of its order");
            const Line& new_line = new_lines[j];
            // Only an old last line without a line end may gain one, the
            // file's style, when lines follow it; a CR alone is a whole end.
            const bool gained_end = i + 1 == old_lines.size() && old_line.end.empty() && new_line.end == style;
            if (new_line.text == old_line.text && (new_line.end == old_line.end || gained_end)) break;
            if ((new_line.end == old_line.end || gained_end) && replaced(old_line, new_line)) break;
            if (!added(new_lines, j)) {
                std::fprintf(stderr, "fuzz_ini: old line %zu %s%s, new line %zu %s%s\n", i,
                             Quoted(old_line.text).c_str(), Quoted(old_line.end).c_str(), j,
                             Quoted(new_line.text).c_str(), Quoted(new_line.end).c_str());
                Trap("a line of the old file changed beyond its value");
            }
            is_added[j] = true;
        }
        ++j;
    }
    for (; j < new_lines.size(); ++j) {
        Check(added(new_lines, j), "a new line that no write asked for");
        is_added[j] = true;
    }

    // Where the new lines stand: a new section at the end of the file, a new
    // key in the first section of its name, right after that section's last key.
    std::vector<std::string> headers;
    bool first_of_name = false;
    std::size_t header = 0;
    for (j = 0; j < new_lines.size(); ++j) {
        const std::string& text = new_lines[j].text;
        if (const auto name = HeaderName(text)) {
            first_of_name = true;
            for (const std::string& h : headers) first_of_name = first_of_name && !SameAscii(h, *name);
            headers.push_back(*name);
            header = j;
            if (is_added[j]) {
                for (std::size_t m = j; m < new_lines.size(); ++m) {
                    Check(is_added[m], "a new section before the end of the file");
                }
            }
            continue;
        }
        if (!is_added[j]) continue;
        const auto key = KeyOf(text);
        Check(key.has_value() && !headers.empty() && first_of_name, "a new key outside the first section of its name");
        bool asked = false;
        for (std::size_t k = 0; k < kWritten; ++k) {
            asked = asked || (w[k].set && SameAscii(headers.back(), kKeys[k].section) && *key == kKeys[k].key &&
                              text == *key + "=" + InLine(w[k].text));
        }
        Check(asked, "a new key in a section it was not written to");
        std::size_t before = j;
        while (before > header + 1 && is_added[before - 1]) --before;
        Check(before == header + 1 ? true : KeyOf(new_lines[before - 1].text).has_value(),
              "a new key not right after the last key of its section");
        for (std::size_t m = j + 1; m < new_lines.size() && !HeaderName(new_lines[m].text); ++m) {
            Check(is_added[m] || !KeyOf(new_lines[m].text), "a new key before an old key of its section");
        }
    }
}

void CheckRealRead(double got, const Written& w, char sep) {
    // Every text written is a finite number, the top of the range rounded
    // towards zero, infinity as the largest and "not a number" as 0.
    Check(std::isfinite(got), "a written real reads back as no finite number");
    Check(RealText(got, sep) == w.text, "a written real reads back as another number");
    if (std::isfinite(w.real)) {
        Check(std::fabs(got - w.real) <= std::fabs(w.real) * 1e-14, "a written real lost its 15 digits");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    const std::string original = in.ConsumeRandomLengthString();
    const char sep = in.ConsumeBool() ? ',' : '.';
    static const InputFile input_file;

    Check(IniFile(original).Text() == original, "the file does not read back byte for byte");
    bool refused = false;
    try {
        Check(IniFile::Load(input_file.Hold(original)).Text() == original, "the file does not load byte for byte");
    } catch (const SettingsFileError&) {
        refused = true;
    }
    Check(refused == CannotBeOurs(original), refused ? "Load refused a file of ours" : "Load took a file not ours");
    // The rest holds for any bytes, as IniFile(text) takes them.
    const IniFile before(original);

    IniFile file = before;
    Written w[kWritten];
    for (int n = in.ConsumeIntegralInRange(0, 16); n > 0; --n) {
        const std::size_t k = in.ConsumeIntegralInRange<std::size_t>(0, kWritten - 1);
        Written& v = w[k];
        v.set = true;
        switch (kKeys[k].kind) {
            case Kind::kText: {
                // No line can hold a CR or an LF.
                const std::string s = in.ConsumeRandomLengthString(40);
                v.text = s.substr(0, s.find_first_of("\r\n"));
                break;
            }
            case Kind::kReal: {
                const std::uint64_t bits = in.ConsumeIntegral<std::uint64_t>();
                std::memcpy(&v.real, &bits, sizeof v.real);
                v.text = RealText(v.real, sep);
                break;
            }
            case Kind::kInteger:
                v.integer = in.ConsumeIntegral<std::int32_t>();
                v.text = std::to_string(v.integer);
                break;
            case Kind::kBoolean:
                break;
        }
        file.Write(kKeys[k].section, kKeys[k].key, v.text);
    }

    // Saved and loaded again through the text a save writes: IniFile::Save
    // writes exactly Text(), and a save to the disk costs two flushes.
    const IniFile after(file.Text());
    Check(after.Text() == file.Text(), "the saved text does not read back byte for byte");

    for (std::size_t k = 0; k < sizeof kKeys / sizeof kKeys[0]; ++k) {
        const auto now = after.Read(kKeys[k].section, kKeys[k].key);
        const auto then = before.Read(kKeys[k].section, kKeys[k].key);
        const bool written = k < kWritten && w[k].set;
        if (written ? now == w[k].text : now == then) continue;
        std::fprintf(stderr, "fuzz_ini: [%s] %s: wrote %s, was %s, reads %s\n", kKeys[k].section,
                     kKeys[k].key, written ? Quoted(w[k].text).c_str() : "nothing",
                     then ? Quoted(*then).c_str() : "missing", now ? Quoted(*now).c_str() : "missing");
        Trap(written ? "a written value does not read back exactly" : "a key nobody wrote reads differently");
    }
    CheckLines(original, after.Text(), w);

    // The settings layer over the same file: written values come back as themselves.
    const MainSettings s = LoadMainSettings(after, sep);
    const auto real = [&](double got, std::size_t k) {
        if (w[k].set) CheckRealRead(got, w[k], sep);
    };
    if (w[0].set) Check(s.COM == w[0].text, "the port name does not read back");
    real(s.inj_vol, 1);
    if (w[2].set) Check(s.speed == w[2].integer, "speed does not read back");
    if (w[3].set) Check(s.cyl == w[3].integer, "cyl does not read back");
    real(s.liter_cost, 4);
    real(s.tank, 5);
    for (std::size_t k = 6; k < kWritten; k += 3) {
        TripAccumulator acc;
        LoadAccumulator(after, kKeys[k].section, acc, sep);
        real(acc.inj, k);
        real(acc.trip, k + 1);
        real(acc.time, k + 2);
    }
    return 0;
}
