#include "platform/follow_links.h"

#include "tests/app/temp_dir.h"

#include <gtest/gtest.h>

#include <system_error>
#include <unistd.h>

TEST(FollowLinks, EndsWhereTheChainOfLinksEnds) {
    TempDir dir;
    const std::string d = dir.path();
    std::filesystem::create_directory(d + "/data");
    WriteBytes(d + "/data/vimk.ini", "[Total]\n");
    ASSERT_EQ(::symlink("data/vimk.ini", (d + "/relative").c_str()), 0);
    ASSERT_EQ(::symlink((d + "/data/vimk.ini").c_str(), (d + "/absolute").c_str()), 0);
    ASSERT_EQ(::symlink("relative", (d + "/twice").c_str()), 0);
    ASSERT_EQ(::symlink("data/not-yet.ini", (d + "/dangling").c_str()), 0);
    struct Row {
        const char* legend;
        std::string path;
        std::string expected;
    } rows[] = {
        {"a regular file is itself", d + "/data/vimk.ini", d + "/data/vimk.ini"},
        {"a missing file is itself", d + "/none.ini", d + "/none.ini"},
        {"a relative link is taken from the link's directory", d + "/relative", d + "/data/vimk.ini"},
        {"an absolute link", d + "/absolute", d + "/data/vimk.ini"},
        {"a link to a link", d + "/twice", d + "/data/vimk.ini"},
        {"a dangling link ends at the file it names", d + "/dangling", d + "/data/not-yet.ini"},
    };
    for (const Row& row : rows) EXPECT_EQ(platform::FollowLinks(row.path), row.expected) << row.legend;
}

TEST(FollowLinks, ALoopIsAnErrorNotAHang) {
    TempDir dir;
    ASSERT_EQ(::symlink("b", dir.File("a").c_str()), 0);
    ASSERT_EQ(::symlink("a", dir.File("b").c_str()), 0);
    try {
        platform::FollowLinks(dir.File("a"));
        FAIL() << "no error for a loop";
    } catch (const std::system_error& error) {
        EXPECT_EQ(error.code().value(), ELOOP);
    }
}
