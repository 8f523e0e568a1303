#include "app/ini_file.h"

#include "platform/atomic_file.h"
#include "platform/error_reason.h"

namespace {

// The blanks around names and values: space, tab, vertical tab, form feed and
// the DOS end-of-file mark ^Z, as the Windows profile-string functions take them.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\x1a'; }

std::string Trim(const std::string& s) {
    std::size_t b = 0;
    std::size_t e = s.size();
    while (b < e && IsBlank(s[b])) ++b;
    while (e > b && IsBlank(s[e - 1])) --e;
    return s.substr(b, e - b);
}

// ASCII letters only: the file is 8-bit text of no fixed character set.
bool SameName(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i];
        char y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// The name of a section header line, or nothing for any other line: "[", the
// name, and the last "]" of the line; "[Total" without it is no header.
std::optional<std::string> SectionName(const std::string& line) {
    const std::string t = Trim(line);
    if (t.empty() || t[0] != '[') return std::nullopt;
    const std::size_t close = t.rfind(']');
    if (close == std::string::npos) return std::nullopt;
    return Trim(t.substr(1, close - 1));
}

// The key of any line that is not a header: the text before its first "=", or
// the whole line when it has none (a key without a value). A comment line has
// a key too (";inj"), which no name the program asks for ever matches.
std::optional<std::string> KeyName(const std::string& line) {
    const std::string t = Trim(line);
    if (t.empty() || SectionName(t)) return std::nullopt;
    return Trim(t.substr(0, t.find('=')));
}

// A key line that is no comment, with a value or without: new keys go after
// the last of these, so comments that lead into the next section stay with it.
bool IsKeyLine(const std::string& line) {
    const std::string t = Trim(line);
    return !t.empty() && t[0] != ';' && t[0] != '#' && !SectionName(t) && !Trim(t.substr(0, t.find('='))).empty();
}

// A value in the one pair of quotes around it ("COM3" or 'COM3') is read without them.
std::string Unquoted(const std::string& value) {
    if (value.size() >= 2 && (value[0] == '"' || value[0] == '\'') && value.back() == value[0]) {
        return value.substr(1, value.size() - 2);
    }
    return value;
}

// The value as written to the file, so that it reads back as itself: in
// quotes when it has blanks at either end or is itself in quotes.
std::string Quoted(const std::string& value) {
    if (value.empty()) return value;
    const bool quote = IsBlank(value.front()) || IsBlank(value.back()) || Unquoted(value) != value;
    return quote ? "\"" + value + "\"" : value;
}

constexpr char kUtf8Bom[] = "\xEF\xBB\xBF";

const char kReadFailed[] = "Не удалось прочитать файл настроек";
const char kWriteFailed[] = "Не удалось записать файл настроек";

// The reason in the user's words; a file too large says which bound.
std::string ReasonText(const platform::FileError& e) {
    if (e.kind() == platform::FileError::Kind::kTooLarge) return "файл больше 1 МиБ, такого файла программа не пишет";
    return e.reason();
}

// "what path: reason"; a link followed names the file it led to as well.
[[noreturn]] void Throw(const char* what, const std::string& path, const platform::FileError& e) {
    std::string where = platform::PathText(path);
    if (e.path() != path) where += " (" + platform::PathText(e.path()) + ")";
    throw SettingsFileError(std::string(what) + " " + where + ": " + ReasonText(e));
}

[[noreturn]] void Throw(const char* what, const std::string& path, const std::string& reason) {
    throw SettingsFileError(std::string(what) + " " + platform::PathText(path) + ": " + reason);
}

}  // namespace

IniFile::IniFile(const std::string& text) {
    std::size_t pos = 0;
    if (text.compare(0, 3, kUtf8Bom) == 0) {
        utf8_bom_ = true;
        pos = 3;
    }
    while (pos < text.size()) {
        const std::size_t stop = text.find_first_of("\r\n", pos);
        if (stop == std::string::npos) {
            lines_.push_back({text.substr(pos), ""});
            break;
        }
        // LF, CR LF, CR CR LF: CRs with an LF after them are one line end with
        // it. Without an LF after them, a CR alone ends a line.
        std::size_t next = stop + 1;
        if (text[stop] == '\r') {
            std::size_t run = stop;
            while (run < text.size() && text[run] == '\r') ++run;
            if (run < text.size() && text[run] == '\n') next = run + 1;
        }
        lines_.push_back({text.substr(pos, stop - pos), text.substr(stop, next - stop)});
        pos = next;
    }
}

