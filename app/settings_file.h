#pragma once
// Subsystem: the settings file.
// vimk.ini beside the program: the settings of section "Main" and the four
// stored accumulators Total, Trip, Traffic and Tank.
//
// Numbers are text. Reals are written in general notation with at most 15
// significant digits and the regional decimal separator ("160", "0,25",
// "1,5E-5"), the largest rounded towards zero so that every text written is a
// finite number; read back, they accept the regional separator and also the
// other of point and comma, so a total written before the regional settings
// changed, or on another computer, keeps its value instead of turning into 0.
// A number past the largest double reads as the largest, one below the
// smallest as 0. A total followed by a comment ("5000 ; since May") reads as
// the number. Integers are decimal, or hexadecimal after "$", "0x" or "0X";
// the boolean is an integer. A missing or unparsable value gives its default;
// a present but empty COM is the empty text.
//
// Both saves keep one rule on the file's size: it never grows past 1 MiB, and
// a save adds lines only while the file would stay within 1 MiB with every
// key the program writes present at its widest text, so the program never
// grows a file to where its own totals no longer fit.
//
// Every operation opens the file, reads or writes it and closes it; a save
// loads the file first and replaces it atomically (IniFile::Save: through a
// symbolic link to the file it names, keeping what each system keeps), and
// throws SettingsFileError when it cannot, or when the file there cannot be
// ours (IniFile::Load), so it never writes over what it could not read.
// The decimal separator is the user's regional one, passed in by the caller.

#include <cstdint>
#include <optional>
#include <string>

#include "app/ini_file.h"
#include "trip/trip_accumulator.h"

struct MainSettings {
    std::string COM = "COM1";
    double inj_vol = 160;  // cm3/min of one open injector
    std::int32_t speed = 6000;  // speed-sensor pulses per km
    std::int32_t cyl = 4;
    bool demo = false;
    double liter_cost = 22;
    double tank = 60;  // l
};

// lib::ProgramFile("vimk.ini"), built anew on every call.
std::string SettingsFilePath();
// Reads the whole file and closes it: a missing file is empty. A file that is
// there but cannot be read, or cannot be ours (not a regular file, over 1 MiB,
// NUL bytes, UTF-16 or UTF-32), throws SettingsFileError, so a later save never
// replaces totals it could not see.
IniFile OpenSettingsFile();

MainSettings LoadMainSettings(const IniFile& file, char decimal_sep);
void LoadAccumulator(const IniFile& file, const std::string& section, TripAccumulator& acc,
                     char decimal_sep);
// Writes Total, Trip, Traffic, Tank (inj, trip, time each) of the snapshot.
void SaveAccumulators(const EngineSnapshot& snapshot, char decimal_sep);
// Writes COM, inj_vol, speed, cyl, liter_cost, tank of section "Main"; never demo.
void SaveMainSettings(const MainSettings& settings, char decimal_sep);

// The writing rule for reals.
std::string RealText(double value, char decimal_sep);
// The reading rules; nothing for a text that is not such a number.
std::optional<double> ParseReal(const std::string& text, char decimal_sep);
std::optional<std::int32_t> ParseInteger(const std::string& text);

// The editor rule: inj_vol, speed and cyl from the texts of the three
// settings editors, each unparsable text giving its default (160, 6000, 4).
void ApplySettingsEditors(MainSettings& s, const std::string& edit1, const std::string& edit2,
                          const std::string& edit3, char decimal_sep);
