/*
 * Checks how settings and trip totals travel between the ini file, the window's edit texts and
 * memory, and how single numbers are written and parsed. StartRun and ExitRun stand for one
 * session of the window, so most file tests write bytes, start a run, change the snapshot, exit
 * and compare the file byte for byte or read it again. TempDir comes first in those tests, because
 * SettingsFilePath depends on process-wide state that must be in place before a file is written or
 * read. The later tests put the saves under a size bound, denied permissions, foreign line ends,
 * other owners and symbolic links. Those that need other privileges save in a child process, so
 * only the file carries their result back.
 */
#include "app/settings_file.h"
#include "platform/executable.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <grp.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <limits>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#ifndef _WIN32
#include "tests/app/in_child.h"
// POSIX leaves this declaration to the program. SaveAsUser hands it to posix_spawnp, so the
// spawned program sees the same environment, PATH included.
extern char** environ;
#endif
#include "tests/app/temp_dir.h"

namespace {

// Lets a table state each expected text once, with a comma, and derive the form with a point:
// "170,25" becomes "170.25". Replacing every comma is enough because the numbers are written
// without grouping.
std::string WithPoint(std::string s) {
    std::replace(s.begin(), s.end(), ',', '.');
    return s;
}

// The whole window's use of the file: read at creation, editors filled, then at exit.
struct WindowRun {
    // The values as loaded. ExitRun overwrites inj_vol, speed and cyl here from the texts below
    // before saving.
    MainSettings settings;
    // Only Total, Trip, Traffic and Tank are filled from the file; Current has no section and
    // keeps its initial value.
    EngineSnapshot snapshot;
    // The texts of inj_vol, speed and cyl in that order. A test can change them between start and
    // exit as a user would.
    std::string edit1, edit2, edit3;
};

// Loads everything from one reading of the file, so settings and totals belong to the same state
// of it. A missing file is no error: the values stay at their defaults and nothing is created on
// disk. The separator given here also decides how edit1 is shown.
WindowRun StartRun(char sep) {
    WindowRun run;
    const IniFile file = OpenSettingsFile();
    run.settings = LoadMainSettings(file, sep);
    LoadAccumulator(file, "Total", run.snapshot.Total, sep);
    LoadAccumulator(file, "Trip", run.snapshot.Trip, sep);
    LoadAccumulator(file, "Traffic", run.snapshot.Traffic, sep);
    LoadAccumulator(file, "Tank", run.snapshot.Tank, sep);
    // Of the three texts only this one can hold a fraction, so only it needs the separator. With a
    // comma 172.5 becomes "172,5"; speed and cyl are integers and read the same in every region.
    run.edit1 = RealText(run.settings.inj_vol, sep);
    run.edit2 = std::to_string(run.settings.speed);
    run.edit3 = std::to_string(run.settings.cyl);
    return run;
}

// The order matters twice. In a new file it puts the four accumulator sections before "Main", and
// when the first save throws, the settings save is never reached. The editor texts must be applied
// before SaveMainSettings, or the values from the start would be written instead of the edited
// ones.
void ExitRun(WindowRun& run, char sep) {
    SaveAccumulators(run.snapshot, sep);
    ApplySettingsEditors(run.settings, run.edit1, run.edit2, run.edit3, sep);
    SaveMainSettings(run.settings, sep);
}

// Compares doubles exactly, without a tolerance: a decimal text such as 24,35 has to read as the
// same double the compiler makes of 24.35. The legend names the table row in a failure.
void ExpectSameSettings(const MainSettings& got, const MainSettings& want, const char* legend) {
    EXPECT_EQ(got.COM, want.COM) << legend;
    EXPECT_EQ(got.inj_vol, want.inj_vol) << legend;
    EXPECT_EQ(got.speed, want.speed) << legend;
    EXPECT_EQ(got.cyl, want.cyl) << legend;
    EXPECT_EQ(got.demo, want.demo) << legend;
    EXPECT_EQ(got.liter_cost, want.liter_cost) << legend;
    EXPECT_EQ(got.tank, want.tank) << legend;
}

// Starts from the default settings, so a table row names only the fields in which it differs, and
// the fields it leaves out are still checked against their defaults.
MainSettings Settings(std::function<void(MainSettings&)> change) {
    MainSettings s;
    change(s);
    return s;
}

// Changes the directory twice within one process: a path remembered from the first call would
// still name "a" at the second check.
TEST(SettingsFile, PathIsBuiltAnewForEveryOperation) {
    // Joined with the system's separator ("\\" on Windows).
    const std::string separator(1, platform::kPathSeparator);
    lib::SetProgramDirectoryForTests("/opt/car/a");
    EXPECT_EQ(SettingsFilePath(), "/opt/car/a" + separator + "vimk.ini");
    lib::SetProgramDirectoryForTests("/opt/car/b");
    EXPECT_EQ(SettingsFilePath(), "/opt/car/b" + separator + "vimk.ini");
    lib::SetProgramDirectoryForTests("");
}

// Follows a first start step by step: defaults without a file, no file from reading, then the
// exact bytes after each of the two saves.
TEST(SettingsFile, NoFileGivesDefaultsAndTheFirstSavesCreateItInOrder) {
    TempDir dir;
    WindowRun run = StartRun(',');
    ExpectSameSettings(run.settings, MainSettings{}, "no file");
    for (const TripAccumulator* acc :
         {&run.snapshot.Total, &run.snapshot.Trip, &run.snapshot.Traffic, &run.snapshot.Tank}) {
        EXPECT_EQ(acc->inj, 0);
        EXPECT_EQ(acc->trip, 0);
        EXPECT_EQ(acc->time, 0);
    }
    EXPECT_EQ(run.edit1, "160");
    EXPECT_FALSE(std::filesystem::exists(SettingsFilePath())) << "reading creates nothing";

    run.snapshot.Current = {5, 5, 5};  // never stored
    SaveAccumulators(run.snapshot, ',');
    // The sections and keys stand in the order they are first saved. Zero totals are written out
    // as 0 rather than left out, and the 5s put in Current appear nowhere.
    const std::string accumulators =
        "[Total]\r\ninj=0\r\ntrip=0\r\ntime=0\r\n"
        "[Trip]\r\ninj=0\r\ntrip=0\r\ntime=0\r\n"
        "[Traffic]\r\ninj=0\r\ntrip=0\r\ntime=0\r\n"
        "[Tank]\r\ninj=0\r\ntrip=0\r\ntime=0\r\n";
    EXPECT_EQ(ReadBytes(SettingsFilePath()), accumulators);

    // Saves the accumulators a second time before the settings. The expected text still holds each
    // section once, so existing keys are rewritten in place and only "Main" is appended. No demo
    // line is expected, because a save does not add that key.
    ExitRun(run, ',');
    EXPECT_EQ(ReadBytes(SettingsFilePath()),
              accumulators +
                  "[Main]\r\nCOM=COM1\r\ninj_vol=160\r\nspeed=6000\r\ncyl=4\r\n"
                  "liter_cost=22\r\ntank=60\r\n");
}

// Section "Main" as found, what the window reads and shows, and the section after exit.
TEST(SettingsFile, MainSectionReadShownAndWrittenBack) {
    // The default lines that follow when only inj_vol is in the file. The first line, "COM=COM1"
    // with CR LF, is 10 characters long, so substr(0, 10) and substr(10) split the text where a
    // missing inj_vol line belongs: keys absent from the file are appended in the order COM,
    // inj_vol, speed, cyl, liter_cost, tank, after the lines already there.
    const std::string rest = "COM=COM1\r\nspeed=6000\r\ncyl=4\r\nliter_cost=22\r\ntank=60\r\n";
    // Both file texts leave out the "[Main]" line, which the loop adds. The row gives the value in
    // memory separately from the text afterwards, because they can differ in form: speed=0x1F40 is
    // 8000 in memory and comes back as "speed=8000".
    struct Row {
        const char* legend;
        std::string before;
        MainSettings read;
        const char* edit1;
        std::string after;
    } rows[] = {
        {"a whole inj_vol is shown and written back without a separator",
         "inj_vol=170\r\n", Settings([](MainSettings& s) { s.inj_vol = 170; }), "170",
         "inj_vol=170\r\n" + rest},
        {"a fractional inj_vol is shown and written back with the regional separator",
         "inj_vol=170,25\r\n", Settings([](MainSettings& s) { s.inj_vol = 170.25; }), "170,25",
         "inj_vol=170,25\r\n" + rest},
        {"a hexadecimal speed reads as its value and goes back in decimal",
         "speed=0x1F40\r\n", Settings([](MainSettings& s) { s.speed = 8000; }), "160",
         "speed=8000\r\nCOM=COM1\r\ninj_vol=160\r\ncyl=4\r\nliter_cost=22\r\ntank=60\r\n"},
        {"hexadecimal after '$' and '0X'", "speed=$10\r\ncyl=0X6\r\n",
         Settings([](MainSettings& s) { s.speed = 16, s.cyl = 6; }), "160",
         "speed=16\r\ncyl=6\r\nCOM=COM1\r\ninj_vol=160\r\nliter_cost=22\r\ntank=60\r\n"},
        {"demo 1 is on and stays as it is", "demo=1\r\n",
         Settings([](MainSettings& s) { s.demo = true; }), "160", "demo=1\r\n" + rest.substr(0, 10) +
                                                                   "inj_vol=160\r\n" + rest.substr(10)},
        {"demo 0 is off and stays", "demo=0\r\n", MainSettings{}, "160",
         "demo=0\r\n" + rest.substr(0, 10) + "inj_vol=160\r\n" + rest.substr(10)},
        {"demo true is not an integer: off, and stays", "demo=true\r\n", MainSettings{}, "160",
         "demo=true\r\n" + rest.substr(0, 10) + "inj_vol=160\r\n" + rest.substr(10)},
        {"any non-zero demo is on", "demo=-2\r\n", Settings([](MainSettings& s) { s.demo = true; }),
         "160", "demo=-2\r\n" + rest.substr(0, 10) + "inj_vol=160\r\n" + rest.substr(10)},
        {"empty numbers take their defaults; an empty COM stays empty",
         "COM=\r\ninj_vol=\r\nspeed=\r\ncyl=\r\ndemo=\r\nliter_cost=\r\ntank=\r\n",
         Settings([](MainSettings& s) { s.COM = ""; }), "160",
         "COM=\r\ninj_vol=160\r\nspeed=6000\r\ncyl=4\r\ndemo=\r\nliter_cost=22\r\ntank=60\r\n"},
        {"unparsable values take their defaults until rewritten",
         "cyl=4 cylinders\r\ntank=sixty\r\nliter_cost=22 rub\r\n", MainSettings{}, "160",
         "cyl=4\r\ntank=60\r\nliter_cost=22\r\nCOM=COM1\r\ninj_vol=160\r\nspeed=6000\r\n"},
        {"a device name and fractional prices pass unchanged",
         "COM=/dev/ttyUSB0\r\nliter_cost=54,9\r\ntank=42,5\r\n",
         Settings([](MainSettings& s) { s.COM = "/dev/ttyUSB0", s.liter_cost = 54.9, s.tank = 42.5; }),
         "160", "COM=/dev/ttyUSB0\r\nliter_cost=54,9\r\ntank=42,5\r\ninj_vol=160\r\nspeed=6000\r\ncyl=4\r\n"},
    };
    for (const Row& row : rows) {
        // A directory of its own for each row, so a row cannot read the file another row saved.
        TempDir dir;
        WriteBytes(SettingsFilePath(), "[Main]\r\n" + row.before);
        WindowRun run = StartRun(',');
        ExpectSameSettings(run.settings, row.read, row.legend);
        EXPECT_EQ(run.edit1, row.edit1) << row.legend;
        // Passes the unchanged editor texts through ApplySettingsEditors on a copy, so the row
        // also shows that displaying a value and taking it back does not alter it. Only the
        // settings are saved here, since ExitRun would add the accumulator sections to the
        // expected text.
        SaveMainSettings([&] {
            MainSettings s = run.settings;
            ApplySettingsEditors(s, run.edit1, run.edit2, run.edit3, ',');
            return s;
        }(), ',');
        EXPECT_EQ(ReadBytes(SettingsFilePath()), "[Main]\r\n" + row.after) << row.legend;
    }
}

// A text that does not parse selects the field's default, not the value held before: 160 for
// inj_vol, 6000 for speed and 4 for cyl. The integer fields refuse trailing characters, so "7000 "
// gives 6000, while leading blanks pass.
TEST(SettingsFile, EditorRule) {
    struct Row {
        const char* legend;
        const char* edit1;
        const char* edit2;
        const char* edit3;
        double inj_vol;
        std::int32_t speed;
        std::int32_t cyl;
    } rows[] = {
        {"unchanged texts give the values back", "170,25", "7000", "6", 170.25, 7000, 6},
        {"Edit1 not a number gives 160", "abc", "7000", "6", 160, 7000, 6},
        {"an empty Edit1 gives 160", "", "7000", "6", 160, 7000, 6},
        {"Edit3 abc gives 4", "170", "7000", "abc", 170, 7000, 4},
        {"exponent and hexadecimal forms", "1,5E2", "$1B58", "0x8", 150, 7000, 8},
        {"blanks before an integer are allowed", "170", "  7000", " 6", 170, 7000, 6},
        {"characters after an integer are not", "170", "7000 ", "6 cyl", 170, 6000, 4},
        {"a point under comma settings still reads as the number", "170.5", "7000", "6", 170.5,
         7000, 6},
        {"beyond 32 bits is not an integer", "170", "2147483648", "-2147483648", 170, 6000,
         INT32_MIN},
    };
    for (const Row& row : rows) {
        MainSettings s;
        // 999 is neither a default nor an expected result, so a field left untouched shows up.
        // liter_cost and COM have no editor and must come through with the values set here.
        s.inj_vol = 999, s.speed = 999, s.cyl = 999, s.liter_cost = 33, s.COM = "COM7";
        ApplySettingsEditors(s, row.edit1, row.edit2, row.edit3, ',');
        EXPECT_EQ(s.inj_vol, row.inj_vol) << row.legend;
        EXPECT_EQ(s.speed, row.speed) << row.legend;
        EXPECT_EQ(s.cyl, row.cyl) << row.legend;
        EXPECT_EQ(s.liter_cost, 33) << row.legend;
        EXPECT_EQ(s.COM, "COM7") << row.legend;
    }
}

// At most 15 significant digits are written, without trailing zeros, and the exponent form begins
// at 1E15 and for small values such as 1.5e-5. Infinities are written as the top of the range and
// NaN as 0, so no text appears that ParseReal would refuse.
TEST(RealText, GeneralNotationWithTheRegionalSeparator) {
    struct Row {
        double value;
        const char* text;  // with a comma
    } rows[] = {
        {160.0, "160"},
        {170.25, "170,25"},
        {0.1 + 0.2, "0,3"},  // 15 digits hide the binary tail
        {1.0 / 3, "0,333333333333333"},
        {2.0 / 3, "0,666666666666667"},
        {-2.5, "-2,5"},
        {-0.0, "0"},
        {0.0001, "0,0001"},
        {999999999999999.0, "999999999999999"},
        {1e15, "1E15"},
        {123456789012345678.0, "1,23456789012346E17"},
        {1.5e-5, "1,5E-5"},
        {-2.5e-300, "-2,5E-300"},
        // The top rounded towards zero: 15 digits of the largest double round past it.
        {std::numeric_limits<double>::max(), "1,79769313486231E308"},
        {-1.797693134862315e308, "-1,79769313486231E308"},
        {1.79769313486231e308, "1,79769313486231E308"},
        {1.797693134862305e308, "1,7976931348623E308"},
        {std::numeric_limits<double>::infinity(), "1,79769313486231E308"},
        {-std::numeric_limits<double>::infinity(), "-1,79769313486231E308"},
        {std::numeric_limits<double>::quiet_NaN(), "0"},
        {std::numeric_limits<double>::denorm_min(), "4,94065645841247E-324"},
    };
    // The separator must be the only difference between the two texts, so the expected one for a
    // point is derived from the same row.
    for (const Row& row : rows) {
        EXPECT_EQ(RealText(row.value, ','), row.text) << row.value;
        EXPECT_EQ(RealText(row.value, '.'), WithPoint(row.text)) << row.value;
    }
}

// Whatever the program writes reads back as a finite number that is written
// the same again: the widest numbers at both ends of the range.
TEST(RealText, EveryTextWrittenReadsBackAsAFiniteNumber) {
    // The values are chosen where rounding to 15 digits could leave the finite range: the largest
    // double and its neighbour, infinity, the smallest normal and subnormal numbers. The last one
    // simply has more digits than are kept.
    const double values[] = {std::numeric_limits<double>::max(), std::nextafter(std::numeric_limits<double>::max(), 0.0),
                             1.797693134862315e308, -std::numeric_limits<double>::max(),
                             std::numeric_limits<double>::infinity(), std::numeric_limits<double>::min(),
                             std::numeric_limits<double>::denorm_min(), -std::numeric_limits<double>::denorm_min(),
                             9.99999999999999e307, 123456789.123456789};
    for (const double value : values) {
        for (const char sep : {',', '.'}) {
            const std::string text = RealText(value, sep);
            const auto read = ParseReal(text, sep);
            // An assertion rather than an expectation, because the lines below dereference the
            // result.
            ASSERT_TRUE(read.has_value()) << text;
            EXPECT_TRUE(std::isfinite(*read)) << text;
            // The texts are compared, not the doubles, since the first writing may drop digits:
            // 123456789.123456789 is written as 123456789,123457 and reads back as that shorter
            // number. From then on the text must not change, or repeated saves would let a total
            // drift.
            EXPECT_EQ(RealText(*read, sep), text) << value;
        }
    }
}

// The reading rule gives the same under either regional separator: a number
// written with the other one still reads as itself.
TEST(ParseReal, ReadsUnderBothSeparators) {
    // An empty optional means the text is refused as a whole; a number with something after it is
    // not cut short. Out-of-range numbers are still accepted and take the nearest finite value:
    // 1e400 gives the largest double, 1e-400 gives 0. The text is a std::string because some rows
    // build 400 zeros.
    struct Row {
        const char* legend;
        std::string text;
        std::optional<double> value;
    } rows[] = {
        {"comma", "1,5", 1.5},
        {"point", "1.5", 1.5},
        {"blanks around", " \t1,5 ", 1.5},
        {"whole number", "160", 160.0},
        {"signs and exponents", "+1,5e3", 1500.0},
        {"negative exponent", "-1.5E-3", -0.0015},
        {"as written for large values", "1,23456789012346E17", 123456789012346000.0},
        {"no digits before the separator", ",5", 0.5},
        {"no digits after it", "5.", 5.0},
        {"empty", "", std::nullopt},
        {"only blanks", "  ", std::nullopt},
        {"only a sign", "-", std::nullopt},
        {"only a separator", ",", std::nullopt},
        {"exponent without digits", "1,5e", std::nullopt},
        {"exponent sign without digits", "1,5e+", std::nullopt},
        {"two separators", "1,,5", std::nullopt},
        {"both separators", "1.5,2", std::nullopt},
        {"thousands grouping", "1.234,5", std::nullopt},
        {"blank inside", "1 5", std::nullopt},
        {"trailing text", "1,5x", std::nullopt},
        {"hexadecimal is not a real", "0x10", std::nullopt},
        {"words", "nan", std::nullopt},
        {"past the largest double: the largest, not 0", "1e400", std::numeric_limits<double>::max()},
        {"the largest as an older save wrote it", "1,79769313486232E308", std::numeric_limits<double>::max()},
        {"past the largest, negative", "-18e307", -std::numeric_limits<double>::max()},
        {"past it by the digits alone", "1" + std::string(400, '0'), std::numeric_limits<double>::max()},
        {"below the smallest: 0, the nearest", "1e-400", 0.0},
        {"below the smallest by its leading zeros", "0," + std::string(400, '0') + "1e-10", 0.0},
        {"the smallest as written", "4,94065645841247E-324", std::numeric_limits<double>::denorm_min()},
    };
    for (const char sep : {',', '.'}) {
        for (const Row& row : rows) {
            EXPECT_EQ(ParseReal(row.text, sep), row.value) << row.legend << ", separator " << sep;
        }
    }
}

// The sign comes before the prefix, so "-$10" is -16, and a leading zero does not mean octal:
// "007" is 7. The range is that of a signed 32-bit integer in both notations, so 0x7FFFFFFF is the
// last positive value, and a number past the range is refused instead of wrapping.
TEST(ParseInteger, DecimalAndHexadecimalForms) {
    struct Row {
        const char* legend;
        const char* text;
        std::optional<std::int32_t> value;
    } rows[] = {
        {"decimal", "6000", 6000},
        {"leading blanks", " \t6000", 6000},
        {"signs", "-7", -7},
        {"plus", "+7", 7},
        {"leading zeros are decimal", "007", 7},
        {"dollar", "$1F", 31},
        {"0x lower case digits", "0x1f", 31},
        {"0X", "0X1770", 6000},
        {"negative hexadecimal", "-$10", -16},
        {"lowest", "-2147483648", INT32_MIN},
        {"highest", "0x7FFFFFFF", INT32_MAX},
        {"empty", "", std::nullopt},
        {"trailing blank", "6000 ", std::nullopt},
        {"blank inside", "60 00", std::nullopt},
        {"a real", "6,0", std::nullopt},
        {"an exponent", "1e3", std::nullopt},
        {"prefix without digits", "$", std::nullopt},
        {"0x without digits", "0x", std::nullopt},
        {"x alone is no prefix", "x10", std::nullopt},
        {"not a hexadecimal digit", "$G", std::nullopt},
        {"too large", "2147483648", std::nullopt},
        {"too large in hexadecimal", "0x100000000", std::nullopt},
        {"a word", "true", std::nullopt},
        {"only a sign", "-", std::nullopt},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(ParseInteger(row.text), row.value) << row.legend;
    }
}

// A file as an older car computer left it: CR LF, comma decimals, a comment
// in its 8-bit code page, unusual spacing, an unknown section.
const std::string kOldFile =
    "; \xCD\xE0\xF1\xF2\xF0\xEE\xE9\xEA\xE8 \xE1\xEE\xF0\xF2\xEE\xE2\xEE\xE3\xEE \xEA\xEE\xEC\xEF\xFC\xFE\xF2\xE5\xF0\xE0\r\n"
    "[Main]\r\n"
    "COM=COM3\r\n"
    "inj_vol = 172,5\r\n"
    "speed=$1770\r\n"
    "cyl=4\r\n"
    "demo=0\r\n"
    "liter_cost=24,35\r\n"
    "tank=45\r\n"
    "\r\n"
    "[Total]\r\n"
    "inj=123456789,125\r\n"
    "trip=98765,4321\r\n"
    "time=2345,75\r\n"
    "[Trip]\r\n"
    "inj=5000\r\n"
    "trip=12,5\r\n"
    "time=0,25\r\n"
    "[Traffic]\r\n"
    "inj=700,5\r\n"
    "trip=3,125\r\n"
    "time=40,5\r\n"
    "[Tank]\r\n"
    "inj=40000\r\n"
    "trip=321,75\r\n"
    "time=6,5\r\n"
    "[Window]\r\n"
    "Left=10\r\n";

// The file is written with commas, so the run with a point shows that a total does not depend on
// the regional setting in force when it is read. Otherwise a changed setting could turn
// 123456789,125 into the default.
TEST(SettingsFile, OlderComputersFileReadsRightUnderEitherSeparator) {
    for (const char sep : {',', '.'}) {
        TempDir dir;
        WriteBytes(SettingsFilePath(), kOldFile);
        const WindowRun run = StartRun(sep);
        // cyl and demo are not named because the file holds their defaults, 4 and off. The speed
        // of 6000 comes from "$1770" in the file.
        ExpectSameSettings(run.settings, Settings([](MainSettings& s) {
                               s.COM = "COM3", s.inj_vol = 172.5, s.speed = 6000, s.liter_cost = 24.35,
                               s.tank = 45;
                           }),
                           sep == ',' ? "comma" : "point");
        EXPECT_EQ(run.snapshot.Total.inj, 123456789.125) << sep;
        EXPECT_EQ(run.snapshot.Total.trip, 98765.4321) << sep;
        EXPECT_EQ(run.snapshot.Total.time, 2345.75) << sep;
        EXPECT_EQ(run.snapshot.Trip.trip, 12.5) << sep;
        EXPECT_EQ(run.snapshot.Traffic.inj, 700.5) << sep;
        EXPECT_EQ(run.snapshot.Tank.trip, 321.75) << sep;
    }
}

// Starts from the bytes of the file and lists only the permitted differences. Whatever is not
// listed must survive unchanged: the comment in its code page, the blank line, the spaces in
// "inj_vol = 172,5", the demo line and the unknown section.
TEST(SettingsFile, OlderComputersFileRewrittenLineForLine) {
    TempDir dir;
    WriteBytes(SettingsFilePath(), kOldFile);
    WindowRun run = StartRun(',');
    EXPECT_EQ(run.edit1, "172,5");
    // The additions have sums a double holds exactly: 123456789.125 + 200 gives 123456989,125, and
    // 2345.75 + 0.25 gives 2346, which is then written without a separator.
    run.snapshot.Total.inj += 200;
    run.snapshot.Total.time += 0.25;
    run.snapshot.Trip = {};  // the reset button
    ExitRun(run, ',');

    std::string want = kOldFile;
    // Replaces the first match only, so each search text has to be specific enough to hit the
    // right section. The assertion stops a mistyped text from passing unnoticed; it leaves this
    // lambda, and the test goes on.
    const auto change = [&](const std::string& from, const std::string& to) {
        const std::size_t at = want.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        want.replace(at, from.size(), to);
    };
    // The value has not changed, only its notation: a save writes integers in decimal, and
    // hexadecimal 1770 is 6000.
    change("speed=$1770", "speed=6000");
    change("inj=123456789,125", "inj=123456989,125");
    change("time=2345,75", "time=2346");
    // All three lines are matched together, so the change lands in "Trip" and nowhere else.
    change("inj=5000\r\ntrip=12,5\r\ntime=0,25", "inj=0\r\ntrip=0\r\ntime=0");
    EXPECT_EQ(ReadBytes(SettingsFilePath()), want);
}

// A file written under one regional separator and read under the other keeps
// every value to 15 significant digits.
TEST(SettingsFile, RegionalSeparatorChangeKeepsEveryValue) {
    // Runs both directions, since writing with a comma and reading with a point does not prove the
    // reverse.
    for (const auto& [written, read] : {std::pair{',', '.'}, std::pair{'.', ','}}) {
        TempDir dir;
        EngineSnapshot snapshot;
        // The numbers cover the forms a text can take: plain fractions, a value with no finite
        // decimal form (1/3), a negative zero, and values such as 2.5e-7 and 5e20 that are written
        // with an exponent.
        snapshot.Total = {1234.5678901234, 98765432.1, 1.0 / 3};
        snapshot.Trip = {0.1 + 0.2, 2.5e-7, 17.0};
        snapshot.Traffic = {-0.0, 1e-3, 5e20};
        snapshot.Tank = {42.42, 0.5, 99.99};
        SaveAccumulators(snapshot, written);
        MainSettings settings;
        settings.inj_vol = 172.5, settings.liter_cost = 54.95, settings.tank = 47.3;
        SaveMainSettings(settings, written);

        const WindowRun run = StartRun(read);
        // Compares at the precision of the file. 1/3 is stored as 0,333333333333333, which reads
        // as a slightly different double, so comparing the doubles themselves would fail although
        // nothing the file can hold was lost.
        const auto same = [&](double got, double want) {
            EXPECT_EQ(RealText(got, '.'), RealText(want, '.')) << written << " then " << read;
        };
        for (const auto& [got, want] :
             {std::pair{run.snapshot.Total, snapshot.Total}, std::pair{run.snapshot.Trip, snapshot.Trip},
              std::pair{run.snapshot.Traffic, snapshot.Traffic}, std::pair{run.snapshot.Tank, snapshot.Tank}}) {
            same(got.inj, want.inj);
            same(got.trip, want.trip);
            same(got.time, want.time);
        }
        same(run.settings.inj_vol, 172.5);
        same(run.settings.liter_cost, 54.95);
        same(run.settings.tank, 47.3);
        // The editor follows the separator of the current start, not the one the file was written
        // with.
        EXPECT_EQ(run.edit1, read == ',' ? "172,5" : "172.5");
    }
}

// Totals at the top of the range survive the next start and the next save:
// the largest double, and the text an older save wrote for it, which rounds
// past the largest double.
TEST(SettingsFile, TotalsAtTheTopOfTheRangeAreKept) {
    constexpr double kLargest = std::numeric_limits<double>::max();
    // A row begins in one of two ways: with a total that the program saves itself, or with a given
    // file text. The expected value at the start differs accordingly: the program's own text is
    // rounded towards zero and reads as 1.79769313486231e308, while a text past the range reads as
    // the largest double.
    struct Row {
        const char* legend;
        std::string file;     // before the start; empty: saved from `total` first
        double total;         // Total.inj saved first when file is empty
        double read;          // Total.inj at the start
        const char* written;  // by the save at exit
    } rows[] = {
        {"the largest double", "", kLargest, 1.79769313486231e308, "inj=1,79769313486231E308\r\n"},
        {"the largest, negative", "", -kLargest, -1.79769313486231e308, "inj=-1,79769313486231E308\r\n"},
        {"an older save's text of the largest", "[Total]\r\ninj=1.79769313486232E308\r\n", 0, kLargest,
         "inj=1,79769313486231E308\r\n"},
        {"a hand-written total past the range", "[Total]\r\ninj=2e308\r\n", 0, kLargest,
         "inj=1,79769313486231E308\r\n"},
    };
    for (const Row& row : rows) {
        TempDir dir;
        // Here the save under test produces the file, so the start reads what the program itself
        // wrote for the largest double.
        if (row.file.empty()) {
            EngineSnapshot snapshot;
            snapshot.Total.inj = row.total;
            SaveAccumulators(snapshot, ',');
        } else {
            WriteBytes(SettingsFilePath(), row.file);
        }
        WindowRun run = StartRun(',');
        EXPECT_EQ(run.snapshot.Total.inj, row.read) << row.legend;
        // Neighbouring doubles at this size are about 2e292 apart, so adding 1000 gives the same
        // number and the exit has to write the text for the value that was read.
        run.snapshot.Total.inj += 1000;  // a drive adds nothing a double can hold there
        ExitRun(run, ',');
        EXPECT_NE(ReadBytes(SettingsFilePath()).find(row.written), std::string::npos)
            << row.legend << "\n" << ReadBytes(SettingsFilePath());
        // The largest double loses its last digits on the first save and is 1.79769313486231e308
        // from the next start on. That value is written the same again, so the loss does not
        // repeat with every session.
        EXPECT_EQ(StartRun(',').snapshot.Total.inj, row.read == kLargest ? 1.79769313486231e308 : row.read)
            << row.legend << ": the start after";
    }
}

// A total followed by a comment keeps its number, which the system's own
// reading would turn into the default 0; a setting follows that reading and
// takes its default. The save writes the number without the comment.
TEST(SettingsFile, ATotalWithAnInlineCommentKeepsItsNumber) {
    // The file mixes both kinds of values, so one run shows the difference: "inj=5000 ; since May"
    // gives 5000, while "cyl=6 ; four" gives the default 4. Spaces before the comment are not
    // required, as "12,5;km" shows.
    TempDir dir;
    WriteBytes(SettingsFilePath(),
               "[Total]\r\ninj=5000 ; since May\r\ntrip = 12,5;km\r\ntime=2#h\r\n"
               "[Trip]\r\ninj=; nothing\r\n[Main]\r\ninj_vol=170 ; mine\r\ncyl=6 ; four\r\n");
    WindowRun run = StartRun(',');
    EXPECT_EQ(run.snapshot.Total.inj, 5000);
    EXPECT_EQ(run.snapshot.Total.trip, 12.5);
    EXPECT_EQ(run.snapshot.Total.time, 2);
    EXPECT_EQ(run.snapshot.Trip.inj, 0) << "a comment alone is no number";
    EXPECT_EQ(run.settings.inj_vol, 160);
    EXPECT_EQ(run.settings.cyl, 4);
    ExitRun(run, ',');
    // The first 40 characters are exactly the "Total" section: 9 + 10 + 13 + 8 with the line ends.
    // The spaces around the equals sign in "trip = 12,5" remain; only the value and the comment
    // after it are replaced.
    EXPECT_EQ(ReadBytes(SettingsFilePath()).substr(0, 40), "[Total]\r\ninj=5000\r\ntrip = 12,5\r\ntime=2\r\n");
}

// One rule on the size for both saves. Near the bound of 1 MiB, a file that the
// program's saves have grown once takes every later save, however wide the
// values; a file where the program's keys do not all fit is grown by neither save.
TEST(SettingsFile, NearTheSizeBoundTheProgramNeverLocksOutItsOwnTotals) {
    // The widest values: every real 22 characters, every integer 11.
    EngineSnapshot widest;
    // Sign, 15 digits with a separator and a negative three-digit exponent make 22 characters: 1 +
    // 2 + 14 + 5. If RealText could write a longer text, these values would no longer test the
    // worst case.
    for (TripAccumulator* acc : {&widest.Total, &widest.Trip, &widest.Traffic, &widest.Tank}) {
        *acc = {-1.23456789012345e-308, -1.23456789012345e-308, -1.23456789012345e-308};
    }
    MainSettings wide;
    wide.inj_vol = wide.liter_cost = wide.tank = -1.23456789012345e-308;
    wide.speed = wide.cyl = INT32_MIN;
    // Confirms the form on which the worst case rests before any file is built.
    ASSERT_EQ(RealText(wide.tank, ','), "-1,23456789012345E-308");

    // Turns a save into true or false, and accepts as a refusal only the error that names the size
    // bound. A SettingsFileError for another reason fails the test here instead of being counted
    // as a full file.
    const auto saved = [](const std::function<void()>& save) {
        try {
            save();
            return true;
        } catch (const SettingsFileError& e) {
            EXPECT_NE(std::string(e.what()).find("1 МиБ"), std::string::npos) << e.what();
            return false;
        }
    };
    int grown = 0;
    int refused = 0;
    // Filler sizes across the edge: some files have room, some do not.
    for (std::size_t room = 400; room <= 720; room += 20) {
        TempDir dir;
        // The two characters in front and the line end take 4 bytes, so the file is exactly `room`
        // bytes short of the bound. It is a single comment line, so every section of the program
        // still has to be added.
        const std::string filler = "; " + std::string(IniFile::kMaxBytes - room - 4, '-') + "\r\n";
        WriteBytes(SettingsFilePath(), filler);
        WindowRun run = StartRun(',');
        run.snapshot.Total.inj = 12.5;
        // The save that would make the file grow. Its outcome decides which promise holds for this
        // size: no growth at all, or room for every later save.
        const bool first = saved([&] { SaveAccumulators(run.snapshot, ','); });
        const bool exit = saved([&] { ExitRun(run, ','); });
        if (!first) {
            // ExitRun saves the accumulators first, so it has to be refused as well. The file must
            // equal the filler byte for byte: a smaller settings section slipped in here would use
            // up room while the totals stay out.
            EXPECT_FALSE(exit) << room << ": the exit grew a file whose totals were refused";
            EXPECT_EQ(ReadBytes(SettingsFilePath()), filler) << room;
            ++refused;
            continue;
        }
        ++grown;
        EXPECT_TRUE(exit) << room;
        // Each pass goes from the widest values to zeros, so the file shrinks in between. The
        // second pass shows that the room given up is still there when the wide values return.
        for (int again = 0; again < 2; ++again) {
            EXPECT_TRUE(saved([&] { SaveAccumulators(widest, ','); })) << room << ": totals locked out";
            EXPECT_TRUE(saved([&] { SaveMainSettings(wide, ','); })) << room << ": settings locked out";
            EXPECT_TRUE(saved([&] { SaveAccumulators(EngineSnapshot{}, ','); })) << room << ": totals locked out";
        }
        EXPECT_LE(ReadBytes(SettingsFilePath()).size(), IniFile::kMaxBytes) << room;
        // The last save wrote zeros, so 0 here rules out both the 12.5 of the first save and the
        // wide values.
        EXPECT_EQ(StartRun(',').snapshot.Total.inj, 0) << room << ": the last save is not in the file";
    }
    // Both outcomes have to occur among the sizes tried, or one half of the rule would pass
    // without being checked.
    EXPECT_GT(grown, 0);
    EXPECT_GT(refused, 0);

    // A file others grew to the bound, with the program's sections in it:
    // values that fit in place are saved, a line more is not.
    TempDir dir;
    std::string ours = "[Total]\r\ninj=1\r\ntrip=2\r\ntime=3\r\n";
    for (const char* section : {"[Trip]", "[Traffic]", "[Tank]"}) ours += std::string(section) + "\r\ninj=0\r\ntrip=0\r\ntime=0\r\n";
    // The comment line fills the file up to 16 bytes below the bound. Replacing one digit by
    // another needs no room, but "[Main]" with its COM line alone takes 18 bytes.
    WriteBytes(SettingsFilePath(), ours + "; " + std::string(IniFile::kMaxBytes - ours.size() - 20, '-') + "\r\n");
    EngineSnapshot small;
    // As wide as the 1, 2 and 3 in the file, so the section keeps its length.
    small.Total = {5, 6, 7};
    EXPECT_TRUE(saved([&] { SaveAccumulators(small, ','); }));
    EXPECT_EQ(StartRun(',').snapshot.Total.time, 7);
    EXPECT_FALSE(saved([&] { SaveMainSettings(MainSettings{}, ','); }));
}

#ifndef _WIN32  // POSIX permissions, file size limits and forked children
// Runs `save` in a child process, unprivileged when the tests run as root (who
// may write anywhere), and returns the message of the SettingsFileError it
// threw; "none" when it did not throw, "skip" when privileges could not be dropped.
std::string SaveInChild(const std::function<void()>& save, bool limit_file_size) {
    // Exactly one of the two options is set. The permission rows need a user whom the file modes
    // bind; the size limit does not depend on who saves, so that row keeps its privileges and
    // cannot end in "skip".
    ChildOptions options;
    options.as_user = !limit_file_size;
    options.limit_file_size = limit_file_size;
    return RunInChild(save, options);
}

// A failed save must report the path and the reason, and leave the previous file whole. The row
// with a read-only file in a directory open to all covers a special case: the directory would
// allow a replacement by renaming, yet the file's own mode must still be respected.
TEST(SettingsFile, ASaveThatCannotWriteFailsAndKeepsTheOldFile) {
    const auto accumulators = [] { SaveAccumulators(EngineSnapshot{}, ','); };
    const auto settings = [] { SaveMainSettings(MainSettings{}, ','); };
    struct Row {
        const char* legend;
        mode_t dir_mode;
        mode_t file_mode;
        bool full_disk;  // the disk takes no more than 16 bytes
        const char* reason;  // in the message, in the user's words
        std::function<void()> save;
    } rows[] = {
        {"accumulators into a read-only directory", 0555, 0644, false, "нет прав доступа", accumulators},
        {"settings into a read-only directory", 0555, 0644, false, "нет прав доступа", settings},
        {"accumulators into a read-only file", 0777, 0444, false, "нет прав доступа", accumulators},
        {"accumulators onto a full disk", 0755, 0644, true, "файл слишком большой", accumulators},
        {"settings onto a full disk", 0755, 0644, true, "файл слишком большой", settings},
    };
    for (const Row& row : rows) {
        TempDir dir;
        const std::string path = SettingsFilePath();
        // The contents go in before the modes are narrowed; afterwards an unprivileged test
        // process could no longer write them.
        WriteBytes(path, kOldFile);
        ::chmod(path.c_str(), row.file_mode);
        ::chmod(dir.path().c_str(), row.dir_mode);

        const std::string message = SaveInChild(row.save, row.full_disk);
        // Ends the whole test, not just this row, since privileges that cannot be dropped once
        // will not be dropped for the next row either.
        if (message == "skip") GTEST_SKIP() << "cannot drop root's privileges";
        EXPECT_NE(message.find(path), std::string::npos) << row.legend << ": " << message;
        EXPECT_NE(message.find(row.reason), std::string::npos)
            << row.legend << ": " << message;
        EXPECT_EQ(ReadBytes(path), kOldFile) << row.legend;
        EXPECT_TRUE(Leftovers(dir.path(), "vimk.ini").empty()) << row.legend;
    }
}
#endif

// A file that another editor or a converter touched: a UTF-8 byte-order mark,
// CR CR LF line ends, a CR at the very end. Every total and setting reads as
// written, and the exit writes back into the same sections with the file's own
// line ends and its mark.
TEST(SettingsFile, AFileFromAnotherEditorKeepsItsTotalsAndSettings) {
    // The last line has an end of its own, because a CR at the very end of a file can follow lines
    // that end otherwise. The row says which end the rewritten lines have to keep.
    struct Row {
        const char* legend;
        bool mark;
        const char* end;       // of every line
        const char* last_end;  // of the last line
    } rows[] = {
        {"a UTF-8 mark, CR LF", true, "\r\n", "\r\n"},
        {"CR CR LF", false, "\r\r\n", "\r\r\n"},
        {"a UTF-8 mark, CR CR LF", true, "\r\r\n", "\r\r\n"},
        {"LF, and a CR at the very end", false, "\n", "\r"},
        {"CR alone", false, "\r", "\r"},
        {"a UTF-8 mark, CR alone", true, "\r", "\r"},
    };
    for (const Row& row : rows) {
        TempDir dir;
        const char* lines[] = {"[Total]", "inj=5000", "trip=12345.6", "time=250.5", "[Main]", "COM=COM3", "demo=1"};
        std::string file = row.mark ? "\xEF\xBB\xBF" : "";
        // Compares pointers, not texts: `line` is a copy of an array element, so it equals
        // lines[6] only in the last round.
        for (const char* line : lines) file += std::string(line) + (line == lines[6] ? row.last_end : row.end);
        WriteBytes(SettingsFilePath(), file);

        // The second run reads what the first one saved, which shows that the rewritten mark and
        // line ends are understood again.
        for (int run_no = 1; run_no <= 2; ++run_no) {  // as found, then as the exit left it
            WindowRun run = StartRun(',');
            EXPECT_EQ(run.snapshot.Total.inj, 5000) << row.legend << ", run " << run_no;
            EXPECT_EQ(run.snapshot.Total.trip, 12345.6) << row.legend << ", run " << run_no;
            EXPECT_EQ(run.snapshot.Total.time, 250.5) << row.legend << ", run " << run_no;
            EXPECT_EQ(run.settings.COM, "COM3") << row.legend << ", run " << run_no;
            EXPECT_TRUE(run.settings.demo) << row.legend << ", run " << run_no;
            ExitRun(run, ',');
        }
        const std::string saved = ReadBytes(SettingsFilePath());
        // Searching backwards from position 0 can match only at the start of the file, so this
        // asks whether the mark is still the first thing in it.
        EXPECT_EQ(saved.rfind("\xEF\xBB\xBF", 0) == 0, row.mark) << row.legend;
        // The first and last occurrence are the same when the header is not repeated. A header
        // hidden by the mark or by an odd line end would be missed, and a second section appended
        // behind it.
        EXPECT_EQ(saved.find("[Total]"), saved.rfind("[Total]")) << row.legend << ": a second [Total]\n" << saved;
        // The point of the original text has become a comma, so the line was rewritten, and it
        // still carries the file's own line end.
        EXPECT_NE(saved.find(std::string("trip=12345,6") + row.end), std::string::npos) << row.legend << "\n" << saved;
        EXPECT_NE(saved.find(std::string("COM=COM3") + row.end), std::string::npos) << row.legend << "\n" << saved;
        // Only the CR is searched for, because every last_end in the table begins with one,
        // whatever follows it.
        EXPECT_NE(saved.find("demo=1\r"), std::string::npos) << row.legend << ": demo is never rewritten";
    }
}

#ifndef _WIN32  // owners, groups and symbolic links
// Runs the saver program as uid and gid 65534 with the given supplementary
// groups ("" for none); true when its save succeeded.
bool SaveAsUser(const std::string& dir, const std::string& groups) {
    std::string program = "setpriv";
    std::string uid = "--reuid=65534", gid = "--regid=65534";
    std::string group_arg = groups.empty() ? "--clear-groups" : "--groups=" + groups;
    std::string saver = SETTINGS_SAVER;
    std::string where = dir;
    // argv needs pointers to writable characters, which is why the arguments are held in named
    // strings that outlive the call. The options for setpriv come first, then the program it is to
    // run, then that program's own argument.
    char* argv[] = {program.data(), uid.data(), gid.data(), group_arg.data(), saver.data(), where.data(), nullptr};
    pid_t pid = -1;
    if (::posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv, environ) != 0) return false;
    int status = 0;
    // The status may be examined only once waitpid has returned this child, so the order of the
    // conditions matters.
    return ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A save leaves the file with the owner, group and mode it had, whoever saves:
// a run as root does not take the user's file away from the user. A user who may
// not give the file its old group gives it the user's own, with no more rights
// than others had. Needs root, to make files of other users.
TEST(SettingsFile, ASaveKeepsTheFilesOwnerGroupAndMode) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to make files of another user";
    constexpr uid_t kUser = 65534;
    constexpr gid_t kUserGroup = 65534;
    constexpr gid_t kShared = 100;  // a group the user is given for one row
    // In the fourth row the file of mode 0664 passes from group 0 to the user's own group. That
    // group gets what others had, 4 instead of 6, so the result is 0644. In the last row others
    // already had 6, and 0666 remains.
    struct Row {
        const char* legend;
        uid_t uid;
        gid_t gid;
        mode_t mode;
        const char* saver_groups;  // nullptr: root saves; else the user with these groups
        uid_t want_uid;
        gid_t want_gid;
        mode_t want_mode;
    } rows[] = {
        {"root saves the user's file", kUser, kUserGroup, 0640, nullptr, kUser, kUserGroup, 0640},
        {"root saves a file the user shares with a group", kUser, kShared, 0664, nullptr, kUser, kShared, 0664},
        {"the user saves a file of a group the user is in", kUser, kShared, 0660, "100", kUser, kShared, 0660},
        {"the user saves a file of a group the user is not in: others' rights for the user's group",
         kUser, 0, 0664, "", kUser, kUserGroup, 0644},
        {"the user saves root's file that all may write: it becomes the user's",
         0, 0, 0666, "", kUser, kUserGroup, 0666},
    };
    for (const Row& row : rows) {
        TempDir dir;
        // The user owns the directory and may therefore put a new file in place of one that
        // belongs to root, as the last row requires.
        ASSERT_EQ(::chown(dir.path().c_str(), kUser, kUserGroup), 0);
        ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
        const std::string path = SettingsFilePath();
        WriteBytes(path, kOldFile);
        ASSERT_EQ(::chown(path.c_str(), row.uid, row.gid), 0);
        ASSERT_EQ(::chmod(path.c_str(), row.mode), 0);

        if (row.saver_groups == nullptr) {
            // Root saves within the test process itself. Without care for the owner, the replaced
            // file would belong to root here.
            SaveAccumulators(EngineSnapshot{}, ',');
        } else {
            ASSERT_TRUE(SaveAsUser(dir.path(), row.saver_groups)) << row.legend << ": the user's save failed";
        }
        struct stat st {};
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, row.want_uid) << row.legend;
        EXPECT_EQ(st.st_gid, row.want_gid) << row.legend;
        // The mask removes the file type, which st_mode holds beside the permission bits.
        EXPECT_EQ(st.st_mode & 07777, row.want_mode) << row.legend;
        // And the user's next save still works.
        EXPECT_TRUE(SaveAsUser(dir.path(), "")) << row.legend << ": locked out";
        TripAccumulator total;
        LoadAccumulator(IniFile::Load(path), "Total", total, ',');
        // The file began with 2345,75 and the save by root writes 0, so a time of 3 can only come
        // from the saver program.
        EXPECT_EQ(total.time, 3) << row.legend << ": the user's save is not in the file";
        EXPECT_TRUE(Leftovers(dir.path(), "vimk.ini").empty()) << row.legend;
    }
}

