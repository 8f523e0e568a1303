#include "platform/atomic_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

#include "platform/follow_links.h"
#include "platform/temporary_name.h"

namespace platform {

namespace {

constexpr int kNameAttempts = 100;

[[noreturn]] void ThrowSystem(int error, const std::string& path) {
    throw FileError(FileError::Kind::kSystem, error, FileError::Node::kNone, path);
}

// A directory is reported as the system reports reading one.
[[noreturn]] void ThrowNotRegular(mode_t mode, const std::string& path) {
    if (S_ISDIR(mode)) ThrowSystem(EISDIR, path);
    FileError::Node node = FileError::Node::kOther;
    if (S_ISFIFO(mode)) node = FileError::Node::kFifo;
    if (S_ISCHR(mode) || S_ISBLK(mode)) node = FileError::Node::kDevice;
    if (S_ISSOCK(mode)) node = FileError::Node::kSocket;
    throw FileError(FileError::Kind::kNotRegular, 0, node, path);
}

class Descriptor {
  public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }
    // Closes now and reports the result; the destructor then does nothing.
    int Close() {
        const int result = ::close(fd_);
        fd_ = -1;
        return result;
    }

  private:
    int fd_;
};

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

std::string BaseName(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The new file takes what it may of the old one's owner, group and mode.
bool KeepAttributes(int fd, const struct stat& old) {
    struct stat now {};
    if (::fstat(fd, &now) != 0) return false;
    mode_t mode = old.st_mode & 07777;
    if ((now.st_uid != old.st_uid || now.st_gid != old.st_gid) && ::fchown(fd, old.st_uid, old.st_gid) != 0) {
        // Not allowed to give the file away: keep at least the group, which a
        // member of it may give; else the caller's group gets only what others had.
        if (now.st_gid != old.st_gid && ::fchown(fd, static_cast<uid_t>(-1), old.st_gid) != 0) {
            mode = (mode & ~static_cast<mode_t>(S_IRWXG)) | ((mode & S_IRWXO) << 3);
        }
    }
    return ::fchmod(fd, mode) == 0;
}

// Leftover temporary files of name in the directory: regular files are removed,
// anything else is left; unlinkat never follows a link.
void RemoveLeftovers(int dir, const std::string& name) {
    const int copy = ::fcntl(dir, F_DUPFD_CLOEXEC, 0);
    if (copy < 0) return;
    DIR* listing = ::fdopendir(copy);
    if (listing == nullptr) {
        ::close(copy);
        return;
    }
    while (const dirent* entry = ::readdir(listing)) {
        if (!IsTemporaryNameOf(entry->d_name, name)) continue;
        struct stat st {};
        if (::fstatat(dir, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode)) {
            ::unlinkat(dir, entry->d_name, 0);
        }
    }
    ::closedir(listing);
}

}  // namespace

bool SystemRandomBytes(unsigned char* bytes, std::size_t count) {
    return ::getrandom(bytes, count, GRND_NONBLOCK) == static_cast<ssize_t>(count);
}

std::optional<std::string> ReadRegularFile(const std::string& path, std::uint64_t max_bytes) {
    // The descriptor is looked at before a byte is read; the open itself cannot
    // wait for a FIFO's writer.
    const Descriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (fd.get() < 0) {
        if (errno == ENOENT) return std::nullopt;
        ThrowSystem(errno, path);
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) ThrowSystem(errno, path);
    if (!S_ISREG(st.st_mode)) ThrowNotRegular(st.st_mode, path);
    const auto size = static_cast<std::uint64_t>(st.st_size);
    if (size > max_bytes) throw FileError(FileError::Kind::kTooLarge, 0, FileError::Node::kNone, path);

    // One byte more than the size, so a single read sees the end; a file that
    // grows meanwhile is read on up to the bound.
    std::string text(static_cast<std::size_t>(size) + 1, '\0');
    std::size_t got = 0;
    for (;;) {
        if (got == text.size()) {
            if (got > max_bytes) throw FileError(FileError::Kind::kTooLarge, 0, FileError::Node::kNone, path);
            text.resize(static_cast<std::size_t>(std::min<std::uint64_t>(max_bytes + 1, 2 * got)));
        }
        const ssize_t n = ::read(fd.get(), text.data() + got, text.size() - got);
        if (n < 0) {
            if (errno == EINTR) continue;
            ThrowSystem(errno, path);
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    if (got > max_bytes) throw FileError(FileError::Kind::kTooLarge, 0, FileError::Node::kNone, path);
    text.resize(got);
    return text;
}

void ReplaceFile(const std::string& path, const std::string& bytes, const ReplaceOptions& options) {
    const std::string target = ReplacedPath(path, options);
    const std::string name = BaseName(target);

    const Descriptor dir(::open(DirectoryOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() < 0) ThrowSystem(errno, target);

    // What would be replaced.
    struct stat old {};
    const bool exists = ::fstatat(dir.get(), name.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0;
    if (!exists && errno != ENOENT) ThrowSystem(errno, target);
    if (exists && options.only_regular_up_to) {
        if (!S_ISREG(old.st_mode)) ThrowNotRegular(old.st_mode, target);
        if (static_cast<std::uint64_t>(old.st_size) > *options.only_regular_up_to) {
            throw FileError(FileError::Kind::kTooLarge, 0, FileError::Node::kNone, target);
        }
    }
    if (exists && options.keep_read_only && S_ISREG(old.st_mode) &&
        ::faccessat(dir.get(), name.c_str(), W_OK, AT_EACCESS) != 0) {
        ThrowSystem(errno, target);
    }

    // A fresh name every time: whatever a cut-off replace or anybody else left
    // cannot block it, and O_EXCL | O_NOFOLLOW never opens what is there.
    std::string temp;
    int temp_fd = -1;
    for (int attempt = 0; attempt < kNameAttempts && temp_fd < 0; ++attempt) {
        temp = name + kTempMark + "-" + RandomSuffix();
        temp_fd = ::openat(dir.get(), temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (temp_fd < 0 && errno != EEXIST) ThrowSystem(errno, target);
    }
    if (temp_fd < 0) ThrowSystem(EEXIST, target);
    Descriptor fd(temp_fd);
    const auto fail = [&](int error) {
        ::unlinkat(dir.get(), temp.c_str(), 0);
        ThrowSystem(error, target);
    };

    if (!WriteAll(fd.get(), bytes)) fail(errno);
    if (exists && options.keep_attributes && S_ISREG(old.st_mode) && !KeepAttributes(fd.get(), old)) fail(errno);
    if (options.flush && ::fsync(fd.get()) != 0) fail(errno);
    if (fd.Close() != 0) fail(errno);
    if (::renameat(dir.get(), temp.c_str(), dir.get(), name.c_str()) != 0) fail(errno);

    // The rename itself reaches the disk only with the directory.
    if (options.flush && ::fsync(dir.get()) != 0 && errno != EINVAL) ThrowSystem(errno, target);
    RemoveLeftovers(dir.get(), name);
}

}  // namespace platform
