#pragma once
// Test support: build/vimk as a user runs it, copied into a folder of its own
// (vimk.ini and buffer.log live beside the program), with a runtime directory of
// its own for the single-instance lock, and the simulator's journal read back as
// the ground truth of what the program should have added up.

#include "app/ini_file.h"
#include "tests/support/sim_record.h"
#include "trip/trip_accumulator.h"

#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

#include <cstddef>
#include <string>
#include <vector>

namespace testsupport {

// One answered read request: ms since the simulator started, and the values as
// the program decodes them. Whole lines only: a line still being written is left
// for the next read.
using JournalLine = ecurecord::JournalLine;
std::vector<JournalLine> ReadJournal(const QString& path);

// What the first `count` journal lines add to the totals. Each sample is integrated
// over the time since the previous one; a gap longer than `restart_gap_ms` is a
// restart of the link, whose first sample integrates nothing, as in the program.
struct DrivenTotals {
    TripAccumulator all;      // Total, Trip and Tank all grow by this
    TripAccumulator traffic;  // samples below 7 km/h
    double max_speed = 0, max_inj_rate = 0;
};
DrivenTotals IntegrateJournal(const std::vector<JournalLine>& lines, std::size_t count,
                              double restart_gap_ms = 450);
// The same over the whole journal with the link's starts known (the times of the
// init requests the simulator answered, rising): the first sample after each start
// integrates nothing, however short the gap.
DrivenTotals IntegrateJournal(const std::vector<JournalLine>& lines, const std::vector<double>& link_starts_ms);

class ProgramFolder {
public:
    // Copies the program at `vimk_path` into <temporary root>/car/vimk.
    explicit ProgramFolder(const QString& vimk_path);
    ProgramFolder(const ProgramFolder&) = delete;
    ProgramFolder& operator=(const ProgramFolder&) = delete;

    bool Valid() const { return valid_; }
    // A path inside the temporary root (for links, journals, records).
    QString RootPath(const QString& name) const { return root_.filePath(name); }
    QString Root() const { return root_.path(); }
    const QString& ProgramDir() const { return program_dir_; }
    const QString& Program() const { return program_; }
    QString IniPath() const { return program_dir_ + "/vimk.ini"; }

    // The program's environment: offscreen, this folder's runtime directory, and the
    // given bus addresses (empty: a socket that does not exist, so no bus).
    QProcessEnvironment Environment(const QString& system_bus = {}, const QString& session_bus = {}) const;

    bool WriteIni(const std::string& text) const;
    IniFile Ini() const;
    // A real value of the file (either decimal separator); -1 when missing or unreadable.
    static double Real(const IniFile& ini, const char* section, const char* key);

private:
    QTemporaryDir root_;
    QString program_dir_, runtime_dir_, program_;
    bool valid_ = false;
};

}  // namespace testsupport