IniFile IniFile::Load(const std::string& path) {
    std::optional<std::string> text;
    try {
        text = platform::ReadRegularFile(path, kMaxBytes);
    } catch (const platform::FileError& e) {
        Throw(kReadFailed, path, e);
    }
    if (!text) return IniFile();
    // Text in a character set of two or four bytes: not the 8-bit file of ours,
    // and a save would append our sections to bytes nobody could read.
    if (text->compare(0, 2, "\xFF\xFE") == 0 || text->compare(0, 2, "\xFE\xFF") == 0 ||
        text->compare(0, 4, std::string("\0\0\xFE\xFF", 4)) == 0) {
        Throw(kReadFailed, path, "файл в кодировке UTF-16 или UTF-32, а не 8-битный текст");
    }
    if (text->find('\0') != std::string::npos) {
        Throw(kReadFailed, path, "в файле нулевой байт, это не текстовый файл");
    }
    return IniFile(*text);
}

long IniFile::FindSection(const std::string& section) const {
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        const auto name = SectionName(lines_[i].text);
        if (name && SameName(*name, section)) return static_cast<long>(i);
    }
    return -1;
}

long IniFile::FindKey(long header, const std::string& key) const {
    for (std::size_t i = static_cast<std::size_t>(header) + 1; i < lines_.size(); ++i) {
        if (SectionName(lines_[i].text)) break;
        const auto name = KeyName(lines_[i].text);
        if (name && SameName(*name, key)) return static_cast<long>(i);
    }
    return -1;
}

std::string IniFile::NewLineEnd() const {
    for (const Line& line : lines_) {
        if (line.end == "\r") return "\r";
        if (!line.end.empty()) return line.end.size() > 1 ? "\r\n" : "\n";
    }
    return "\r\n";
}

void IniFile::EndLine(std::size_t index) {
    // Only the last line can be without an end; a CR alone is a whole one.
    if (lines_[index].end.empty()) lines_[index].end = NewLineEnd();
}

std::optional<std::string> IniFile::Read(const std::string& section, const std::string& key) const {
    const long header = FindSection(section);
    if (header < 0) return std::nullopt;
    const long at = FindKey(header, key);
    if (at < 0) return std::nullopt;
    const std::string& text = lines_[static_cast<std::size_t>(at)].text;
    const std::size_t eq = text.find('=');
    if (eq == std::string::npos) return std::nullopt;  // a key without a value
    return Unquoted(Trim(text.substr(eq + 1)));
}

void IniFile::Write(const std::string& section, const std::string& key, const std::string& value) {
    const std::string end = NewLineEnd();
    const std::string text = Quoted(value);
    const long header = FindSection(section);
    if (header < 0) {
        if (!lines_.empty()) EndLine(lines_.size() - 1);
        lines_.push_back({"[" + section + "]", end});
        lines_.push_back({key + "=" + text, end});
        return;
    }
    const long at = FindKey(header, key);
    if (at >= 0) {
        std::string& line = lines_[static_cast<std::size_t>(at)].text;
        std::size_t start = line.find('=');
        if (start == std::string::npos) {
            // A key without a value: the value after its name.
            start = line.size();
            while (start > 0 && IsBlank(line[start - 1])) --start;
            line = line.substr(0, start) + "=" + text;
            return;
        }
        ++start;
        while (start < line.size() && IsBlank(line[start])) ++start;
        line = line.substr(0, start) + text;
        return;
    }
    // After the section's last key, so blank lines and comments that lead
    // into the next section stay with it.
    std::size_t after = static_cast<std::size_t>(header);
    for (std::size_t i = after + 1; i < lines_.size(); ++i) {
        if (SectionName(lines_[i].text)) break;
        if (IsKeyLine(lines_[i].text)) after = i;
    }
    EndLine(after);
    std::string own_end = end;
    if (own_end == "\r" && after + 1 < lines_.size() && lines_[after + 1].text.empty() &&
        lines_[after + 1].end.find('\n') != std::string::npos) {
        // A CR alone before an empty line that ends in LF would read as one
        // line end with it: the new line takes the end of the line it follows.
        own_end = lines_[after].end.find('\n') != std::string::npos ? lines_[after].end : "\r\n";
    }
    lines_.insert(lines_.begin() + static_cast<long>(after) + 1, Line{key + "=" + text, own_end});
}

std::size_t IniFile::LineCount() const { return lines_.size(); }

std::string IniFile::Text() const {
    std::string text = utf8_bom_ ? kUtf8Bom : "";
    for (const Line& line : lines_) {
        text += line.text;
        text += line.end;
    }
    return text;
}

SettingsFileError IniFile::WriteError(const std::string& path, const std::string& reason) {
    return SettingsFileError(std::string(kWriteFailed) + " " + path + ": " + reason);
}

void IniFile::Save(const std::string& path) const {
    const std::string content = Text();
    if (content.size() > kMaxBytes) Throw(kWriteFailed, path, "файл стал бы больше 1 МиБ");
    platform::ReplaceOptions options;
    options.follow_link = true;
    options.keep_attributes = true;
    options.keep_read_only = true;
    options.only_regular_up_to = kMaxBytes;
    try {
        platform::ReplaceFile(path, content, options);
    } catch (const platform::FileError& e) {
        Throw(kWriteFailed, path, e);
    }
}
