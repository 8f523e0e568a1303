#include "platform/atomic_file.h"

#include "tests/app/temp_dir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

#ifdef _WIN32
#include <windows.h>
#undef ReplaceFile  // windows.h's name for ReplaceFileA
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

platform::ReplaceOptions Options(bool follow_link, bool keep_attributes, std::optional<std::uint64_t> only_regular_up_to) {
    platform::ReplaceOptions options;
    options.follow_link = follow_link;
    options.keep_attributes = keep_attributes;
    options.only_regular_up_to = only_regular_up_to;
    return options;
}

}  // namespace

#ifndef _WIN32
// What each option changes, on a real directory: a link followed or replaced,
// the old file's mode kept or the umask's, a non-regular file refused or replaced.
TEST(ReplaceFile, EachOptionDecidesWhatIsReplacedAndHow) {
    enum Old { kLinkToFile, kFileMode600, kFifo };
    struct Row {
        const char* legend;
        Old old;
        platform::ReplaceOptions options;
        bool target_written;  // the link's target got the bytes (else it is untouched)
        bool refused;
        mode_t want_mode;  // of the file at the path afterwards (the umask is 022)
    } rows[] = {
        {"a link, not followed: replaced by a regular file", kLinkToFile, Options(false, false, {}), false, false, 0644},
        {"a link, followed, attributes kept: its target replaced with its mode", kLinkToFile, Options(true, true, {}), true, false, 0600},
        {"attributes not kept: the umask's mode", kFileMode600, Options(false, false, {}), false, false, 0644},
        {"attributes kept", kFileMode600, Options(false, true, {}), false, false, 0600},
        {"a FIFO, any file allowed: replaced", kFifo, Options(false, false, {}), false, false, 0644},
        {"a FIFO, only a regular file allowed: refused", kFifo, Options(false, false, 100), false, true, 0},
    };
    const mode_t umask_before = ::umask(022);
    for (const Row& row : rows) {
        TempDir dir;
        const std::string path = dir.File("file");
        const std::string target = dir.File("target");
        WriteBytes(target, "old");
        ::chmod(target.c_str(), 0600);
        if (row.old == kLinkToFile) {
            ASSERT_EQ(::symlink("target", path.c_str()), 0);
        }
        if (row.old == kFileMode600) {
            WriteBytes(path, "old");
            ::chmod(path.c_str(), 0600);
        }
        if (row.old == kFifo) {
            ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
        }

        bool refused = false;
        try {
            platform::ReplaceFile(path, "new", row.options);
        } catch (const platform::FileError& e) {
            refused = true;
            EXPECT_EQ(e.kind(), platform::FileError::Kind::kNotRegular) << row.legend;
            EXPECT_EQ(e.node(), platform::FileError::Node::kFifo) << row.legend;
        }
        EXPECT_EQ(refused, row.refused) << row.legend;
        EXPECT_EQ(ReadBytes(target), row.target_written ? "new" : "old") << row.legend;
        struct stat st {};
        ASSERT_EQ(::lstat(path.c_str(), &st), 0) << row.legend;
        if (row.refused) {
            EXPECT_TRUE(S_ISFIFO(st.st_mode)) << row.legend;
        } else if (row.target_written) {
            EXPECT_TRUE(S_ISLNK(st.st_mode)) << row.legend;
            ASSERT_EQ(::stat(path.c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 07777, row.want_mode) << row.legend;
        } else {
            EXPECT_TRUE(S_ISREG(st.st_mode)) << row.legend;
            EXPECT_EQ(ReadBytes(path), "new") << row.legend;
            EXPECT_EQ(st.st_mode & 07777, row.want_mode) << row.legend;
        }
        EXPECT_TRUE(Leftovers(dir.path(), "file").empty()) << row.legend;
        EXPECT_TRUE(Leftovers(dir.path(), "target").empty()) << row.legend;
    }
    ::umask(umask_before);
}

// Only a regular file is read, and only up to the bound, whatever the name leads
// to: the descriptor is looked at before a byte is read, so a FIFO with no writer
// and a device are refused at once, and a file whose size says less than it holds
// (a file of /proc) is read no further than the bound.
TEST(ReadRegularFile, OnlyARegularFileOfAtMostTheBoundIsRead) {
    using Kind = platform::FileError::Kind;
    using Node = platform::FileError::Node;
    TempDir dir;
    WriteBytes(dir.File("plain"), "12345");
    std::filesystem::create_directory(dir.File("directory"));
    ASSERT_EQ(::mkfifo(dir.File("fifo").c_str(), 0600), 0);
    ASSERT_EQ(::symlink("/dev/zero", dir.File("zero").c_str()), 0);
    ASSERT_EQ(::symlink("plain", dir.File("link").c_str()), 0);
    ASSERT_EQ(::symlink("missing", dir.File("dangling").c_str()), 0);
    struct Row {
        const char* legend;
        std::string path;
        std::uint64_t bound;
        std::optional<std::string> text;  // read, or nothing (no such file)
        std::optional<Kind> refused;
        Node node;
        int error;  // of a refusal of the system's kind
    } rows[] = {
        {"a regular file", dir.File("plain"), 5, "12345", {}, Node::kNone, 0},
        {"a link to it", dir.File("link"), 5, "12345", {}, Node::kNone, 0},
        {"one byte over the bound", dir.File("plain"), 4, {}, Kind::kTooLarge, Node::kNone, 0},
        {"no such file", dir.File("missing"), 5, {}, {}, Node::kNone, 0},
        {"a dangling link", dir.File("dangling"), 5, {}, {}, Node::kNone, 0},
        {"a directory", dir.File("directory"), 5, {}, Kind::kSystem, Node::kNone, EISDIR},
        {"a FIFO without a writer", dir.File("fifo"), 5, {}, Kind::kNotRegular, Node::kFifo, 0},
        {"a link to a device", dir.File("zero"), 5, {}, Kind::kNotRegular, Node::kDevice, 0},
        {"a size of 0 that holds more", "/proc/self/maps", 16, {}, Kind::kTooLarge, Node::kNone, 0},
    };
    for (const Row& row : rows) {
        std::optional<Kind> refused;
        std::optional<std::string> text;
        try {
            text = platform::ReadRegularFile(row.path, row.bound);
        } catch (const platform::FileError& e) {
            refused = e.kind();
            EXPECT_EQ(e.node(), row.node) << row.legend;
            EXPECT_EQ(e.error(), row.error) << row.legend;
            EXPECT_EQ(e.path(), row.path) << row.legend;
        }
        EXPECT_EQ(refused, row.refused) << row.legend;
        EXPECT_EQ(text, row.text) << row.legend;
    }
}
#else
// What each option makes of what is there, on Windows, which has attributes where
// POSIX has modes: the hidden and system marks kept or not, a read-only file never
// replaced, anything else than a plain file of at most the bound refused.
TEST(ReplaceFile, OnWindowsEachOldFileIsReplacedOrRefusedAsTheOptionsSay) {
    using Kind = platform::FileError::Kind;
    enum Old { kNone, kPlain, kHiddenSystem, kReadOnly, kDirectory };
    constexpr DWORD kMarks = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
    struct Row {
        const char* legend;
        Old old;
        platform::ReplaceOptions options;
        std::optional<Kind> refused;
        int error;         // of a refusal of the system's kind
        DWORD want_marks;  // the new file's hidden and system marks
    } rows[] = {
        {"no file: made", kNone, Options(false, true, 100), {}, 0, 0},
        {"a plain file", kPlain, Options(false, true, 100), {}, 0, 0},
        {"hidden and system, attributes kept", kHiddenSystem, Options(false, true, {}), {}, 0, kMarks},
        {"hidden and system, attributes not kept", kHiddenSystem, Options(false, false, {}), {}, 0, 0},
        {"read-only: refused", kReadOnly, Options(false, true, {}), Kind::kSystem, EACCES, 0},
        {"a directory", kDirectory, Options(false, false, {}), Kind::kSystem, EISDIR, 0},
        {"larger than the bound", kPlain, Options(false, false, 2), Kind::kTooLarge, 0, 0},
    };
    for (const Row& row : rows) {
        TempDir dir;
        const std::string path = dir.File("file");
        if (row.old == kDirectory) std::filesystem::create_directory(path);
        if (row.old != kNone && row.old != kDirectory) WriteBytes(path, "old");
        if (row.old == kHiddenSystem) {
            ASSERT_TRUE(SetFileAttributesA(path.c_str(), kMarks));
        }
        if (row.old == kReadOnly) {
            ASSERT_TRUE(SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY));
        }

        std::optional<Kind> refused;
        try {
            platform::ReplaceFile(path, "new", row.options);
        } catch (const platform::FileError& e) {
            refused = e.kind();
            if (e.kind() == Kind::kSystem) {
                EXPECT_EQ(e.error(), row.error) << row.legend;
            }
        }
        EXPECT_EQ(refused, row.refused) << row.legend;
        if (!row.refused) {
            EXPECT_EQ(ReadBytes(path), "new") << row.legend;
            EXPECT_EQ(GetFileAttributesA(path.c_str()) & kMarks, row.want_marks) << row.legend;
        } else if (row.old != kDirectory) {
            EXPECT_EQ(ReadBytes(path), "old") << row.legend;
        }
        SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        EXPECT_TRUE(Leftovers(dir.path(), "file").empty()) << row.legend;
    }
}

