#pragma once
// Subsystem: the settings file.
// Small files that other programs and users may have tampered with, read and
// replaced safely.
//
// Reading: only a regular file is read, and only up to a bound. The open does
// not block (O_NONBLOCK: a FIFO planted in the file's place cannot stop the
// caller), and the descriptor is checked before a byte is read, so a link to a
// device or a FIFO is refused instead of read forever.
//
// Replacing: the bytes go to a new temporary file beside the one replaced,
// created exclusively (O_EXCL | O_NOFOLLOW: never through a planted link) under
// a random name that no leftover can block ("NAME.tmp-XXXXXX"), flushed to the
// disk, and renamed over the file; then the directory is flushed. A power cut
// leaves the old file or the new one, never a torn one (a caller who asks for
// no flush gives up that much, see ReplaceOptions::flush). After a replace that
// succeeded, leftovers of this naming of the same NAME that are regular files
// (a replace cut off by a power cut; also the plain "NAME.tmp" of earlier
// versions) are removed; anything else of that name (a directory, a link) is
// left alone and never followed. One writer per file at a time.

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

namespace platform {

// Why a file was not read or not replaced.
class FileError : public std::runtime_error {
  public:
    enum class Kind {
        kSystem,      // a call failed: error() is the system's error number (errno; a directory: EISDIR)
        kNotRegular,  // a FIFO, a device, a socket, a link: node() says which
        kTooLarge,    // larger than the caller's bound
    };
    // What stands where a regular file was wanted.
    enum class Node { kNone, kFifo, kDevice, kSocket, kOther };
    FileError(Kind kind, int error, Node node, const std::string& path);

    Kind kind() const { return kind_; }
    int error() const { return error_; }
    Node node() const { return node_; }
    // The file meant: for a replace that followed links, the file the link names.
    const std::string& path() const { return path_; }
    // The reason alone, in the user's words; what() is the file, ": " and this.
    std::string reason() const;

  private:
    Kind kind_;
    int error_;
    Node node_;
    std::string path_;
};

// The whole content of the regular file at path (links followed), or nothing
// when there is no such file (ENOENT, also a dangling link). Throws FileError
// for anything else that is there and is not a regular file of at most
// max_bytes, and for every failure to read it.
std::optional<std::string> ReadRegularFile(const std::string& path, std::uint64_t max_bytes);

struct ReplaceOptions {
    // A symbolic link as the last component: replace the file it names, in
    // that file's own directory, and leave the link. Otherwise a link of that
    // name is replaced by the new file and its target is never touched.
    bool follow_link = false;
    // The new file takes the owner, group and mode of the regular file it
    // replaces. A caller who may not give the file away (not root) keeps what
    // it may: when the old owner cannot be kept the file becomes the caller's;
    // when the old group cannot be kept (the caller is no member of it) the
    // caller's group takes its place with no more rights than others had, so
    // nobody gains access. Windows keeps only the hidden and system marks (its
    // files take their permissions from their directory). Without this, or with
    // nothing to replace, the file gets 0666 less the umask (Windows: no marks).
    bool keep_attributes = false;
    // A file the caller may not write (no write permission) is not replaced
    // behind its owner's back: EACCES. Windows never replaces a read-only file,
    // whatever this says.
    bool keep_read_only = false;
    // Replace only a regular file of at most this many bytes (or no file):
    // anything else there is refused with kNotRegular or kTooLarge.
    std::optional<std::uint64_t> only_regular_up_to;
    // Force the new file and its rename to the disk before returning. Without
    // it (a log that may be lost but must not wear out a memory card) the
    // replace is still whole for every reader; a power cut soon after may leave
    // the old file, or on some file systems an empty one.
    bool flush = true;
};

// Replaces the file at path by bytes as described above. On failure throws
// FileError and the old file stays as it was; no temporary file is left.
void ReplaceFile(const std::string& path, const std::string& bytes, const ReplaceOptions& options);

// The file a replace of path writes, on every system: path itself, or where its
// links lead with options.follow_link. A link that cannot be followed throws
// FileError for path.
std::string ReplacedPath(const std::string& path, const ReplaceOptions& options);

// Whether entry, a name in a directory, is a temporary file name of a replace
// of the file named name (both without directory).
bool IsTemporaryNameOf(const std::string& entry, const std::string& name);

}  // namespace platform
