// A power-cut run of the whole program: build/vimk in a folder of its own, against
// build/ecu-sim (town profile) and a fake logind on a private system bus, killed
// with SIGKILL again and again at random moments around its saves.
//
// The program saves its totals when logind announces a suspend, and lets its
// delay lock go only after the save; so each "sleep" sent to the fake logind is a
// save, and the "released" line that follows marks it done. The file read then is
// "the last completed save". One life of the program:
//
//   start; wait for its lock and a few samples;
//   a checking save (sleep, released, wake): the restart carried on from the
//   file the previous life was killed on;
//   sometimes one more save;
//   the kill, at one of these moments, chosen at random:
//     running    while it polls, before any sleep is sent
//     sleep      0..40 ms after the sleep is sent (stopping the link or saving)
//     write      0..1.5 save durations after the temporary file appears
//     released   0..30 ms after the lock was let go (the save is done)
//     wake       0..400 ms after the wake is sent (the link comes back)
//
// After every kill vimk.ini must be whole: every line a section or a key, section
// Main as it was written at the start, each of Total, Trip, Traffic and Tank once
// with inj, trip and time as real numbers. No total may be below the last completed
// save. Every total must stay within what the simulator's journal says was driven
// since the life began, plus a tolerance, and at a completed save it must also
// reach what was driven, less that tolerance. The next life's checking save shows
// that the restart carried on from the file as the kill left it.
//
// Tolerance, per stretch of continuous polling (from a start or a wake to the
// release): half a second of driving at the stretch's highest rate, plus 2 % of
// what was driven. The program measures each interval when it receives the answer,
// the journal when the simulator sent it; over a stretch they differ only at its
// two ends. The first sample of every stretch integrates nothing, in both.
//
// A SIGKILL ends the process, not the machine: what was written stays in the page
// cache. The run shows that the file is whole at every moment the process can
// die and that the next start goes on from it; a loss of the disk cache is left to
// the fsync of the temporary file and of the directory.
//
// Usage: power_cut_run [--kills N] [--seed S] [--verbose]

#include "app/ini_file.h"
#include "app/settings_file.h"
#include "tests/platform/qt_test_support.h"
#include "tests/support/private_bus.h"
#include "tests/support/program_folder.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcessEnvironment>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <poll.h>
#include <random>
#include <string>
#include <sys/inotify.h>
#include <thread>
#include <unistd.h>
#include <vector>

using testsupport::Child;
using testsupport::DrivenTotals;
using testsupport::JournalLine;
using testsupport::ProgramFolder;
using testsupport::PumpEventsUntil;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kWaitMs = 30000;  // generous: the machine may be loaded
constexpr double kNoRestartGapMs = 1e12;  // stretches are cut by the run itself
constexpr double kSlackS = 0.5;

const char* const kSections[] = {"Total", "Trip", "Traffic", "Tank"};
const char* const kKeys[] = {"trip", "inj", "time"};

// The four stored accumulators, as 12 numbers in the order of kSections x kKeys.
struct Totals {
    double v[4][3] = {};
};

const Totals kStart = {{{100, 1000, 2}, {50, 500, 1}, {1, 10, 0.25}, {20, 200, 0.5}}};

