/*
 * Checks how a path is followed through symbolic links to where they end, and how a path is split
 * into its directory and joined again. The link tests build real links in a fresh temporary folder
 * through MakeLink, which has one body for Windows and one for POSIX. Each skips itself when its
 * first link cannot be made; later links are asserted, since the system has by then shown that it
 * makes them. The path test works on strings and needs no links.
 */
#include "platform/follow_links.h"

#include "tests/app/temp_dir.h"

#include <gtest/gtest.h>

#include <system_error>
#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace {

#ifdef _WIN32
// A symbolic link made by the system, relative or absolute as its text is; false
// where the system makes none (no right to, or a system that only pretends to).
bool MakeLink(const std::string& text, const std::string& at) {
    constexpr DWORD kUnprivileged = 0x2;  // SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE
    const std::wstring wide_text = std::filesystem::path(text).wstring();
    const std::wstring wide_at = std::filesystem::path(at).wstring();
    if (!CreateSymbolicLinkW(wide_at.c_str(), wide_text.c_str(), kUnprivileged)) return false;
    const DWORD attributes = GetFileAttributesW(wide_at.c_str());
    // INVALID_FILE_ATTRIBUTES has every bit set, so the reparse bit alone would read a failed
    // query as a link. The query describes the link itself and not its target, so a dangling link
    // passes too.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}
#else
// symlink stores the text without looking for the target, so dangling links and loops can be made.
bool MakeLink(const std::string& text, const std::string& at) { return ::symlink(text.c_str(), at.c_str()) == 0; }
#endif

}  // namespace

TEST(FollowLinks, EndsWhereTheChainOfLinksEnds) {
    TempDir dir;
    const std::string d = dir.path();
    const std::string data = platform::JoinPath(d, "data");
    const std::string ini = platform::JoinPath(data, "vimk.ini");
    std::filesystem::create_directory(data);
    WriteBytes(ini, "[Total]\n");
    if (!MakeLink(platform::JoinPath("data", "vimk.ini"), platform::JoinPath(d, "relative")))
        GTEST_SKIP() << "this system makes no symbolic links here";
    ASSERT_TRUE(MakeLink(ini, platform::JoinPath(d, "absolute")));
    // Two hops: "relative" is found beside this link, and its own text then leads to
    // data/vimk.ini.
    ASSERT_TRUE(MakeLink("relative", platform::JoinPath(d, "twice")));
    // not-yet.ini is never created, so the chain ends at a name with no file behind it.
    ASSERT_TRUE(MakeLink(platform::JoinPath("data", "not-yet.ini"), platform::JoinPath(d, "dangling")));
    struct Row {
        const char* legend;
        std::string path;
        std::string expected;
    } rows[] = {
        {"a regular file is itself", ini, ini},
        {"a missing file is itself", platform::JoinPath(d, "none.ini"), platform::JoinPath(d, "none.ini")},
        {"a relative link is taken from the link's directory", platform::JoinPath(d, "relative"), ini},
        {"an absolute link", platform::JoinPath(d, "absolute"), ini},
        {"a link to a link", platform::JoinPath(d, "twice"), ini},
        {"a dangling link ends at the file it names", platform::JoinPath(d, "dangling"),
         platform::JoinPath(data, "not-yet.ini")},
    };
    // The comparison is of text, so another spelling of the same file would fail.
    for (const Row& row : rows) EXPECT_EQ(platform::FollowLinks(row.path), row.expected) << row.legend;
}

TEST(FollowLinks, ALoopIsAnErrorNotAHang) {
    TempDir dir;
    if (!MakeLink("b", platform::JoinPath(dir.path(), "a")))
        GTEST_SKIP() << "this system makes no symbolic links here";
    // Closes the loop: a leads to b and b back to a.
    ASSERT_TRUE(MakeLink("a", platform::JoinPath(dir.path(), "b")));
    try {
        platform::FollowLinks(platform::JoinPath(dir.path(), "a"));
        FAIL() << "no error for a loop";
    } catch (const std::system_error& error) {
        // The code's value must be the errno number on Windows as well, not a Win32 error code.
        EXPECT_EQ(error.code().value(), ELOOP);
    }
}

// A path taken apart and put together again: the directory a relative link is
// taken from, and the name joined to it, the root and (on Windows) a drive's own
// current directory included.
TEST(FollowLinks, APathIsTakenApartAndJoinedAsTheSystemWritesIt) {
    struct Row {
        const char* legend;
        const char* path;
        const char* directory;
        const char* joined;  // the directory and "x"
    } rows[] = {
#ifdef _WIN32
        {"a file in a folder", "C:\\vimk\\vimk.ini", "C:\\vimk", "C:\\vimk\\x"},
        {"a folder given with /", "C:/vimk/vimk.ini", "C:/vimk", "C:/vimk\\x"},
        {"a file in the root of a drive", "C:\\vimk.ini", "C:\\", "C:\\x"},
        {"a file in the current folder of a drive", "C:vimk.ini", "C:", "C:x"},
        {"a file in the root of the current drive", "\\vimk.ini", "\\", "\\x"},
        {"a bare name", "vimk.ini", ".", ".\\x"},
#else
        {"a file in a folder", "/home/car/vimk/vimk.ini", "/home/car/vimk", "/home/car/vimk/x"},
        {"a file in the root", "/vimk.ini", "/", "/x"},
        {"a bare name", "vimk.ini", ".", "./x"},
        {"a relative folder", "data/vimk.ini", "data", "data/x"},
#endif
    };
    for (const Row& row : rows) {
        const std::string directory = platform::DirectoryOf(row.path);
        EXPECT_EQ(directory, row.directory) << row.legend;
        // The separator is added only where it keeps the meaning: "/" gives "/x", while "C:" gives
        // "C:x", because "C:\x" would be in the drive's root.
        EXPECT_EQ(platform::JoinPath(directory, "x"), row.joined) << row.legend;
    }
}
