#include "app/ini_file.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/app/temp_dir.h"

namespace {

struct Put {
    const char* section;
    const char* key;
    const char* value;
};

TEST(IniFile, WritesChangeOnlyTheirOwnLine) {
    struct Row {
        const char* legend;
        const char* before;
        std::vector<Put> puts;
        const char* after;
    } rows[] = {
        {"replaced in place: the key's spelling and blanks stay, other lines untouched",
         "; car\r\n[Main]\r\nCOM=COM2\r\nInj_Vol = 170 \r\ncyl=4\r\n",
         {{"Main", "inj_vol", "180"}},
         "; car\r\n[Main]\r\nCOM=COM2\r\nInj_Vol = 180\r\ncyl=4\r\n"},
        {"missing key after the section's last key, not after the blank line and comment of the next",
         "[A]\nx=1\n\n; about B\n[B]\ny=2\n",
         {{"A", "z", "3"}},
         "[A]\nx=1\nz=3\n\n; about B\n[B]\ny=2\n"},
        {"missing section at the end; a last line without line end gets one",
         "[A]\r\nx=1",
         {{"B", "y", "2"}},
         "[A]\r\nx=1\r\n[B]\r\ny=2\r\n"},
        {"a new file gets CR LF",
         "",
         {{"Main", "COM", "COM1"}, {"Main", "speed", "6000"}},
         "[Main]\r\nCOM=COM1\r\nspeed=6000\r\n"},
        {"an LF file stays LF",
         "[A]\nx=1\n",
         {{"B", "y", "2"}, {"A", "w", "0"}},
         "[A]\nx=1\nw=0\n[B]\ny=2\n"},
        {"section and key matched in any letter case",
         "[main]\nCOM=COM3\n",
         {{"Main", "com", "COM4"}},
         "[main]\nCOM=COM4\n"},
        {"a key of the same name in another section is not touched",
         "[A]\nx=1\n[B]\n",
         {{"B", "x", "2"}},
         "[A]\nx=1\n[B]\nx=2\n"},
        {"a commented-out key is not the key",
         "[A]\n;x=1\n#x=2\n",
         {{"A", "x", "3"}},
         "[A]\nx=3\n;x=1\n#x=2\n"},
        {"each line keeps its own line end",
         "[A]\r\nx=1\ny=2\r\n",
         {{"A", "y", "3"}, {"A", "x", "4"}},
         "[A]\r\nx=4\ny=3\r\n"},
        {"an empty value is filled; a value holding '=' is replaced whole",
         "[A]\nx=\ny=a=b\n",
         {{"A", "x", "5"}, {"A", "y", "c"}},
         "[A]\nx=5\ny=c\n"},
        {"only the first of two sections of the same name is written",
         "[A]\nx=1\n[B]\n[A]\nx=9\n",
         {{"A", "x", "2"}},
         "[A]\nx=2\n[B]\n[A]\nx=9\n"},
        {"8-bit bytes and lines that are neither pass through",
         "[A]\n\xCF\xF0\xE8\xE2\xE5\xF2\nx=\xC0\n",
         {{"A", "x", "1"}},
         "[A]\n\xCF\xF0\xE8\xE2\xE5\xF2\nx=1\n"},
    };
    for (const Row& row : rows) {
        IniFile file{std::string(row.before)};
        for (const Put& put : row.puts) file.Write(put.section, put.key, put.value);
        EXPECT_EQ(file.Text(), row.after) << row.legend;
    }
}

TEST(IniFile, ReadsValuesWithoutTheirBlanks) {
    const IniFile file{std::string(
        "top=before any section\r\n"
        "  [ Main ]  \r\n"
        "\tCOM\t=\t/dev/ttyUSB0 \r\n"
        "empty=\r\n"
        "; inj_vol=1\r\n"
        "text = a = b\r\n"
        "[Other]\n"
        "cyl=8\n")};
    struct Row {
        const char* legend;
        const char* section;
        const char* key;
        std::optional<std::string> value;
    } rows[] = {
        {"blanks and tabs around names and value", "main", "com", "/dev/ttyUSB0"},
        {"present but empty", "Main", "empty", ""},
        {"a comment holds no key", "Main", "inj_vol", std::nullopt},
        {"the value runs from the first '='", "Main", "text", "a = b"},
        {"keys belong to their own section", "Main", "cyl", std::nullopt},
        {"the next section, LF ends", "OTHER", "CYL", "8"},
        {"a line before any section is in none", "", "top", std::nullopt},
        {"missing section", "Total", "inj", std::nullopt},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(file.Read(row.section, row.key), row.value) << row.legend;
    }
}

TEST(IniFile, LoadAndSaveKeepEveryByte) {
    TempDir dir;
    const std::string path = dir.File("vimk.ini");
    EXPECT_EQ(IniFile::Load(path).Text(), "") << "a missing file is empty";

    const std::string bytes = "\xEF\xBB\xBF; odd\r\r\n[A]\r\nx = 1 \n\n\tjunk line\r\n[B]\nno end";
    WriteBytes(path, bytes);
    ::chmod(path.c_str(), 0640);
    IniFile::Load(path).Save(path);
    EXPECT_EQ(ReadBytes(path), bytes);

    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u) << "the file keeps its permissions";
    EXPECT_FALSE(std::filesystem::exists(path + ".tmp")) << "no temporary file is left";
}

TEST(IniFile, SaveReplacesATemporaryFileLeftByACutOffSave) {
    TempDir dir;
    const std::string path = dir.File("vimk.ini");
    WriteBytes(path + ".tmp", "[Total]\r\ninj=12");  // torn remains of an earlier save
    IniFile file;
    file.Write("Total", "inj", "5");
    file.Save(path);
    EXPECT_EQ(ReadBytes(path), "[Total]\r\ninj=5\r\n");
    EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
}

TEST(IniFile, AFileThatCannotBeReadIsAnError) {
    TempDir dir;
    const std::string path = dir.File("vimk.ini");
    std::filesystem::create_directory(path);
    try {
        IniFile::Load(path);
        FAIL() << "a directory read as a file";
    } catch (const SettingsFileError& e) {
        EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find(std::strerror(EISDIR)), std::string::npos) << e.what();
    }
}

}  // namespace
