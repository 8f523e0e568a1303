/*
 * Gives a test a throwaway folder holding its own copy of the program, and computes from the
 * simulator's journal the totals that program should have reached. Both IntegrateJournal overloads
 * run the same loop and differ only in the rule that decides which sample opens a new link. The
 * ProgramFolder constructor lays out the directories and the copy, Environment supplies the
 * variables for launching it, and the ini methods work on the vimk.ini beside it.
 */
#include "tests/support/program_folder.h"

#include "app/settings_file.h"

#include <QDir>
#include <QFile>

#include <algorithm>

namespace testsupport {

std::vector<JournalLine> ReadJournal(const QString& path) { return ecurecord::ReadJournal(path.toStdString()); }

namespace {

// Integrates lines[1..count) as the program does; restart(k) says that lines[k] is
// the first sample of a new link.
template <typename Restart>
DrivenTotals Integrate(const std::vector<JournalLine>& lines, std::size_t count, Restart restart) {
    DrivenTotals t;
    for (std::size_t k = 1; k < std::min(count, lines.size()); ++k) {
        // A skipped sample counts for neither the totals nor the maxima, but it is still the
        // previous sample for k + 1.
        if (restart(k)) continue;
        // A gap longer than one exchange can take is not driving, as in the program.
        const double dt_ms = std::min(lines[k].ms - lines[k - 1].ms, static_cast<double>(kMaxSampleIntervalMs));
        const double hours = dt_ms * 0.001 * (1.0 / 60) * (1.0 / 60);
        const JournalLine& s = lines[k];
        // A counted gap of 360 ms is 0.0001 h: 60 km/h adds 0.006 km, and 3 ms of injection at
        // 2000 rpm adds 36 ms.
        const TripAccumulator inc{s.speed_kmh * hours, s.inj_ms * 60 * s.rpm * hours, hours};
        AddAccumulator(t.all, inc);
        if (s.speed_kmh < 7) AddAccumulator(t.traffic, inc);
        t.max_speed = std::max(t.max_speed, s.speed_kmh);
        t.max_inj_rate = std::max(t.max_inj_rate, s.inj_ms * 60 * s.rpm);
    }
    return t;
}

}  // namespace

DrivenTotals IntegrateJournal(const std::vector<JournalLine>& lines, std::size_t count, double restart_gap_ms) {
    // With the default of 450, a gap of exactly 450 ms still integrates; only a longer one is a
    // restart.
    return Integrate(lines, count, [&](std::size_t k) { return lines[k].ms - lines[k - 1].ms > restart_gap_ms; });
}

// The starts must be rising, since they are searched by bisection. For samples at 1000 and 1100
// ms, a start at 1100 restarts the link at the second one, a start at 1000 does not.
DrivenTotals IntegrateJournal(const std::vector<JournalLine>& lines, const std::vector<double>& link_starts_ms) {
    return Integrate(lines, lines.size(), [&](std::size_t k) {
        // A start after the previous sample and not after this one.
        const auto start = std::upper_bound(link_starts_ms.begin(), link_starts_ms.end(), lines[k - 1].ms);
        return start != link_starts_ms.end() && *start <= lines[k].ms;
    });
}

ProgramFolder::ProgramFolder(const QString& vimk_path) {
    // Each early return leaves valid_ false, so Valid() must be checked before the paths are used.
    if (!root_.isValid()) return;
    program_dir_ = root_.filePath("car");
    runtime_dir_ = root_.filePath("run");
    if (!QDir().mkpath(program_dir_) || !QDir().mkpath(runtime_dir_)) return;
    QFile::setPermissions(runtime_dir_, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    program_ = program_dir_ + "/vimk";
    if (!QFile::copy(vimk_path, program_)) return;
    QFile::setPermissions(program_, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    valid_ = true;
}

QProcessEnvironment ProgramFolder::Environment(const QString& system_bus, const QString& session_bus) const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("XDG_RUNTIME_DIR", runtime_dir_);  // the single-instance lock of this run only
    // An unset variable would make the program fall back to the machine's real bus, hence an
    // address that leads nowhere.
    env.insert("DBUS_SYSTEM_BUS_ADDRESS",
               system_bus.isEmpty() ? "unix:path=" + root_.filePath("no-system-bus") : system_bus);
    env.insert("DBUS_SESSION_BUS_ADDRESS",
               session_bus.isEmpty() ? "unix:path=" + root_.filePath("no-session-bus") : session_bus);
    return env;
}

bool ProgramFolder::WriteIni(const std::string& text) const {
    QFile f(IniPath());
    if (!f.open(QIODevice::WriteOnly)) return false;
    // The write stops at the first NUL, so text with one inside returns false.
    return f.write(text.c_str()) == static_cast<qint64>(text.size());
}

IniFile ProgramFolder::Ini() const { return IniFile::Load(IniPath().toStdString()); }

double ProgramFolder::Real(const IniFile& ini, const char* section, const char* key) {
    const auto text = ini.Read(section, key);
    if (!text) return -1;
    return ParseReal(*text, '.').value_or(-1);
}

}  // namespace testsupport
