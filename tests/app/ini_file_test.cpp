/*
 * Checks how IniFile reads, changes and saves INI text, first on strings in memory (constructor,
 * Write, Read, Text), then on disk through Load and Save. The table tests walk rows whose legend
 * is printed on a failure, and compare whole texts or whole files, so a stray change to a byte no
 * row mentions fails as well. Tests that call SaveAccumulators need a live TempDir, since they
 * count on the program's settings path being vimk.ini inside it. Outside Windows, the cases that
 * could block, run without end or need other privileges go through RunInChild and are judged by
 * the message it returns.
 */
#include "app/ini_file.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/settings_file.h"
#include "platform/error_reason.h"
#ifndef _WIN32
#include "tests/app/in_child.h"
#endif
#include "tests/app/temp_dir.h"
#include "tests/data/ini/profile_cases.h"

namespace {

// The arguments of one IniFile::Write call. The members only point at string literals, so rows can
// be copied freely and nothing is owned.
struct Put {
    const char* section;
    const char* key;
    const char* value;
};

// Besides the replaced value, the rows fix where a new line goes: after the section's last key, or
// right under the header when the section has none. In the row with "[B" that broken header counts
// as a key line of [A], so x=1 lands after it, and the write to B finds no such section and
// appends a new [B] at the end.
TEST(IniFile, WritesChangeOnlyTheirOwnLine) {
    struct Row {
        const char* legend;
        const char* before;
        // Applied in order to the same IniFile, so a later write sees what an earlier one made: in
        // the new-file row the first put creates [Main], and speed then goes in after COM.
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
        {"a CR alone before an empty line of LF would read as one end with it: the end of the line before",
         "[A]\rx=1\n\n[B]\r",
         {{"A", "y", "2"}},
         "[A]\rx=1\ny=2\n\n[B]\r"},
        {"a key without a value gets one; a header without its bracket is a key of the section",
         "[A]\r\ny\r\n[B\r\n; about C\r\n[C]\r\n",
         {{"A", "x", "1"}, {"A", "y", "2"}, {"B", "z", "3"}},
         "[A]\r\ny=2\r\n[B\r\nx=1\r\n; about C\r\n[C]\r\n[B]\r\nz=3\r\n"},
        {"8-bit bytes and lines that are neither pass through",
         "[A]\n\xCF\xF0\xE8\xE2\xE5\xF2\nx=\xC0\n",
         {{"A", "x", "1"}},
         "[A]\n\xCF\xF0\xE8\xE2\xE5\xF2\nx=1\n"},
    };
    for (const Row& row : rows) {
        IniFile file{std::string(row.before)};
        for (const Put& put : row.puts) file.Write(put.section, put.key, put.value);
        // EXPECT, not ASSERT, so a failing row does not hide the rows after it.
        EXPECT_EQ(file.Text(), row.after) << row.legend;
    }
}

// One text mixes CR LF and LF lines, blanks and tabs, a comment and a line before the first
// header, so the lookups have to cope with them together. The object is const: reading must not
// need to change it.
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
        // The optional keeps two results apart: an empty string for a key that is there with
        // nothing after its '=', nullopt for a key or section that is not found.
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

// The files of the shared table, read as the Windows profile-string functions
// read them (the Windows tree checks the same table against them).
TEST(IniFile, ReadsAsTheWindowsProfileFunctionsRead) {
    for (const ini_cases::ReadCase& row : ini_cases::kReadCases) {
        const IniFile file{std::string(row.bytes)};
        for (const ini_cases::Query& q : row.queries) {
            // A null value in the table means the key must not be found. It has to be tested
            // first, because building a std::string from a null pointer is undefined.
            const auto want = q.value ? std::optional<std::string>(q.value) : std::nullopt;
            EXPECT_EQ(file.Read(q.section, q.key), want) << row.legend << ": [" << q.section << "] " << q.key;
        }
        // Parsing loses nothing: the text handed back after the lookups is still the row's bytes.
        EXPECT_EQ(file.Text(), row.bytes) << row.legend;
    }
}

// What the updater writes reads back as written, quotes and blanks included,
// and every line it did not write stays as it was.
TEST(IniFile, WhatIsWrittenReadsBackAsWritten) {
    for (const ini_cases::WriteCase& row : ini_cases::kWriteCases) {
        IniFile file{std::string(row.bytes)};
        for (const ini_cases::Put& put : row.puts) file.Write(put.section, put.key, put.value);
        // Parsed afresh from the text, so the check goes through the reader and cannot pass on
        // something the writing object merely remembers.
        const IniFile again{file.Text()};
        // Checked after the row's last write, so a row must not put two different values under one
        // key: the earlier one would be gone by now.
        for (const ini_cases::Put& put : row.puts) {
            EXPECT_EQ(again.Read(put.section, put.key), std::optional<std::string>(put.value))
                << row.legend << ": [" << put.section << "] " << put.key << "\n" << file.Text();
        }
    }
}

// The reader takes one pair of enclosing quotes off a value, and blanks at its ends as well. A
// value that would lose something that way gets an outer pair: 'x' is written as "'x'", and
// reading strips the double quotes and gives 'x' back. A quote at one end only is no pair, so "x
// goes out as it is.
TEST(IniFile, ValuesThatWouldNotReadBackAreWrittenInQuotes) {
    struct Row {
        const char* legend;
        const char* before;
        Put put;
        const char* after;
    } rows[] = {
        {"a quoted value is replaced by a plain one", "[Main]\r\nCOM=\"COM3\"\r\n", {"Main", "COM", "COM4"},
         "[Main]\r\nCOM=COM4\r\n"},
        {"blanks at an end", "[Main]\r\nCOM=COM3\r\n", {"Main", "COM", "COM3 "}, "[Main]\r\nCOM=\"COM3 \"\r\n"},
        {"a value in quotes keeps them", "[Main]\r\n", {"Main", "COM", "'x'"}, "[Main]\r\nCOM=\"'x'\"\r\n"},
        {"a quote at one end only needs none", "[Main]\r\n", {"Main", "COM", "\"x"}, "[Main]\r\nCOM=\"x\r\n"},
        {"a key without a value gets one", "[Main]\r\n  cyl \r\n", {"Main", "cyl", "6"}, "[Main]\r\n  cyl=6\r\n"},
        {"an inline comment goes with the value it belonged to", "[Total]\r\ninj = 5 ; May\r\n",
         {"Total", "inj", "6"}, "[Total]\r\ninj = 6\r\n"},
    };
    for (const Row& row : rows) {
        IniFile file{std::string(row.before)};
        file.Write(row.put.section, row.put.key, row.put.value);
        // The blanks before the key and around '=' belong to the line and stay, while what follows
        // the old value goes with it: "inj = 5 ; May" becomes "inj = 6".
        EXPECT_EQ(file.Text(), row.after) << row.legend;
    }
}

TEST(IniFile, LoadAndSaveKeepEveryByte) {
    TempDir dir;
    const std::string path = dir.File("vimk.ini");
    // A missing file gives an empty object and no exception, which lets a first save start from
    // nothing. A file that exists but cannot be read is treated differently, as later tests show.
    EXPECT_EQ(IniFile::Load(path).Text(), "") << "a missing file is empty";

    // Packs the forms a tidying reader would alter into one file: a byte-order mark, a doubled CR,
    // trailing blanks, an empty line, a line with no '=' and a last line without an end.
    const std::string bytes = "\xEF\xBB\xBF; odd\r\r\n[A]\r\nx = 1 \n\n\tjunk line\r\n[B]\nno end";
    WriteBytes(path, bytes);
#ifndef _WIN32
    ::chmod(path.c_str(), 0640);
#endif
    // Saved with no Write in between, so any difference in the bytes comes from loading or saving
    // alone.
    IniFile::Load(path).Save(path);
    EXPECT_EQ(ReadBytes(path), bytes);

#ifndef _WIN32
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The mask drops the file-type bits and keeps the permission bits. 0640 was set above because
    // a file newly created under the common umask 022 would have 0644, so a save that did not
    // carry the mode over would show.
    EXPECT_EQ(st.st_mode & 07777, 0640u) << "the file keeps its permissions";
#endif
    EXPECT_TRUE(Leftovers(dir.path(), "vimk.ini").empty()) << "no temporary file is left";
}

TEST(IniFile, SaveReplacesATemporaryFileLeftByACutOffSave) {
    TempDir dir;
    const std::string path = dir.File("vimk.ini");
    WriteBytes(path + ".tmp", "[Total]\r\ninj=12");  // torn remains of an earlier save
    // Starts empty instead of loading, so the saved file must hold exactly the one section written
    // here. Had the save appended to the torn remains, inj=12 would still be in it.
    IniFile file;
    file.Write("Total", "inj", "5");
    file.Save(path);
    EXPECT_EQ(ReadBytes(path), "[Total]\r\ninj=5\r\n");
    EXPECT_TRUE(Leftovers(dir.path(), "vimk.ini").empty());
}

TEST(IniFile, AFileThatCannotBeReadIsAnError) {
    TempDir dir;
    const std::string path = dir.File("vimk.ini");
    // A directory under the file's name exists, so it must not pass for the missing file that
    // loads as empty.
    std::filesystem::create_directory(path);
    try {
        IniFile::Load(path);
        // FAIL returns from the test and throws nothing, so the handler below does not catch it.
        // An exception of another type is not caught here either and fails the test through the
        // framework.
        FAIL() << "a directory read as a file";
    } catch (const SettingsFileError& e) {
        // Compared in the form PathText gives, because the message shows the path as the platform
        // writes it.
        EXPECT_NE(std::string(e.what()).find(platform::PathText(path)), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("это папка, а не файл"), std::string::npos) << e.what();
#ifdef _WIN32
        EXPECT_EQ(std::string(e.what()).find('/'), std::string::npos) << "one separator: " << e.what();
#endif
    }
}

// Files that went through other editors and converters: a UTF-8 byte-order
// mark, and CRs doubled or left at the very end. Loaded from disk, read, written
// and saved; the bytes the file had stay.
TEST(IniFile, AByteOrderMarkAndStrayCarriageReturnsAreNoPartOfTheText) {
    // Each row is one round trip: load, read one key, write one, save and load again. A lone CR
    // counts as a line end, so in "demo=1\r" the value is 1 and the CR stays before the new line.
    // That new line still gets CR LF, as the header line has, while a file with nothing but CRs
    // gets a CR.
    struct Row {
        const char* legend;
        const char* bytes;
        const char* section;
        const char* key;
        std::optional<std::string> value;  // as read
        Put put;                           // then written and saved
        const char* saved;
    } rows[] = {
        {"a UTF-8 mark before the first section: the section is found, the mark stays",
         "\xEF\xBB\xBF[Total]\r\ntrip=12345.6\r\n", "Total", "trip", "12345.6", {"Total", "trip", "12346"},
         "\xEF\xBB\xBF[Total]\r\ntrip=12346\r\n"},
        {"a UTF-8 mark alone: new sections follow it",
         "\xEF\xBB\xBF", "Main", "COM", std::nullopt, {"Main", "COM", "COM1"},
         "\xEF\xBB\xBF[Main]\r\nCOM=COM1\r\n"},
        {"CR CR LF: the CRs are the line end and stay with it",
         "[Total]\r\r\ntrip=12345.6\r\r\ninj=5\r\r\n", "Total", "trip", "12345.6", {"Total", "trip", "7"},
         "[Total]\r\r\ntrip=7\r\r\ninj=5\r\r\n"},
        {"CR CR LF: a new line gets CR LF",
         "[Main]\r\r\nCOM=COM2\r\r\n", "Main", "COM", "COM2", {"Main", "tank", "60"},
         "[Main]\r\r\nCOM=COM2\r\r\ntank=60\r\n"},
        {"a CR at the very end: not the value's but its line's end, kept before a new line",
         "[Main]\r\ndemo=1\r", "Main", "demo", "1", {"Main", "COM", "COM2"},
         "[Main]\r\ndemo=1\rCOM=COM2\r\n"},
        {"CRs at the very end, each the end of a line, stay before a new section",
         "[Main]\nCOM=COM3\r\r", "Main", "COM", "COM3", {"Total", "inj", "1"},
         "[Main]\nCOM=COM3\r\r[Total]\ninj=1\n"},
        {"a CR at the very end of a replaced value stays the line's",
         "[Main]\nCOM=COM3\r\r", "Main", "COM", "COM3", {"Main", "COM", "COM4"},
         "[Main]\nCOM=COM4\r\r"},
        {"a CR alone ends a line: the value ends at it",
         "[A]\nx=a\rb\n", "A", "x", "a", {"A", "y", "1"}, "[A]\nx=a\rb\ny=1\n"},
        {"CR alone: each line is read, a new line ends in CR",
         "[Main]\rCOM=COM3\r[Total]\rinj=5\r", "Total", "inj", "5", {"Total", "trip", "7"},
         "[Main]\rCOM=COM3\r[Total]\rinj=5\rtrip=7\r"},
        {"CR alone, the last line without an end: it gets a CR before a new section",
         "[Main]\rCOM=COM3", "Main", "COM", "COM3", {"Total", "inj", "1"},
         "[Main]\rCOM=COM3\r[Total]\rinj=1\r"},
        {"a mark that is not at the start is text",
         "[A]\nx=\xEF\xBB\xBF\n", "A", "x", "\xEF\xBB\xBF", {"A", "x", "2"}, "[A]\nx=2\n"},
    };
    for (const Row& row : rows) {
        // A folder for each row, so that neither a saved file nor a leftover of one row can reach
        // the next.
        TempDir dir;
        const std::string path = dir.File("vimk.ini");
        WriteBytes(path, row.bytes);
        IniFile file = IniFile::Load(path);
        // The mark and the stray CRs are hidden from Read but kept in Text, which is what lets the
        // save give them back.
        EXPECT_EQ(file.Text(), row.bytes) << row.legend;
        EXPECT_EQ(file.Read(row.section, row.key), row.value) << row.legend;
        file.Write(row.put.section, row.put.key, row.put.value);
        file.Save(path);
        EXPECT_EQ(ReadBytes(path), row.saved) << row.legend;
        // Loaded from disk once more: the expected bytes alone would not show that the reader
        // finds the new value behind a mark or a lone CR.
        EXPECT_EQ(IniFile::Load(path).Read(row.put.section, row.put.key), row.put.value) << row.legend;
    }
}

#ifndef _WIN32  // FIFOs, links and forked children
// What is there in the file's place and cannot be a file of ours: Load refuses
// it with a message naming the file and the reason, at once (the child that
// tries is cut off after a generous while and given 1 GiB), and no save
// replaces it: neither the program's save, which loads first, nor a plain Save.
TEST(IniFile, WhatCannotBeOurFileIsRefusedAtOnceAndNeverSavedOver) {
    // Makes a row's file from fixed bytes. The inner lambda holds its own copy, since the argument
    // is gone by the time make runs. The rows pass s-literals, which keep their NUL bytes; a
    // string built from a plain literal would end at the first one.
    const auto file_of = [](std::string bytes) {
        return [bytes](const std::string& path) { WriteBytes(path, bytes); };
    };
    using namespace std::string_literals;
    struct Row {
        const char* legend;
        // A std::function because the rows mix plain lambdas with the closures file_of returns,
        // which have different types.
        std::function<void(const std::string&)> make;
        const char* reason;  // in the message
        // True for what shows without reading the content: the kind of file and its size. False
        // means that the plain save is not tried, not that it is expected to work.
        bool plain_save_refused;  // a Save that does not load first is refused too
    } rows[] = {
        {"a FIFO: the open must not wait for a writer",
         [](const std::string& p) { ::mkfifo(p.c_str(), 0644); }, "именованный канал", true},
        {"a link to /dev/zero: never read",
         [](const std::string& p) { (void)!::symlink("/dev/zero", p.c_str()); }, "устройство", true},
        {"a directory", [](const std::string& p) { std::filesystem::create_directory(p); },
         "это папка, а не файл", true},
        {"100 MB: far more than the program ever writes",
         [](const std::string& p) { WriteBytes(p, "[Total]\r\n"), (void)!::truncate(p.c_str(), 100'000'000); },
         "1 МиБ", true},
        {"one byte over 1 MiB",
         [](const std::string& p) { WriteBytes(p, std::string(IniFile::kMaxBytes + 1, ';')); }, "1 МиБ", true},
        {"UTF-16, little endian", file_of("\xFF\xFE[\0T\0o\0t\0a\0l\0]\0"s), "UTF-16", false},
        {"UTF-16, big endian", file_of("\xFE\xFF\0[\0T\0o\0t\0a\0l\0]"s), "UTF-16", false},
        {"UTF-32, little endian", file_of("\xFF\xFE\0\0[\0\0\0"s), "UTF-32", false},
        {"UTF-32, big endian", file_of("\0\0\xFE\xFF\0\0\0["s), "UTF-32", false},
        {"a NUL byte among the lines", file_of("[Total]\r\ntrip=12\0\r\n"s), "нулевой байт", false},
    };
    for (const Row& row : rows) {
        TempDir dir;
        // The program's save takes no path, so the obstacle has to stand at the path the program
        // finds by itself.
        const std::string path = SettingsFilePath();
        row.make(path);
        struct stat before {};
        // lstat looks at the link and not at its target, so the /dev/zero row records the link's
        // own inode and type.
        ASSERT_EQ(::lstat(path.c_str(), &before), 0) << row.legend;
        // Decides whether this process may read the file to compare it: opening the FIFO would
        // block, the link to /dev/zero would never end, and 100,000,000 bytes are over the limit
        // of 2 MiB. The file one byte over 1 MiB is still compared.
        const bool small = S_ISREG(before.st_mode) && before.st_size <= 2 * static_cast<off_t>(IniFile::kMaxBytes);
        const std::string bytes = small ? ReadBytes(path) : "";

        // In a child because a wrong Load might never return. If it wrongly succeeds, the report
        // is "none", which the checks below do not find their texts in.
        const std::string load = RunInChild([&] { IniFile::Load(path); });
        EXPECT_NE(load.find("Не удалось прочитать файл настроек " + path), std::string::npos)
            << row.legend << ": " << load;
        EXPECT_NE(load.find(row.reason), std::string::npos) << row.legend << ": " << load;

        // The inode number catches a replacement even when the content is the same, as a new file
        // made while the old one exists has another number. The ASSERT leaves only this lambda,
        // not the test.
        const auto untouched = [&](const char* after_what) {
            struct stat now {};
            ASSERT_EQ(::lstat(path.c_str(), &now), 0) << row.legend;
            EXPECT_EQ(now.st_ino, before.st_ino) << row.legend << ": replaced by " << after_what;
            if (small) {
                EXPECT_EQ(ReadBytes(path), bytes) << row.legend << ": changed by " << after_what;
            }
        };
        const std::string program_save = RunInChild([] { SaveAccumulators(EngineSnapshot{}, ','); });
        EXPECT_NE(program_save.find(path), std::string::npos) << row.legend << ": " << program_save;
        untouched("the program's save");

        if (row.plain_save_refused) {
            const std::string plain_save = RunInChild([&] {
                // Never loaded, so nothing but Save's own look at what is in the place can refuse.
                // The message must also be the one for writing, not the one for reading.
                IniFile file;
                file.Write("Total", "trip", "0");
                file.Save(path);
            });
            EXPECT_NE(plain_save.find("Не удалось записать файл настроек " + path), std::string::npos)
                << row.legend << ": " << plain_save;
            EXPECT_NE(plain_save.find(row.reason), std::string::npos) << row.legend << ": " << plain_save;
            untouched("a plain save");
        }
        EXPECT_TRUE(Leftovers(dir.path(), "vimk.ini").empty()) << row.legend;
    }
}
#endif

// The other side of the refusals: each row comes close to a refused case and must load unchanged.
// FF FE marks UTF-16 only at the start of a file, 8-bit text need not be UTF-8, and a file of
// exactly kMaxBytes is within the bound.
TEST(IniFile, WhatIsOursStillLoads) {
    const std::string head = "[Total]\r\ntrip=1\r\n";
    struct Row {
        const char* legend;
        std::string bytes;
    } rows[] = {
        {"exactly 1 MiB", head + std::string(IniFile::kMaxBytes - head.size(), ';')},
        {"8-bit Cyrillic", "; \xCF\xF0\xE8\xE2\xE5\xF2\r\n[Main]\r\nCOM=COM1\r\n"},
        {"a mark of UTF-8", "\xEF\xBB\xBF[Main]\r\n"},
        {"bytes FF FE inside the text", "[A]\r\nx=\xFF\xFE\r\n"},
    };
    for (const Row& row : rows) {
        TempDir dir;
        const std::string path = dir.File("vimk.ini");
        WriteBytes(path, row.bytes);
        EXPECT_EQ(IniFile::Load(path).Text(), row.bytes) << row.legend;
    }
}

// What a save writes is never more than Load reads: a value that grows a file at
// the bound past it is refused, and the old file, still readable, stays; a file
// of exactly the bound is saved.
TEST(IniFile, ASaveNeverWritesAFileLoadWouldRefuse) {
    const std::string head = "[Total]\r\ninj=1\r\n";
    // The 2 is the filler's own CR LF, so head and filler together are exactly kMaxBytes. Writing
    // "5" over "1" keeps that size; "12" makes it one byte more.
    const std::string filler = std::string(IniFile::kMaxBytes - head.size() - 2, ';') + "\r\n";
    struct Row {
        const char* legend;
        const char* value;  // in place of "1"
        bool saved;
    } rows[] = {
        {"the same width: exactly the bound", "5", true},
        {"one character wider: a byte over the bound", "12", false},
    };
    for (const Row& row : rows) {
        TempDir dir;
        const std::string path = dir.File("vimk.ini");
        WriteBytes(path, head + filler);
        IniFile file = IniFile::Load(path);
        file.Write("Total", "inj", row.value);
        // Stays empty when Save returns, so emptiness stands for "saved" in the check below.
        std::string refusal;
        try {
            file.Save(path);
        } catch (const SettingsFileError& e) {
            refusal = e.what();
        }
        EXPECT_EQ(refusal.empty(), row.saved) << row.legend << ": " << refusal;
        if (!row.saved) {
            EXPECT_NE(refusal.find("стал бы больше 1 МиБ"), std::string::npos) << row.legend << ": " << refusal;
        }
        // After a refusal the old value 1 must still load, which shows that the size is checked
        // before the file on disk is given up.
        EXPECT_EQ(IniFile::Load(path).Read("Total", "inj"), row.saved ? row.value : "1") << row.legend;
        EXPECT_TRUE(Leftovers(dir.path(), "vimk.ini").empty()) << row.legend;
    }
}

#ifndef _WIN32  // POSIX permissions and a forked child
// An existing file that cannot be read is an error, not an empty file: a save
// would replace the totals it could not see.
TEST(IniFile, AFileWithoutReadPermissionIsAnError) {
    TempDir dir;
    const std::string path = SettingsFilePath();
    WriteBytes(path, "[Total]\r\ntrip=12345.6\r\n");
    // The folder open to all, the file writable only: as its owner or as
    // another user (root's tests), no read permission either way.
    ::chmod(dir.path().c_str(), 0777);
    ::chmod(path.c_str(), 0222);
    // Root passes over permission bits, so under root the child becomes another user. Otherwise it
    // runs as the owner, for whom mode 0222 gives no read right either.
    const std::string load = RunInChild([&] { IniFile::Load(path); }, {.as_user = true});
    if (load == "skip") GTEST_SKIP() << "cannot drop root's privileges";
    EXPECT_NE(load.find(path), std::string::npos) << load;
    EXPECT_NE(load.find("нет прав доступа"), std::string::npos) << load;
    // The folder and the file are both writable here, so what stops the save is the failed read
    // that comes before it. Without that stop the old totals would be replaced by those of an
    // empty snapshot.
    const std::string save =
        RunInChild([] { SaveAccumulators(EngineSnapshot{}, ','); }, {.as_user = true});
    EXPECT_NE(save.find("нет прав доступа"), std::string::npos) << save;
    ::chmod(path.c_str(), 0600);
    // Readable again only since the chmod to 0600 just above; before it this check could not open
    // the file unless run as root.
    EXPECT_EQ(ReadBytes(path), "[Total]\r\ntrip=12345.6\r\n");
}
#endif

// No leftover of any kind under any name blocks a save; the save removes the
// leftovers of its own that are regular files and nothing else.
TEST(IniFile, NoLeftoverBlocksASaveAndOnlyOurOwnTemporaryFilesAreRemoved) {
    // The names fix what counts as a leftover of our own: "vimk.ini.tmp-" and exactly six letters
    // or digits. Ab3dE9 fits, Ab3 is too short and Ab3dE. has a dot. A fitting name is not enough,
    // since the directory and the link that have one must stay.
    TempDir dir;
    const std::string victim = dir.File("victim");
    WriteBytes(victim, "not to be touched");
    enum Kind { kFile, kDirectory, kLinkToVictim };
    struct Row {
        const char* legend;
        const char* name;
        Kind kind;
        bool removed;
    } rows[] = {
        {"a directory of the old fixed name", "vimk.ini.tmp", kDirectory, false},
        {"a save cut off by a power cut", "vimk.ini.tmp-Ab3dE9", kFile, true},
        {"another cut-off save", "vimk.ini.tmp-000000", kFile, true},
#ifndef _WIN32
        {"a link of our naming is never followed", "vimk.ini.tmp-L1nkZZ", kLinkToVictim, false},
#endif
        {"a directory of our naming", "vimk.ini.tmp-D1rect", kDirectory, false},
        {"not our naming: suffix too short", "vimk.ini.tmp-Ab3", kFile, false},
        {"not our naming: another character", "vimk.ini.tmp-Ab3dE.", kFile, false},
        {"another file's temporary file", "buffer.log.tmp-Ab3dE9", kFile, false},
        {"a name of the user's", "vimk.ini.bak", kFile, false},
    };
    // The whole set is in place before the single save, so the save has to get past the obstacles
    // together and sort them in one pass.
    for (const Row& row : rows) {
        const std::string p = dir.File(row.name);
        if (row.kind == kFile) WriteBytes(p, "[Total]\r\ninj=1");
        if (row.kind == kDirectory) std::filesystem::create_directory(p);
#ifndef _WIN32
        if (row.kind == kLinkToVictim) {
            ASSERT_EQ(::symlink(victim.c_str(), p.c_str()), 0);
        }
#endif
    }
    IniFile file;
    file.Write("Total", "inj", "5");
    file.Save(dir.File("vimk.ini"));
    EXPECT_EQ(ReadBytes(dir.File("vimk.ini")), "[Total]\r\ninj=5\r\n");
    for (const Row& row : rows) {
#ifdef _WIN32
        EXPECT_EQ(!std::filesystem::exists(dir.File(row.name)), row.removed) << row.legend;
#else
        struct stat st {};
        // lstat fails only when the name itself is gone; following the link would test the victim
        // instead.
        EXPECT_EQ(::lstat(dir.File(row.name).c_str(), &st) != 0, row.removed) << row.legend;
#endif
    }
    // Removing or writing through the link would have reached this file.
    EXPECT_EQ(ReadBytes(victim), "not to be touched");
}

#ifdef _WIN32
// Another program has vimk.ini open and shares it with nobody (a backup, an editor
// that locks): the user is told the file is in use, not that a right is missing.
TEST(IniFile, AFileAnotherProgramHoldsIsToldAsInUse) {
    TempDir dir;
    const std::string path = dir.File("vimk.ini");
    WriteBytes(path, "[Total]\r\ntrip=12345.6\r\n");
    // Share mode 0 makes other opens of the file fail until this handle is closed, even those from
    // this same process.
    const HANDLE held = CreateFileW(std::filesystem::path(path).wstring().c_str(), GENERIC_READ, 0, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    // CreateFileW reports failure with INVALID_HANDLE_VALUE, not null. Without the handle the file
    // would be free and the test would prove nothing.
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    for (const bool save : {false, true}) {
        try {
            if (save) {
                SaveAccumulators(EngineSnapshot{}, ',');
            } else {
                IniFile::Load(path);
            }
            // ADD_FAILURE lets the loop go on to the save and the test reach CloseHandle; FAIL
            // would return with the file still held.
            ADD_FAILURE() << (save ? "saved" : "read") << " a file another program holds";
        } catch (const SettingsFileError& e) {
            EXPECT_NE(std::string(e.what()).find(": файл или устройство занято другой программой"), std::string::npos)
                << e.what();
        }
    }
    // Has to come before ReadBytes, which the open handle would shut out as well.
    CloseHandle(held);
    EXPECT_EQ(ReadBytes(path), "[Total]\r\ntrip=12345.6\r\n");
}
#endif

}  // namespace
