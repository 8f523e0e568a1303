#include "platform/atomic_file.h"

#include "tests/app/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

namespace {

platform::ReplaceOptions Options(bool follow_link, bool keep_attributes, std::optional<std::uint64_t> only_regular_up_to) {
    platform::ReplaceOptions options;
    options.follow_link = follow_link;
    options.keep_attributes = keep_attributes;
    options.only_regular_up_to = only_regular_up_to;
    return options;
}

}  // namespace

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