std::string StartIni(const std::string& link) {
    return "[Main]\nCOM=" + link +
           "\ninj_vol=170\nspeed=6000\ncyl=4\nliter_cost=55.5\ntank=45\n"
           "[Total]\ninj=1000\ntrip=100\ntime=2\n[Trip]\ninj=500\ntrip=50\ntime=1\n"
           "[Traffic]\ninj=10\ntrip=1\ntime=0.25\n[Tank]\ninj=200\ntrip=20\ntime=0.5\n";
}

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// The file's text checked for wholeness; the totals, or the reason it is not whole.
bool ParseWhole(const std::string& text, const std::string& link, Totals& out, std::string& why) {
    if (text.empty()) return why = "the file is empty", false;
    if (text.back() != '\n') return why = "the last line has no end", false;
    std::map<std::string, int> headers;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t nl = text.find('\n', pos);
        std::string line = text.substr(pos, nl - pos);
        pos = nl + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.size() > 2 && line.front() == '[' && line.back() == ']') {
            ++headers[line.substr(1, line.size() - 2)];
        } else if (line.find('=') == std::string::npos || line.front() == '=') {
            return why = "a line that is neither section nor key: \"" + line + "\"", false;
        }
    }
    const IniFile file(text);
    const MainSettings main = LoadMainSettings(file, '.');
    if (headers["Main"] != 1 || main.COM != link || main.inj_vol != 170 || main.speed != 6000 ||
        main.cyl != 4 || main.liter_cost != 55.5 || main.tank != 45)
        return why = "section Main is not as written", false;
    for (int s = 0; s < 4; ++s) {
        if (headers[kSections[s]] != 1) return why = std::string("section ") + kSections[s] + " not there once", false;
        for (int k = 0; k < 3; ++k) {
            const auto value = file.Read(kSections[s], kKeys[k]);
            const auto real = value ? ParseReal(*value, '.') : std::nullopt;
            if (!real || !std::isfinite(*real) || *real < 0)
                return why = std::string(kSections[s]) + "." + kKeys[k] + " is not a real number", false;
        }
        TripAccumulator acc;
        LoadAccumulator(file, kSections[s], acc, '.');
        out.v[s][0] = acc.trip;
        out.v[s][1] = acc.inj;
        out.v[s][2] = acc.time;
    }
    if (headers.size() != 5) return why = "a section the program does not write", false;
    return true;
}

std::string Describe(const Totals& t) {
    std::string s;
    char buffer[128];
    for (int i = 0; i < 4; ++i) {
        std::snprintf(buffer, sizeof buffer, "%s %.9g/%.9g/%.9g  ", kSections[i], t.v[i][0], t.v[i][1],
                      t.v[i][2]);
        s += buffer;
    }
    return s;
}

enum Moment { kRunning, kSleep, kWrite, kReleased, kWake, kMoments };
const char* const kMomentNames[] = {"running", "sleep", "write", "released", "wake"};

class PowerCutRun {
public:
    PowerCutRun(int kills, unsigned seed, bool verbose) : kills_(kills), seed_(seed), random_(seed), verbose_(verbose) {}

    int Run() {
        const auto started = Clock::now();
        if (!SetUp()) return Report(started, false);
        bool steps = true;
        for (int kill = 0; steps && kill < kills_ && failures_.size() < 20; ++kill) {
            kill_no_ = kill + 1;
            steps = StartLife() && CheckingSave() && Wake() &&
                    (!std::bernoulli_distribution(0.4)(random_) || (Drive(3) && CompletedSave() && Wake())) &&
                    KillAtRandom();
        }
        // The last restart is checked too; then the program ends the ordinary way.
        kill_no_ = 0;
        steps = steps && StartLife() && CheckingSave() && Wake() && Drive(3) && EndBySigterm();
        return Report(started, steps);
    }

private:
    bool SetUp() {
        if (!folder_.Valid()) return Fail("no program folder");
        if (!bus_.Running()) return Fail("no private bus (dbus-daemon)");
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DBUS_SYSTEM_BUS_ADDRESS", bus_.Address());
        logind_.process.setProcessEnvironment(env);
        if (!logind_.Start(FAKE_LOGIND_PATH, {}) || !logind_.WaitForLineStartingWith("ready", kWaitMs))
            return Fail("the fake logind did not start");
        link_ = folder_.RootPath("ttyECU");
        journal_path_ = folder_.RootPath("journal.txt");
        if (!sim_.Start(ECU_SIM_PATH, {"--link", link_, "--journal", journal_path_, "--profile", "town"}) ||
            !sim_.WaitForLineStartingWith("/dev/", kWaitMs))
            return Fail("the simulator did not start");
        if (!folder_.WriteIni(StartIni(link_.toStdString()))) return Fail("cannot write vimk.ini");
        last_completed_ = kStart;
        inotify_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (inotify_ < 0 ||
            ::inotify_add_watch(inotify_, folder_.ProgramDir().toLocal8Bit().constData(), IN_CREATE | IN_MOVED_TO) < 0)
            return Fail("no inotify watch on the program folder");
        return true;
    }