// Only a plain file is read on Windows: a device (NUL, whose name is one in any
// directory) is refused before a byte is read, a directory as the system reports it.
TEST(ReadRegularFile, OnWindowsOnlyAPlainFileOfAtMostTheBoundIsRead) {
    using Kind = platform::FileError::Kind;
    TempDir dir;
    WriteBytes(dir.File("plain"), "12345");
    std::filesystem::create_directory(dir.File("directory"));
    struct Row {
        const char* legend;
        std::string path;
        std::uint64_t bound;
        std::optional<std::string> text;  // read, or nothing (no such file)
        std::optional<Kind> refused;
        platform::FileError::Node node;
    } rows[] = {
        {"a plain file", dir.File("plain"), 5, "12345", {}, platform::FileError::Node::kNone},
        {"one byte over the bound", dir.File("plain"), 4, {}, Kind::kTooLarge, platform::FileError::Node::kNone},
        {"no such file", dir.File("missing"), 5, {}, {}, platform::FileError::Node::kNone},
        {"no such directory", dir.File("missing/plain"), 5, {}, {}, platform::FileError::Node::kNone},
        {"a directory", dir.File("directory"), 5, {}, Kind::kSystem, platform::FileError::Node::kNone},
        {"a device", dir.File("NUL"), 5, {}, Kind::kNotRegular, platform::FileError::Node::kDevice},
    };
    for (const Row& row : rows) {
        std::optional<Kind> refused;
        std::optional<std::string> text;
        try {
            text = platform::ReadRegularFile(row.path, row.bound);
        } catch (const platform::FileError& e) {
            refused = e.kind();
            EXPECT_EQ(e.node(), row.node) << row.legend;
            if (e.kind() == Kind::kSystem) {
                EXPECT_EQ(e.error(), EISDIR) << row.legend;
            }
        }
        EXPECT_EQ(refused, row.refused) << row.legend;
        EXPECT_EQ(text, row.text) << row.legend;
    }
}
#endif

TEST(ReplaceFile, AFailureNamesTheFileAndTheSystemsReason) {
    TempDir dir;
    const std::string path = dir.File("missing/file");
    try {
        platform::ReplaceFile(path, "new", platform::ReplaceOptions{});
        FAIL() << "no error for a missing directory";
    } catch (const platform::FileError& e) {
        EXPECT_EQ(e.kind(), platform::FileError::Kind::kSystem);
        EXPECT_EQ(e.error(), ENOENT);
        EXPECT_EQ(e.path(), path);
    }
}
