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
// A line ends with LF, and the CRs right before it belong to the line end, not
// to the value: CR LF, LF, and the CR CR LF of files that went through a
// careless converter all read alike, and each line keeps its own end when the
// file is written back. New lines take CR LF when the file's first line end
// holds a CR, LF when it does not, and CR LF in a file without line ends; a
// last line without LF gets one before anything is added after it (after its
// own CRs, if any). A UTF-8 byte-order mark at the start is no part of the
// first line and is written back as it was. The content is 8-bit text; no
// character set is assumed.
//
// Load reads only what can be a file of ours: a regular file of at most
// kMaxBytes, 8-bit text without NUL bytes and without a UTF-16 or UTF-32
// byte-order mark; anything else there throws SettingsFileError and is never
// saved over, since every save of the program loads the file first.

#include <cstddef>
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
    // The bound on the file's size, read or written: 1 MiB. The program's own
    // file is a few hundred bytes; anything near the bound is not ours, and
    // reading it would cost the small computer seconds at every save.
    static constexpr std::size_t kMaxBytes = std::size_t{1} << 20;

    IniFile() = default;  // an empty file
    // Any bytes at all, kept as they are (no check: that is Load's).
    explicit IniFile(const std::string& text);

    // Reads the whole file and closes it; a symbolic link is followed. A
    // missing file (also a dangling link) is empty. Throws SettingsFileError,
    // naming the file and the reason, for a file it cannot read (no
    // permission, an input error), for anything that is not a regular file (a
    // directory, a FIFO, a device: none of them is opened in a way that could
    // block), for a file over kMaxBytes, and for content that cannot be ours:
    // a NUL byte or a UTF-16 or UTF-32 byte-order mark.
    static IniFile Load(const std::string& path);

    // The value with the blanks around it removed, or nothing when the
    // section or the key is missing.
    std::optional<std::string> Read(const std::string& section, const std::string& key) const;
    void Write(const std::string& section, const std::string& key, const std::string& value);

    // The content as it would be written.
    std::string Text() const;

    // Replaces the file at path by this content without ever leaving a torn
    // file (platform::ReplaceFile): the content goes to a new temporary file with a
    // random name in the same directory, is flushed to the disk and renamed
    // over the file; then the directory is flushed, and temporary files that
    // earlier saves cut off by a power cut left behind are removed. A symbolic
    // link is followed: the file it names is replaced in that file's own
    // directory and the link stays (a dangling link: the file it names is
    // created). On failure throws SettingsFileError and the old file stays as
    // it was. Refused: a file without write permission, anything that is not
    // a regular file, a file over kMaxBytes, and content over kMaxBytes. The
    // file keeps its owner, group and mode, so a run as root leaves the user's
    // file the user's (a user who may not give the file its old group gives
    // it the user's own, with no more rights than others had); a new one gets
    // 0666 less the umask. One writer per file at a time (the program runs
    // once).
    void Save(const std::string& path) const;

  private:
    struct Line {
        std::string text;  // without its line end
        std::string end;   // the CRs before the LF and the LF: "\r\n", "\n", "\r\r\n"...;
                           // the last line without LF: its trailing CRs, maybe none
    };

    // Index of the header line of the section's first occurrence, or -1.
    long FindSection(const std::string& section) const;
    // Index of the key's line within the section starting at header, or -1.
    long FindKey(long header, const std::string& key) const;
    // The line end used for new lines.
    std::string NewLineEnd() const;

    // The line at index gets a complete line end, as lines are to follow it.
    void EndLine(std::size_t index);

    bool utf8_bom_ = false;  // the file starts with EF BB BF
    std::vector<Line> lines_;
};