    // --- the simulator's journal and the logind's lines

    std::vector<JournalLine> Journal() const { return testsupport::ReadJournal(journal_path_); }
    std::size_t JournalSize() const { return Journal().size(); }
    int Inhibits() { return logind_.Count("inhibit sleep Orlimax delay"); }
    int Releases() { return logind_.Count("released"); }
    // What the logind has written by now, without waiting.
    int ReleasesNow() {
        logind_.process.waitForReadyRead(0);
        return Releases();
    }

    // --- one life

    bool StartLife() {
        ++lives_;
        life_base_ = ReadFileTotals("at the start");
        stretches_.clear();
        const int inhibits = Inhibits();
        vimk_ = std::make_unique<Child>();
        vimk_->process.setProcessEnvironment(folder_.Environment(bus_.Address()));
        vimk_->process.setWorkingDirectory(folder_.Root());
        if (!vimk_->Start(folder_.Program(), {})) return Fail("the program did not start");
        if (!logind_.WaitForCount("inhibit sleep Orlimax delay", inhibits + 1, kWaitMs))
            return Fail("the program took no lock");
        // Its first sample comes after the lock: whatever the simulator answered the
        // killed one is older.
        stretches_.push_back({JournalSize(), 0});
        return Drive(5);
    }

    bool Drive(std::size_t samples) {
        const std::size_t want = JournalSize() + samples;
        if (!PumpEventsUntil([&] { return JournalSize() >= want; }, kWaitMs))
            return Fail("the program does not poll the simulator");
        return true;
    }

    // Sends sleep and waits for the release; times the save by its temporary file.
    bool SleepAndWaitForRelease() {
        const int releases = Releases();
        DrainInotify();
        logind_.Send("sleep");
        const auto sent = Clock::now();
        Clock::time_point created{}, renamed{};
        const auto deadline = Clock::now() + std::chrono::milliseconds(kWaitMs);
        while (ReleasesNow() <= releases) {
            if (Clock::now() > deadline) return Fail("no release after sleep");
            WatchInotify(1, &created, &renamed);
        }
        sleep_to_release_ms_.push_back(Ms(Clock::now() - sent));
        stretches_.back().second = JournalSize();
        WatchInotify(0, &created, &renamed);
        if (created != Clock::time_point{} && renamed > created) save_ms_.push_back(Ms(renamed - created));
        // A completed save removes every temporary file of the saves before it.
        if (TemporariesLeft() > 0) Fail("a temporary file left after a completed save");
        return true;
    }

    bool CheckingSave() {
        if (!SleepAndWaitForRelease()) return false;
        const Totals t = ReadFileTotals("after a save");
        CheckForward(t, "after a save");
        bool carried = true;
        for (int s = 0; s < 4; ++s)
            for (int k = 0; k < 3; ++k) carried = carried && t.v[s][k] >= life_base_.v[s][k];
        carried = carried && CheckAgainstJournal(t, true, "the restart's first save");
        if (lives_ > 1) restarts_carried_on_ += carried ? 1 : 0;
        last_completed_ = t;
        ++completed_saves_;
        return true;
    }

    bool CompletedSave() {
        if (!SleepAndWaitForRelease()) return false;
        const Totals t = ReadFileTotals("after a save");
        CheckForward(t, "after a save");
        CheckAgainstJournal(t, true, "a save");
        last_completed_ = t;
        ++completed_saves_;
        return true;
    }

    bool Wake() {
        const int inhibits = Inhibits();
        std::uniform_int_distribution<int> suspended_ms(0, 150);
        std::this_thread::sleep_for(std::chrono::milliseconds(suspended_ms(random_)));
        stretches_.push_back({JournalSize(), 0});
        logind_.Send("wake");
        if (!logind_.WaitForCount("inhibit sleep Orlimax delay", inhibits + 1, kWaitMs))
            return Fail("no new lock after wake");
        return Drive(3);
    }