// The program folder read-only, vimk.ini a link into a writable folder: the
// save replaces the file the link names, in that folder, and leaves the link.
// The saves run unprivileged (root may write into a read-only folder).
TEST(SettingsFile, ALinkedFileIsReplacedWhereTheLinkPoints) {
    // The link text is a function because an absolute link contains the data folder, whose path is
    // known only once the row's directory exists.
    struct Row {
        const char* legend;
        std::function<std::string(const std::string& data)> link_text;
        const char* target;  // in the data folder
        bool exists;
        const char* hop;  // a link between, in the program folder, or nullptr
    } rows[] = {
        {"a relative link", [](const std::string&) { return std::string("data/vimk.ini"); }, "vimk.ini", true,
         nullptr},
        {"an absolute link", [](const std::string& data) { return data + "/vimk.ini"; }, "vimk.ini", true, nullptr},
        {"a link to a link", [](const std::string&) { return std::string("hop"); }, "vimk.ini", true, "data/vimk.ini"},
        {"a dangling link: the first save creates the file it names",
         [](const std::string&) { return std::string("data/settings.ini"); }, "settings.ini", false, nullptr},
    };
    for (const Row& row : rows) {
        TempDir dir;
        const std::string data = dir.File("data");
        std::filesystem::create_directory(data);
        const std::string target = data + "/" + row.target;
        if (row.exists) WriteBytes(target, kOldFile);
        const std::string link_text = row.link_text(data);
        ASSERT_EQ(::symlink(link_text.c_str(), SettingsFilePath().c_str()), 0);
        if (row.hop) {
            // Makes a chain: vimk.ini names hop, and hop names data/vimk.ini. Relative texts are
            // resolved from the folder the link lies in, so both links work from the program
            // folder.
            ASSERT_EQ(::symlink(row.hop, dir.File("hop").c_str()), 0);
        }
        // When root runs the test, the files it made belong to root, and the unprivileged child
        // could not write them. Only the data folder and its file are handed over; the program
        // folder stays closed to the child.
        if (::geteuid() == 0) {
            ASSERT_EQ(::chown(data.c_str(), 65534, 65534), 0);
            if (row.exists) {
                ASSERT_EQ(::chown(target.c_str(), 65534, 65534), 0);
            }
        }
        ::chmod(dir.path().c_str(), 0555);

        WindowRun run = StartRun(',');
        EXPECT_EQ(run.snapshot.Total.inj, row.exists ? 123456789.125 : 0) << row.legend;
        run.snapshot.Total.inj += 1;
        // The child works on its own copy of `run`, so nothing it changes there comes back. The
        // checks below therefore look at the files on disk.
        const std::string saved = RunInChild([&] { ExitRun(run, ','); }, {.as_user = true});
        if (saved == "skip") GTEST_SKIP() << "cannot drop root's privileges";
        EXPECT_EQ(saved, "none") << row.legend;

        struct stat st {};
        // lstat describes the link itself; stat would follow it and report a regular file even
        // where the link is intact.
        ASSERT_EQ(::lstat(SettingsFilePath().c_str(), &st), 0) << row.legend;
        EXPECT_TRUE(S_ISLNK(st.st_mode)) << row.legend << ": the link was replaced";
        EXPECT_EQ(std::filesystem::read_symlink(SettingsFilePath()).string(), link_text) << row.legend;
        TripAccumulator total;
        LoadAccumulator(IniFile::Load(target), "Total", total, ',');
        // The existing total of 123456789.125 grew by 1; with a dangling link the run began at 0,
        // so the new file holds 1.
        EXPECT_EQ(total.inj, row.exists ? 123456790.125 : 1) << row.legend;
        EXPECT_EQ(OpenSettingsFile().Text(), ReadBytes(target)) << row.legend << ": read through the link";
        EXPECT_TRUE(Leftovers(dir.path(), "vimk.ini").empty()) << row.legend;
        // Both folders are checked, since the replacement is made in the data folder while the
        // link lies in the program folder.
        EXPECT_TRUE(Leftovers(data, row.target).empty()) << row.legend;
    }
}
#endif

}  // namespace
