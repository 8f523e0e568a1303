#include "app/ini_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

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

// The name of a section header line, or nothing for any other line.
std::optional<std::string> SectionName(const std::string& line) {
    const std::string t = Trim(line);
    if (t.empty() || t[0] != '[') return std::nullopt;
    const std::size_t close = t.find(']');
    return Trim(t.substr(1, close == std::string::npos ? std::string::npos : close - 1));
}

// The key of a "key=value" line, or nothing for any other line.
std::optional<std::string> KeyName(const std::string& line) {
    const std::string t = Trim(line);
    if (t.empty() || t[0] == ';' || t[0] == '#' || t[0] == '[') return std::nullopt;
    const std::size_t eq = t.find('=');
    if (eq == std::string::npos) return std::nullopt;
    std::string key = Trim(t.substr(0, eq));
    if (key.empty()) return std::nullopt;
    return key;
}

std::string Reason(const char* what, const std::string& path, int err) {
    return std::string(what) + " " + path + ": " + std::strerror(err);
}

[[noreturn]] void ThrowWrite(const std::string& path, int err) {
    throw SettingsFileError(Reason("Не удалось записать файл настроек", path, err));
}

bool WriteAll(int fd, const std::string& data) {
    const char* p = data.data();
    std::size_t left = data.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return true;
}

std::string DirectoryOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

}  // namespace

IniFile::IniFile(const std::string& text) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t nl = text.find('\n', pos);
        if (nl == std::string::npos) {
            lines_.push_back({text.substr(pos), ""});
            break;
        }
        if (nl > pos && text[nl - 1] == '\r') {
            lines_.push_back({text.substr(pos, nl - 1 - pos), "\r\n"});
        } else {
            lines_.push_back({text.substr(pos, nl - pos), "\n"});
        }
        pos = nl + 1;
    }
}

IniFile IniFile::Load(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) return IniFile();
        throw SettingsFileError(Reason("Не удалось прочитать файл настроек", path, errno));
    }
    std::string text;
    char buffer[8192];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            const int err = errno;
            ::close(fd);
            throw SettingsFileError(Reason("Не удалось прочитать файл настроек", path, err));
        }
        if (n == 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return IniFile(text);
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
        if (!line.end.empty()) return line.end;
    }
    return "\r\n";
}

std::optional<std::string> IniFile::Read(const std::string& section, const std::string& key) const {
    const long header = FindSection(section);
    if (header < 0) return std::nullopt;
    const long at = FindKey(header, key);
    if (at < 0) return std::nullopt;
    const std::string& text = lines_[static_cast<std::size_t>(at)].text;
    return Trim(text.substr(text.find('=') + 1));
}

void IniFile::Write(const std::string& section, const std::string& key, const std::string& value) {
    const std::string end = NewLineEnd();
    const long header = FindSection(section);
    if (header < 0) {
        if (!lines_.empty() && lines_.back().end.empty()) lines_.back().end = end;
        lines_.push_back({"[" + section + "]", end});
        lines_.push_back({key + "=" + value, end});
        return;
    }
    const long at = FindKey(header, key);
    if (at >= 0) {
        std::string& text = lines_[static_cast<std::size_t>(at)].text;
        std::size_t start = text.find('=') + 1;
        while (start < text.size() && IsBlank(text[start])) ++start;
        text = text.substr(0, start) + value;
        return;
    }
    // After the section's last key, so blank lines and comments that lead
    // into the next section stay with it.
    std::size_t after = static_cast<std::size_t>(header);
    for (std::size_t i = after + 1; i < lines_.size(); ++i) {
        if (SectionName(lines_[i].text)) break;
        if (KeyName(lines_[i].text)) after = i;
    }
    if (lines_[after].end.empty()) lines_[after].end = end;
    lines_.insert(lines_.begin() + static_cast<long>(after) + 1, Line{key + "=" + value, end});
}

std::string IniFile::Text() const {
    std::string text;
    for (const Line& line : lines_) {
        text += line.text;
        text += line.end;
    }
    return text;
}

void IniFile::Save(const std::string& path) const {
    const std::string temp = path + ".tmp";
    const std::string content = Text();

    // A file made read-only is not replaced behind its owner's back.
    if (::faccessat(AT_FDCWD, path.c_str(), F_OK, AT_EACCESS) == 0 &&
        ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) {
        ThrowWrite(path, errno);
    }
    // A temporary file left by a save that was cut off is simply replaced.
    ::unlink(temp.c_str());
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) ThrowWrite(path, errno);

    struct stat old_file {};
    if (::stat(path.c_str(), &old_file) == 0) ::fchmod(fd, old_file.st_mode & 07777);

    if (!WriteAll(fd, content) || ::fsync(fd) != 0) {
        const int err = errno;
        ::close(fd);
        ::unlink(temp.c_str());
        ThrowWrite(path, err);
    }
    if (::close(fd) != 0) {
        const int err = errno;
        ::unlink(temp.c_str());
        ThrowWrite(path, err);
    }
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        const int err = errno;
        ::unlink(temp.c_str());
        ThrowWrite(path, err);
    }

    // The rename itself reaches the disk only with the directory.
    const int dir = ::open(DirectoryOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) ThrowWrite(path, errno);
    if (::fsync(dir) != 0 && errno != EINVAL) {
        const int err = errno;
        ::close(dir);
        ThrowWrite(path, err);
    }
    ::close(dir);
}