    bool KillAtRandom() {
        const Moment moment = static_cast<Moment>(std::uniform_int_distribution<int>(0, kMoments - 1)(random_));
        ++by_moment_[moment];
        bool inside = false;
        const int releases = Releases();
        switch (moment) {
            case kRunning:
                Pause(0, 300);
                break;
            case kSleep:
                logind_.Send("sleep");
                Pause(0, 40);
                inside = ReleasesNow() == releases;
                break;
            case kWrite: {
                DrainInotify();
                logind_.Send("sleep");
                Clock::time_point created{};
                const auto deadline = Clock::now() + std::chrono::milliseconds(kWaitMs);
                while (created == Clock::time_point{}) {
                    if (Clock::now() > deadline) return Fail("no temporary file after sleep");
                    WatchInotify(1, &created, nullptr);
                }
                PauseUs(0, static_cast<int>(1500 * MedianSaveMs()));
                inside = ReleasesNow() == releases;
                break;
            }
            case kReleased:
                if (!CompletedSave()) return false;
                Pause(0, 30);
                break;
            case kWake:
                if (!CompletedSave()) return false;
                stretches_.push_back({JournalSize(), 0});
                logind_.Send("wake");
                Pause(0, 400);
                break;
            case kMoments:
                break;
        }
        vimk_->process.kill();
        if (!vimk_->process.waitForFinished(kWaitMs)) return Fail("the killed program did not end");
        if (vimk_->process.exitStatus() != QProcess::CrashExit) return Fail("the program ended before the kill");
        if (stretches_.back().second == 0) stretches_.back().second = JournalSize();
        if (inside) ++inside_save_;
        if (TemporariesLeft() > 0) ++temp_left_;
        // Every lock the logind handed out is let go by the kill; wait for that, so a
        // late "released" is never taken for the next save.
        if (!PumpEventsUntil([&] { return Releases() >= Inhibits(); }, kWaitMs))
            return Fail("the killed program's lock was not let go");

        const std::string where = std::string("after a kill (") + kMomentNames[moment] + ")";
        Totals t;
        std::string why;
        const std::string text = ReadFileText();
        if (ParseWhole(text, link_.toStdString(), t, why)) {
            ++parsed_;
            if (inside) ++(SameTotals(t, last_completed_) ? inside_kept_old_ : inside_got_new_);
            CheckForward(t, where);
            CheckAgainstJournal(t, false, where);
        } else {
            Fail(where + ": " + why + "\n" + text.substr(0, 600));
        }
        if (verbose_)
            std::printf("kill %d %-8s inside %d  %s\n", kill_no_, kMomentNames[moment], inside ? 1 : 0,
                        Describe(t).c_str());
        return true;
    }

    bool EndBySigterm() {
        vimk_->process.terminate();
        if (!vimk_->process.waitForFinished(kWaitMs) || vimk_->process.exitStatus() != QProcess::NormalExit ||
            vimk_->process.exitCode() != 0)
            return Fail("SIGTERM did not end the program with 0");
        stretches_.back().second = JournalSize();
        const Totals t = ReadFileTotals("at the end");
        CheckForward(t, "at the end");
        CheckAgainstJournal(t, true, "at the end");
        return true;
    }

    // --- checks

    std::string ReadFileText() const {
        QFile f(folder_.IniPath());
        if (!f.open(QIODevice::ReadOnly)) return {};
        return f.readAll().toStdString();
    }

    Totals ReadFileTotals(const std::string& where) {
        Totals t;
        std::string why;
        if (!ParseWhole(ReadFileText(), link_.toStdString(), t, why)) Fail(where + ": " + why);
        return t;
    }

    // No total below the last completed save.
    void CheckForward(const Totals& t, const std::string& where) {
        for (int s = 0; s < 4; ++s)
            for (int k = 0; k < 3; ++k)
                if (t.v[s][k] < last_completed_.v[s][k]) {
                    ++backwards_;
                    Fail(where + ": " + kSections[s] + "." + kKeys[k] + " went back from " +
                         std::to_string(last_completed_.v[s][k]) + " to " + std::to_string(t.v[s][k]));
                    return;
                }
    }

