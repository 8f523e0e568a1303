#pragma once
// Subsystem: the settings file.
// An INI file held as its lines, read and updated key by key.
//
// The file is kept byte for byte: every line with its own line end. Lines are
// read as the Windows profile-string functions (GetPrivateProfileStringA) read
// them, so a file that works with programs of that system works here:
// - a line ends at LF, at CR LF, at CR CR LF (the CRs before an LF belong to
//   the line end) and at a CR alone;
// - a section header is "[", the name and the line's last "]"; "[Total"
//   without it is no header. Any other line that is not empty is a key: the
//   text before its first "=", or the whole line, a key without a value that
//   reads as missing. A comment line (";" or "#") is a key that no name the
//   program asks for matches;
// - names match without regard to the letter case of ASCII letters; blanks
//   (space, tab, vertical tab, form feed, ^Z) around names and values are no
//   part of them, and a value in one pair of quotes, "COM3" or 'COM3', is read
//   without them; nothing else of a value is taken away (an inline comment
//   stays part of it);
// - of two sections of one name only the first is read, of two keys of one
//   name in it the first.
// A write replaces the value of an existing key in place (the key's spelling
// and the blanks up to the value stay; a key without a value gets "=" and the
// value), adds a missing key after the last key of its section that is no
// comment and a missing section at the end of the file; nothing else moves. A
// value with blanks at either end or itself in quotes is written in quotes, so
// it reads back as itself. New lines take the file's first line end (CR LF for
// CR CR LF), and CR LF in a file without line ends (a new key that would end
// in a CR alone before an empty line of an LF end takes the end of the line
// before it, or the two ends would read as one); a last line without a line
// end gets one before anything is added after it. A UTF-8 byte-order mark at
// the start is no part of the first line and is written back as it was. The
// content is 8-bit text; no character set is assumed.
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

    // The value without the blanks and the one pair of quotes around it, or
    // nothing when the section or the key is missing or the key has no value.
    std::optional<std::string> Read(const std::string& section, const std::string& key) const;
    // value holds no CR and no LF: a line cannot hold them.
    void Write(const std::string& section, const std::string& key, const std::string& value);

    // The number of lines: a save that adds none only replaces values.
    std::size_t LineCount() const;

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
    // a regular file, a file over kMaxBytes, and content over kMaxBytes. What
    // the new file keeps of the old one is each system's:
    // - Linux: its owner, group and mode, so a run as root leaves the user's
    //   file the user's (a user who may not give the file its old group gives
    //   it the user's own, with no more rights than others had); a new one gets
    //   0666 less the umask.
    // - Windows: only its hidden and system marks. The new file is made as any
    //   new file the saving user makes in that folder, with that user's owner
    //   and the permissions the folder hands down; the old file's own owner,
    //   permissions and other attributes are not kept. A read-only file is not
    //   replaced at all.
    // One writer per file at a time (the program runs once).
    void Save(const std::string& path) const;

    // The error of a save refused before it began, in the words of every
    // failed save: the file and the reason.
    static SettingsFileError WriteError(const std::string& path, const std::string& reason);

  private:
    struct Line {
        std::string text;  // without its line end
        std::string end;   // "\r\n", "\n", "\r\r\n"... (the CRs before an LF and the LF), a
                           // CR alone, or nothing for a last line without a line end
    };

    // Index of the header line of the section's first occurrence, or -1.
    long FindSection(const std::string& section) const;
    // Index of the key's first line within the section starting at header, or -1.
    long FindKey(long header, const std::string& key) const;
    // The line end used for new lines.
    std::string NewLineEnd() const;

    // The line at index gets a line end if it has none, as lines are to follow it.
    void EndLine(std::size_t index);

    bool utf8_bom_ = false;  // the file starts with EF BB BF
    std::vector<Line> lines_;
};
