#include "app/settings_file.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "lib/program_dir.h"

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

double ReadReal(const IniFile& file, const char* section, const char* key, double def,
                char decimal_sep) {
    const auto text = file.Read(section, key);
    return text ? ParseReal(*text, decimal_sep).value_or(def) : def;
}

std::int32_t ReadInteger(const IniFile& file, const char* section, const char* key,
                         std::int32_t def) {
    const auto text = file.Read(section, key);
    return text ? ParseInteger(*text).value_or(def) : def;
}

// A total as the file holds it. A number followed by a comment ("5000 ; since
// May") reads as the number: the comment is the value's to the profile-string
// functions, and the default would lose the total at the next save.
double ReadTotal(const IniFile& file, const char* section, const char* key, char decimal_sep) {
    const auto text = file.Read(section, key);
    if (!text) return 0;
    if (const auto value = ParseReal(*text, decimal_sep)) return *value;
    const std::size_t comment = text->find_first_of(";#");
    if (comment == std::string::npos) return 0;
    return ParseReal(text->substr(0, comment), decimal_sep).value_or(0);
}

void WriteAccumulator(IniFile& file, const char* section, const TripAccumulator& acc,
                      char decimal_sep) {
    file.Write(section, "inj", RealText(acc.inj, decimal_sep));
    file.Write(section, "trip", RealText(acc.trip, decimal_sep));
    file.Write(section, "time", RealText(acc.time, decimal_sep));
}

// The one rule of both saves on the size of the file. The file may not grow
// past IniFile::kMaxBytes, which is also what Load reads; and a save adds
// lines only while the file would stay within it with every key the program
// writes present and holding its widest text. So once the program has added
// its sections, its later saves only replace values and always fit: the
// settings' save at exit can never take the room the totals need. A file that
// others have grown near the bound is written only where values change in place.
void SaveWithinBound(const IniFile& loaded, const IniFile& file, const std::string& path) {
    if (file.LineCount() > loaded.LineCount()) {
        const std::string real(22, '0');     // "-1,23456789012345E-308"
        const std::string integer(11, '0');  // "-2147483648"
        IniFile widest = file;
        for (const char* section : {"Total", "Trip", "Traffic", "Tank"}) {
            for (const char* key : {"inj", "trip", "time"}) widest.Write(section, key, real);
        }
        if (!widest.Read("Main", "COM")) widest.Write("Main", "COM", MainSettings{}.COM);
        for (const char* key : {"inj_vol", "liter_cost", "tank"}) widest.Write("Main", key, real);
        for (const char* key : {"speed", "cyl"}) widest.Write("Main", key, integer);
        if (widest.Text().size() > IniFile::kMaxBytes) {
            throw IniFile::WriteError(path,
                                      "в файле не осталось места для итогов и настроек программы: "
                                      "он стал бы больше 1 МиБ");
        }
    }
    file.Save(path);
}

}  // namespace

std::string SettingsFilePath() { return lib::ProgramFile("vimk.ini"); }

IniFile OpenSettingsFile() { return IniFile::Load(SettingsFilePath()); }

std::string RealText(double value, char decimal_sep) {
    // Fifteen digits of a number next to the largest double round past it
    // ("1.79769313486232E308" is no double): the top is rounded towards zero,
    // so that every text written reads back as a finite number. Infinity is
    // written as the largest, and "not a number" as 0.
    constexpr double kTop = 1.79769313486231e308;  // the largest of 15 digits
    if (std::isnan(value) || value == 0) return "0";  // also -0
    if (std::fabs(value) > kTop) value = std::copysign(kTop, value);
    char buffer[64];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 15);
    const std::string text(buffer, result.ptr);

    // Mantissa with the regional separator; the exponent as "E5" or "E-5".
    const std::size_t e = text.find('e');
    std::string out = text.substr(0, e);
    for (char& c : out) {
        if (c == '.') c = decimal_sep;
    }
    if (e != std::string::npos) {
        out += 'E';
        std::size_t i = e + 1;
        if (text[i] == '-') out += '-';
        if (text[i] == '-' || text[i] == '+') ++i;
        while (i + 1 < text.size() && text[i] == '0') ++i;
        out += text.substr(i);
    }
    return out;
}