    // The file against the life's start plus what the journal says was driven since:
    // never more, and at a completed save not less either (within the tolerance).
    bool CheckAgainstJournal(const Totals& t, bool completed, const std::string& where) {
        const std::vector<JournalLine> journal = Journal();
        Totals driven, slack;
        for (const auto& [from, to] : stretches_) {
            const std::size_t end = std::min(to == 0 ? journal.size() : to, journal.size());
            if (end <= from) continue;
            const std::vector<JournalLine> part(journal.begin() + static_cast<long>(from),
                                                journal.begin() + static_cast<long>(end));
            const DrivenTotals d = testsupport::IntegrateJournal(part, part.size(), kNoRestartGapMs);
            const double slack_h = kSlackS / 3600;
            for (int s = 0; s < 4; ++s) {
                const TripAccumulator& a = s == 2 ? d.traffic : d.all;
                const double amounts[3] = {a.trip, a.inj, a.time};
                const double rates[3] = {d.max_speed, d.max_inj_rate, 1};
                for (int k = 0; k < 3; ++k) {
                    driven.v[s][k] += amounts[k];
                    slack.v[s][k] += rates[k] * slack_h + 0.02 * amounts[k];
                }
            }
        }
        for (int s = 0; s < 4; ++s)
            for (int k = 0; k < 3; ++k) {
                const double added = t.v[s][k] - life_base_.v[s][k];
                const double tol = slack.v[s][k] + 1e-9 * std::abs(life_base_.v[s][k]);
                if (added > driven.v[s][k] + tol || (completed && added < driven.v[s][k] - tol)) {
                    char buffer[256];
                    std::snprintf(buffer, sizeof buffer, "%s: %s.%s added %.9g, the journal drove %.9g (+-%.3g)",
                                  where.c_str(), kSections[s], kKeys[k], added, driven.v[s][k], tol);
                    ++off_journal_;
                    return Fail(buffer);
                }
            }
        return true;
    }

    // --- timing

