// vimk.ini read by the program's reader and by the system's own profile-string
// function GetPrivateProfileStringA, file by file from the table that the Linux
// test of the reader uses as well; and what the reader's updater writes, read
// back by that function.

#include <windows.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/ini_file.h"
#include "app/settings_file.h"
#include "tests/app/temp_dir.h"
#include "tests/data/ini/profile_cases.h"

namespace {

constexpr char kMissing[] = "<missing>";

// What the system reads for the key; nothing when it gives the default.
std::optional<std::string> SystemRead(const std::string& path, const char* section, const char* key) {
    std::vector<char> buffer(1 << 16);
    const DWORD n = ::GetPrivateProfileStringA(section, key, kMissing, buffer.data(),
                                               static_cast<DWORD>(buffer.size()), path.c_str());
    const std::string value(buffer.data(), n);
    if (value == kMissing) return std::nullopt;
    return value;
}

std::optional<std::string> Expected(const char* value) {
    return value ? std::optional<std::string>(value) : std::nullopt;
}

// Each file under a name of its own: the system keeps files it has read in a
// cache that the time of a change, not the content, renews.
std::string FileFor(const TempDir& dir, const char* what, std::size_t n) {
    return dir.File(std::string(what) + std::to_string(n) + ".ini");
}

TEST(IniProfile, TheReaderReadsWhatTheSystemReads) {
    TempDir dir;
    for (std::size_t n = 0; n < ini_cases::kReadCases.size(); ++n) {
        const ini_cases::ReadCase& row = ini_cases::kReadCases[n];
        const std::string path = FileFor(dir, "read", n);
        WriteBytes(path, row.bytes);
        const IniFile ours = IniFile::Load(path);
        for (const ini_cases::Query& q : row.queries) {
            EXPECT_EQ(SystemRead(path, q.section, q.key), Expected(q.value))
                << row.legend << ": the system, [" << q.section << "] " << q.key;
            EXPECT_EQ(ours.Read(q.section, q.key), Expected(q.value))
                << row.legend << ": the reader, [" << q.section << "] " << q.key;
        }
    }
}

TEST(IniProfile, WhatTheUpdaterWritesTheSystemReadsBack) {
    TempDir dir;
    for (std::size_t n = 0; n < ini_cases::kWriteCases.size(); ++n) {
        const ini_cases::WriteCase& row = ini_cases::kWriteCases[n];
        const std::string path = FileFor(dir, "write", n);
        WriteBytes(path, row.bytes);
        IniFile file = IniFile::Load(path);
        for (const ini_cases::Put& put : row.puts) file.Write(put.section, put.key, put.value);
        file.Save(path);
        const IniFile again = IniFile::Load(path);
        for (const ini_cases::Put& put : row.puts) {
            EXPECT_EQ(SystemRead(path, put.section, put.key), std::optional<std::string>(put.value))
                << row.legend << ": the system, [" << put.section << "] " << put.key << "\n"
                << again.Text();
            EXPECT_EQ(again.Read(put.section, put.key), std::optional<std::string>(put.value))
                << row.legend << ": the reader, [" << put.section << "] " << put.key;
        }
    }
}

// The program's own saves, read by the system: every total and setting as the
// program wrote it, the largest total included.
TEST(IniProfile, TheProgramsSavesReadBackThroughTheSystem) {
    TempDir dir;
    WriteBytes(SettingsFilePath(), "[Main]\rCOM=\"COM3\"\r[Total]\rinj=5000 ; since May\r");
    EngineSnapshot snapshot;
    snapshot.Total.inj = 1.7976931348623157e308;
    snapshot.Total.trip = 12345.6;
    snapshot.Total.time = 250.5;
    snapshot.Tank.inj = -1e308 * 10;
    snapshot.Tank.trip = 0.1 + 0.2;
    snapshot.Tank.time = 1.0 / 3;
    SaveAccumulators(snapshot, ',');
    MainSettings settings = LoadMainSettings(OpenSettingsFile(), ',');
    EXPECT_EQ(settings.COM, "COM3");
    settings.COM = " COM4";
    SaveMainSettings(settings, ',');

    const std::string path = SettingsFilePath();
    struct Row {
        const char* section;
        const char* key;
        const char* value;
    } rows[] = {
        {"Total", "inj", "1,79769313486231E308"}, {"Total", "trip", "12345,6"},
        {"Total", "time", "250,5"},               {"Tank", "inj", "-1,79769313486231E308"},
        {"Tank", "trip", "0,3"},                  {"Tank", "time", "0,333333333333333"},
        {"Trip", "inj", "0"},                     {"Main", "COM", " COM4"},
        {"Main", "inj_vol", "160"},               {"Main", "speed", "6000"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(SystemRead(path, row.section, row.key), std::optional<std::string>(row.value))
            << "[" << row.section << "] " << row.key << "\n"
            << ReadBytes(path);
    }
}

}  // namespace
