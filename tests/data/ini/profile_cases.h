#pragma once
// vimk.ini files as users bring them, and what each (section, key) in them
// reads as: what GetPrivateProfileStringA, the Windows profile-string function
// that programs of that system read such files through, gives. The Linux test
// of the reader checks the reader against these values; the Windows test
// checks the reader and the system's own function against them, so both trees
// test the same cases and the values are the system's, not our guess.
//
// The write cases: values written into a file by the reader's updater, each
// of which the system's function (and the reader) must read back as written.

#include <vector>

namespace ini_cases {

struct Query {
    const char* section;
    const char* key;
    const char* value;  // nullptr: missing (the default is returned)
};

struct ReadCase {
    const char* legend;
    const char* bytes;
    std::vector<Query> queries;
};

inline const std::vector<ReadCase> kReadCases = {
    {"quotes around a value are no part of it: double or single, one pair, both ends",
     "[Main]\r\nCOM=\"COM3\"\r\ninj_vol=\"170\"\r\ncyl='6'\r\ntank= \"45\" \r\nliter_cost=\"22\r\n"
     "speed=\"\"6000\"\"\r\ndemo=\"\"\r\n",
     {{"Main", "COM", "COM3"},
      {"Main", "inj_vol", "170"},
      {"Main", "cyl", "6"},
      {"Main", "tank", "45"},
      {"Main", "liter_cost", "\"22"},
      {"Main", "speed", "\"6000\""},
      {"Main", "demo", ""}}},
    {"inside the quotes all stays: blanks, other quotes, a lone quote",
     "[Main]\r\nCOM=\" COM3 \"\r\ninj_vol=\"1\"7\"\r\ncyl=\"\r\ntank='4\"\r\n",
     {{"Main", "COM", " COM3 "}, {"Main", "inj_vol", "1\"7"}, {"Main", "cyl", "\""}, {"Main", "tank", "'4\""}}},
    {"CR alone ends a line",
     "[Main]\rCOM=COM3\r[Total]\rinj=5000\rtrip=12,5\r",
     {{"Main", "COM", "COM3"}, {"Main", "inj", nullptr}, {"Total", "inj", "5000"}, {"Total", "trip", "12,5"}}},
    {"LF, CR LF, CR CR LF, LF CR and CR alone in one file; no end at the end",
     "[Total]\r\r\ninj=1\n\rtrip=2\r\ntime=3\r[Trip]\ninj=4",
     {{"Total", "inj", "1"}, {"Total", "trip", "2"}, {"Total", "time", "3"}, {"Trip", "inj", "4"}}},
    {"[Total without its bracket is no header: its keys stay in the section before",
     "[Trip]\r\ninj=1\r\n[Total\r\ninj=2\r\ntrip=3\r\n",
     {{"Trip", "inj", "1"}, {"Trip", "trip", "3"}, {"Total", "inj", nullptr}}},
    {"a header runs to the last ] of its line",
     "[Total] ; [km]\r\ninj=1\r\n[Tank] old\r\ninj=2\r\n",
     {{"Total", "inj", nullptr}, {"Total] ; [km", "inj", "1"}, {"Tank", "inj", "2"}}},
    {"letter case, and blanks around names, values and headers: space, tab, VT, FF, ^Z",
     "  [ total ]  \r\n\tINJ\t=\t5000 \r\n\x0bTrip\x0c=\x1a" "12\x1a\r\n",
     {{"Total", "inj", "5000"}, {"TOTAL", "trip", "12"}}},
    {"a no-break space and other control bytes are no blanks",
     "[Total]\r\ninj=\xA0" "5\xA0\r\ntrip=\x1f" "6\r\n",
     {{"Total", "inj", "\xA0" "5\xA0"}, {"Total", "trip", "\x1f" "6"}}},
    {"of two keys of one name the first; of two sections of one name only the first",
     "[Total]\r\ninj=1\r\ninj=2\r\n[Trip]\r\n[Total]\r\ninj=3\r\ntrip=4\r\n",
     {{"Total", "inj", "1"}, {"Total", "trip", nullptr}}},
    {"a line without = is a key without a value, and it hides a later key of its name",
     "[Total]\r\ninj\r\ninj=5\r\njunk line\r\ntrip=\r\n time \r\n",
     {{"Total", "inj", nullptr}, {"Total", "junk line", nullptr}, {"Total", "trip", ""}, {"Total", "time", nullptr}}},
    {"comment lines hold no key; an inline comment is part of the value",
     "[Main]\r\n;COM=COM2\r\n  # cyl=8\r\ninj_vol=170 ; mine\r\n[Total]\r\ninj=5000 ; since May\r\n",
     {{"Main", "COM", nullptr},
      {"Main", "cyl", nullptr},
      {"Main", "inj_vol", "170 ; mine"},
      {"Total", "inj", "5000 ; since May"}}},
    {"a UTF-8 byte-order mark is no part of the first header",
     "\xEF\xBB\xBF[Main]\r\nCOM=COM4\r\n", {{"Main", "COM", "COM4"}}},
    {"keys before the first header are in no section",
     "COM=COM9\r\n[Main]\r\ncyl=6\r\n", {{"Main", "COM", nullptr}, {"Main", "cyl", "6"}}},
    {"the value runs from the first =; blank lines and an empty value",
     "[Main]\r\n\r\nCOM = = COM3\r\n\r\ncyl=\r\n", {{"Main", "COM", "= COM3"}, {"Main", "cyl", ""}}},
    {"8-bit text passes as it is",
     "[Main]\r\nCOM=\xCF\xEE\xF0\xF2\r\n", {{"Main", "COM", "\xCF\xEE\xF0\xF2"}}},
};

struct Put {
    const char* section;
    const char* key;
    const char* value;
};

struct WriteCase {
    const char* legend;
    const char* bytes;  // the file before the writes
    std::vector<Put> puts;
};

inline const std::vector<WriteCase> kWriteCases = {
    {"into an empty file", "", {{"Total", "inj", "5000"}, {"Main", "COM", "COM1"}}},
    {"values with blanks at their ends or in quotes",
     "[Main]\r\nCOM=COM3\r\n",
     {{"Main", "COM", " COM3 "}, {"Main", "tank", "\"45\""}, {"Main", "cyl", "'"}, {"Main", "speed", "\"\""},
      {"Main", "inj_vol", "\t1"}}},
    {"over quoted values, a key without a value and an inline comment",
     "[Main]\r\nCOM=\"COM3\"\r\ncyl\r\n[Total]\r\ninj=5000 ; since May\r\n",
     {{"Main", "COM", "COM4"}, {"Main", "cyl", "6"}, {"Total", "inj", "5001"}}},
    {"into a file of CR alone, its last line without an end",
     "[Main]\rCOM=COM3\r[Total]\rinj=1",
     {{"Total", "trip", "2"}, {"Tank", "inj", "3"}, {"Main", "cyl", "4"}}},
    {"after a last line ending in a CR, in a file of LF ends",
     "[Main]\nCOM=COM3\r", {{"Main", "cyl", "4"}, {"Total", "inj", "5"}}},
    {"into the first of two sections of one name, after a header without its bracket",
     "[Total]\r\ninj=1\r\n[Tank\r\n[Total]\r\ntrip=2\r\n",
     {{"Total", "trip", "3"}, {"Tank", "inj", "4"}}},
    {"into a file with a byte-order mark and CR CR LF ends",
     "\xEF\xBB\xBF[Main]\r\r\nCOM=COM3\r\r\n", {{"Main", "COM", "COM5"}, {"Total", "time", "1,5"}}},
    {"the program's widest numbers",
     "[Total]\r\ninj=0\r\n",
     {{"Total", "inj", "1,79769313486231E308"}, {"Total", "trip", "-4,94065645841247E-324"},
      {"Main", "speed", "-2147483648"}}},
};

}  // namespace ini_cases