    void Pause(int min_ms, int max_ms) { PauseUs(min_ms * 1000, max_ms * 1000); }
    void PauseUs(int min_us, int max_us) {
        std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(min_us, max_us)(random_)));
    }

    static bool SameTotals(const Totals& a, const Totals& b) {
        for (int s = 0; s < 4; ++s)
            for (int k = 0; k < 3; ++k)
                if (a.v[s][k] != b.v[s][k]) return false;
        return true;
    }

    double MedianSaveMs() const { return Median(save_ms_, 5); }
    static double Median(std::vector<double> v, double none) {
        if (v.empty()) return none;
        std::nth_element(v.begin(), v.begin() + static_cast<long>(v.size() / 2), v.end());
        return v[v.size() / 2];
    }

    void DrainInotify() { WatchInotify(0, nullptr, nullptr); }
    // Reads the folder's events for up to timeout_ms: the temporary file's creation and
    // the rename onto vimk.ini, each stamped when first seen.
    void WatchInotify(int timeout_ms, Clock::time_point* created, Clock::time_point* renamed) {
        pollfd p{inotify_, POLLIN, 0};
        if (::poll(&p, 1, timeout_ms) <= 0) return;
        alignas(inotify_event) char buffer[4096];
        for (;;) {
            const ssize_t n = ::read(inotify_, buffer, sizeof buffer);
            if (n <= 0) return;
            const auto now = Clock::now();
            for (ssize_t at = 0; at < n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
                const std::string name = e->len > 0 ? e->name : "";
                if (created && (e->mask & IN_CREATE) && IsTemporaryName(name) && *created == Clock::time_point{})
                    *created = now;
                if (renamed && (e->mask & IN_MOVED_TO) && name == "vimk.ini" && *renamed == Clock::time_point{})
                    *renamed = now;
                at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
            }
        }
    }

    // A save's temporary file: "vimk.ini.tmp-" and a random suffix.
    static bool IsTemporaryName(const std::string& name) { return name.rfind("vimk.ini.tmp", 0) == 0; }
    int TemporariesLeft() const {
        int n = 0;
        std::error_code ignored;
        for (const auto& entry : std::filesystem::directory_iterator(folder_.ProgramDir().toStdString(), ignored))
            n += IsTemporaryName(entry.path().filename().string()) ? 1 : 0;
        return n;
    }

    // --- outcome

    bool Fail(const std::string& what) {
        failures_.push_back((kill_no_ > 0 ? "kill " + std::to_string(kill_no_) : std::string("last life")) + ": " + what);
        return false;
    }

    int Report(Clock::time_point started, bool ok) {
        const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
        const int kills = by_moment_[kRunning] + by_moment_[kSleep] + by_moment_[kWrite] + by_moment_[kReleased] +
                          by_moment_[kWake];
        std::printf("\npower-cut run of build/vimk, seed %u\n", seed_);
        std::printf("  %-44s %d\n", "kills (SIGKILL)", kills);
        std::printf("  %-44s %d / %d / %d / %d / %d\n", "  running / sleep / write / released / wake",
                    by_moment_[kRunning], by_moment_[kSleep], by_moment_[kWrite], by_moment_[kReleased],
                    by_moment_[kWake]);
        std::printf("  %-44s %d\n", "kills inside a save (sleep sent, no release)", inside_save_);
        std::printf("  %-44s %d / %d\n", "  file held the old / the new totals", inside_kept_old_, inside_got_new_);
        std::printf("  %-44s %d\n", "kills that left a temporary file behind", temp_left_);
        std::printf("  %-44s %d / %d\n", "files that parsed", parsed_, kills);
        std::printf("  %-44s %d\n", "totals gone backwards", backwards_);
        std::printf("  %-44s %d\n", "totals off the journal", off_journal_);
        std::printf("  %-44s %d / %d\n", "restarts that carried on", restarts_carried_on_, lives_ - 1);
        std::printf("  %-44s %d\n", "completed saves checked", completed_saves_);
        std::printf("  %-44s %.1f ms\n", "median time from sleep to release", Median(sleep_to_release_ms_, 0));
        std::printf("  %-44s %.2f ms\n", "median save (temporary file to rename)", MedianSaveMs());
        std::printf("  %-44s %.1f s\n", "time taken", seconds);
        const bool all = ok && kills == kills_ && parsed_ == kills && backwards_ == 0 &&
                         restarts_carried_on_ == lives_ - 1;
        for (const std::string& f : failures_) std::printf("FAILED %s\n", f.c_str());
        std::printf("%s\n", all ? "PASS" : "FAIL");
        std::fflush(stdout);
        return all ? 0 : 1;
    }

    const int kills_;
    const unsigned seed_;
    std::mt19937 random_;
    const bool verbose_;

    ProgramFolder folder_{VIMK_PATH};
    PrivateBus bus_;
    Child logind_, sim_;
    std::unique_ptr<Child> vimk_;
    QString link_, journal_path_;
    int inotify_ = -1;

    Totals last_completed_, life_base_;
    // Journal lines [first, end) of each stretch of polling in this life; end 0 while open.
    std::vector<std::pair<std::size_t, std::size_t>> stretches_;
    std::vector<double> save_ms_, sleep_to_release_ms_;

    int kill_no_ = 0, lives_ = 0, by_moment_[kMoments] = {}, inside_save_ = 0, inside_kept_old_ = 0, inside_got_new_ = 0, temp_left_ = 0, parsed_ = 0,
        backwards_ = 0, off_journal_ = 0, restarts_carried_on_ = 0, completed_saves_ = 0;
    std::vector<std::string> failures_;
};

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int kills = 100;
    unsigned seed = std::random_device{}();
    bool verbose = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--kills" && i + 1 < argc) {
            kills = std::atoi(argv[++i]);
        } else if (a == "--seed" && i + 1 < argc) {
            seed = static_cast<unsigned>(std::strtoul(argv[++i], nullptr, 10));
        } else if (a == "--verbose") {
            verbose = true;
        } else {
            std::fprintf(stderr, "usage: power_cut_run [--kills N] [--seed S] [--verbose]\n");
            return 2;
        }
    }
    if (kills < 1) kills = 1;
    return PowerCutRun(kills, seed, verbose).Run();
}