std::optional<double> ParseReal(const std::string& text, char decimal_sep) {
    std::size_t b = 0;
    std::size_t e = text.size();
    while (b < e && IsBlank(text[b])) ++b;
    while (e > b && IsBlank(text[e - 1])) --e;

    // Rebuilt in the form from_chars reads, which never looks at the locale.
    std::string plain;
    std::size_t i = b;
    bool negative = false;
    if (i < e && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        if (negative) plain += '-';
        ++i;
    }
    // The power of ten of the first digit that is not 0, for a number out of range.
    long lead = 0;
    bool nonzero = false;
    std::size_t digits = 0;
    for (; i < e && IsDigit(text[i]); ++i, ++digits) {
        plain += text[i];
        if (nonzero) ++lead;
        nonzero = nonzero || text[i] != '0';
    }
    // The regional separator, or the other of point and comma: a value written
    // under other regional settings still reads as itself.
    if (i < e && (text[i] == decimal_sep || text[i] == '.' || text[i] == ',')) {
        plain += '.';
        ++i;
        for (; i < e && IsDigit(text[i]); ++i, ++digits) {
            plain += text[i];
            if (!nonzero) --lead;
            nonzero = nonzero || text[i] != '0';
        }
    }
    if (digits == 0) return std::nullopt;
    long exponent = 0;
    if (i < e && (text[i] == 'e' || text[i] == 'E')) {
        plain += 'e';
        ++i;
        bool exp_negative = false;
        if (i < e && (text[i] == '+' || text[i] == '-')) {
            exp_negative = text[i] == '-';
            plain += text[i++];
        }
        std::size_t exp_digits = 0;
        for (; i < e && IsDigit(text[i]); ++i, ++exp_digits) {
            plain += text[i];
            if (exponent < 100000) exponent = exponent * 10 + (text[i] - '0');
        }
        if (exp_digits == 0) return std::nullopt;
        if (exp_negative) exponent = -exponent;
    }
    if (i != e) return std::nullopt;

    double value = 0;
    const auto result =
        std::from_chars(plain.data(), plain.data() + plain.size(), value, std::chars_format::general);
    if (result.ptr != plain.data() + plain.size()) return std::nullopt;
    if (result.ec == std::errc::result_out_of_range) {
        // Past the largest double: the largest, so that a total written as
        // "1.79769313486232E308" stays the largest instead of turning into 0.
        // Below the smallest: 0, the nearest double.
        const double magnitude = lead + exponent > 0 ? std::numeric_limits<double>::max() : 0.0;
        return negative ? -magnitude : magnitude;
    }
    if (result.ec != std::errc()) return std::nullopt;
    return value;
}

std::optional<std::int32_t> ParseInteger(const std::string& text) {
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n && IsBlank(text[i])) ++i;
    bool negative = false;
    if (i < n && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';

    int base = 10;
    if (i < n && text[i] == '$') {
        base = 16;
        ++i;
    } else if (i + 1 < n && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    if (i == n) return std::nullopt;

    std::int64_t magnitude = 0;
    for (; i < n; ++i) {
        const int d = base == 16 ? HexDigit(text[i]) : (IsDigit(text[i]) ? text[i] - '0' : -1);
        if (d < 0) return std::nullopt;
        magnitude = magnitude * base + d;
        if (magnitude > std::int64_t{1} << 32) return std::nullopt;  // out of range anyway
    }
    const std::int64_t value = negative ? -magnitude : magnitude;
    if (value < INT32_MIN || value > INT32_MAX) return std::nullopt;
    return static_cast<std::int32_t>(value);
}

MainSettings LoadMainSettings(const IniFile& file, char decimal_sep) {
    const MainSettings def;
    MainSettings s;
    s.COM = file.Read("Main", "COM").value_or(def.COM);
    s.inj_vol = ReadReal(file, "Main", "inj_vol", def.inj_vol, decimal_sep);
    s.speed = ReadInteger(file, "Main", "speed", def.speed);
    s.cyl = ReadInteger(file, "Main", "cyl", def.cyl);
    s.demo = ReadInteger(file, "Main", "demo", def.demo ? 1 : 0) != 0;
    s.liter_cost = ReadReal(file, "Main", "liter_cost", def.liter_cost, decimal_sep);
    s.tank = ReadReal(file, "Main", "tank", def.tank, decimal_sep);
    return s;
}

void LoadAccumulator(const IniFile& file, const std::string& section, TripAccumulator& acc,
                     char decimal_sep) {
    acc.inj = ReadTotal(file, section.c_str(), "inj", decimal_sep);
    acc.trip = ReadTotal(file, section.c_str(), "trip", decimal_sep);
    acc.time = ReadTotal(file, section.c_str(), "time", decimal_sep);
}

void SaveAccumulators(const EngineSnapshot& snapshot, char decimal_sep) {
    const std::string path = SettingsFilePath();
    const IniFile loaded = IniFile::Load(path);
    IniFile file = loaded;
    WriteAccumulator(file, "Total", snapshot.Total, decimal_sep);
    WriteAccumulator(file, "Trip", snapshot.Trip, decimal_sep);
    WriteAccumulator(file, "Traffic", snapshot.Traffic, decimal_sep);
    WriteAccumulator(file, "Tank", snapshot.Tank, decimal_sep);
    SaveWithinBound(loaded, file, path);
}

void SaveMainSettings(const MainSettings& settings, char decimal_sep) {
    const std::string path = SettingsFilePath();
    const IniFile loaded = IniFile::Load(path);
    IniFile file = loaded;
    file.Write("Main", "COM", settings.COM);
    file.Write("Main", "inj_vol", RealText(settings.inj_vol, decimal_sep));
    file.Write("Main", "speed", std::to_string(settings.speed));
    file.Write("Main", "cyl", std::to_string(settings.cyl));
    file.Write("Main", "liter_cost", RealText(settings.liter_cost, decimal_sep));
    file.Write("Main", "tank", RealText(settings.tank, decimal_sep));
    SaveWithinBound(loaded, file, path);
}

void ApplySettingsEditors(MainSettings& s, const std::string& edit1, const std::string& edit2,
                          const std::string& edit3, char decimal_sep) {
    const MainSettings def;
    s.inj_vol = ParseReal(edit1, decimal_sep).value_or(def.inj_vol);
    s.speed = ParseInteger(edit2).value_or(def.speed);
    s.cyl = ParseInteger(edit3).value_or(def.cyl);
}
