#pragma once
// An INI file held as its lines, read and updated key by key.
//
// The file is kept byte for byte: every line with its own line end. A write
// replaces the value of an existing key in place (the key's spelling and the
// blanks up to the value stay), adds a missing key after the last key of its
// section and a missing section at the end of the file; nothing else moves.
// Section and key names match without regard to letter case; blanks around
// names and values are ignored when reading. Lines starting with ';' or '#'
// are comments. A name that occurs twice is found at its first occurrence.
// Lines end with CR LF or LF: an existing file keeps its own, new lines take
// the style of the file's first line end, and a file without one gets CR LF.
// The content is 8-bit text; no character set is assumed.

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

// A settings file that cannot be read or written; the message names the file
// and the system's reason.
class SettingsFileError : public std::runtime_error {
  public:
    using runtime_error::runtime_error;
};

class IniFile {
  public:
    IniFile() = default;  // an empty file
    explicit IniFile(const std::string& text);

    // Reads the whole file and closes it. A missing file is empty; any other
    // failure to read throws SettingsFileError.
    static IniFile Load(const std::string& path);

    // The value with the blanks around it removed, or nothing when the
    // section or the key is missing.
    std::optional<std::string> Read(const std::string& section, const std::string& key) const;
    void Write(const std::string& section, const std::string& key, const std::string& value);

    // The content as it would be written.
    std::string Text() const;

    // Replaces the file at path by this content without ever leaving a torn
    // file: the content goes to a temporary file in the same directory, is
    // flushed to the disk and renamed over the file; then the directory is
    // flushed. On failure throws SettingsFileError and the old file stays as
    // it was. A file without write permission is not replaced. The file keeps
    // its permission bits; a new one gets 0666 less the umask. One writer per
    // directory at a time (the program runs once).
    void Save(const std::string& path) const;

  private:
    struct Line {
        std::string text;  // without its line end
        std::string end;   // "\r\n", "\n" or "" (last line without one)
    };

    // Index of the header line of the section's first occurrence, or -1.
    long FindSection(const std::string& section) const;
    // Index of the key's line within the section starting at header, or -1.
    long FindKey(long header, const std::string& key) const;
    // The line end used for new lines.
    std::string NewLineEnd() const;

    std::vector<Line> lines_;
};
