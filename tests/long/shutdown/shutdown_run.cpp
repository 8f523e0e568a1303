// A shutdown run of the whole program: build/vimk in a folder of its own on a real X
// server (Xvfb), against build/ecu-sim (town profile), ended again and again as a
// car PC's shutdown ends a session: the X server and the program are both sent a
// signal, in random order, a few milliseconds apart, at a random moment of the drive.
//
// One life:
//   a new X server; the program started on it; a random stretch of driving
//   (10..60 samples in the simulator's journal);
//   the end, one of these at random:
//     x-first     the X server first (SIGTERM or SIGKILL), the program's SIGTERM
//                 0..20 ms later
//     vimk-first  the program's SIGTERM first, the X server 0..20 ms later
//     together    both at the same moment (the X server's SIGTERM first in the code)
//     x-alone     the X server only (SIGTERM or SIGKILL): the toolkit ends the program
//   the program must end by itself within 30 s, never by a crash.
//
// After every life vimk.ini must hold, for each of Total, Trip, Traffic and Tank,
// what it held before the life plus what the journal says was driven during it, within
// half a second of driving at the life's highest rate plus 2 % (the program measures
// each interval when it receives the answer, the journal when the simulator sent it;
// over a stretch of polling they differ only at its two ends). The next life starts
// from that file.
//
// Usage: shutdown_run [--count N] [--seed S] [--verbose]

#include "app/ini_file.h"
#include "app/settings_file.h"
#include "tests/platform/qt_test_support.h"
#include "tests/support/program_folder.h"

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <signal.h>
#include <string>
#include <thread>
#include <vector>

using testsupport::Child;
using testsupport::DrivenTotals;
using testsupport::JournalLine;
using testsupport::ProgramFolder;
using testsupport::PumpEventsUntil;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kWaitMs = 30000;  // generous: the machine may be loaded
constexpr double kSlackS = 0.5;

const char* const kSections[] = {"Total", "Trip", "Traffic", "Tank"};

enum Ending { kXFirst, kVimkFirst, kTogether, kXAlone, kEndings };
const char* const kEndingNames[] = {"x-first", "vimk-first", "together", "x-alone"};

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

bool DisplayAnswers(const QString& display) {
    QProcess xprop;
    xprop.start("xprop", {"-root", "-display", display, "_NET_SUPPORTED"});
    return xprop.waitForFinished(kWaitMs) && xprop.exitStatus() == QProcess::NormalExit && xprop.exitCode() == 0;
}

class ShutdownRun {
public:
    ShutdownRun(int count, unsigned seed, bool verbose) : count_(count), seed_(seed), random_(seed), verbose_(verbose) {}

    int Run() {
        const auto started = Clock::now();
        if (!SetUp()) return Report(started);
        for (int life = 1; life <= count_ && failures_.size() < 20; ++life) {
            life_ = life;
            Life();
        }
        return Report(started);
    }

private:
    bool SetUp() {
        if (QStandardPaths::findExecutable("Xvfb").isEmpty() || QStandardPaths::findExecutable("xprop").isEmpty())
            return Fail("Xvfb or xprop is not installed");
        if (!folder_.Valid()) return Fail("no program folder");
        link_ = folder_.RootPath("ttyECU");
        journal_path_ = folder_.RootPath("journal.txt");
        if (!sim_.Start(ECU_SIM_PATH, {"--link", link_, "--journal", journal_path_, "--profile", "town"}) ||
            !sim_.WaitForLineStartingWith("/dev/", kWaitMs))
            return Fail("the simulator did not start");
        if (!folder_.WriteIni("[Main]\nCOM=" + link_.toStdString() +
                              "\n[Total]\ninj=1000\ntrip=100\ntime=2\n[Trip]\ninj=500\ntrip=50\ntime=1\n"
                              "[Traffic]\ninj=10\ntrip=1\ntime=0.25\n[Tank]\ninj=200\ntrip=20\ntime=0.5\n"))
            return Fail("cannot write vimk.ini");
        return true;
    }

    std::vector<JournalLine> Journal() const { return testsupport::ReadJournal(journal_path_); }

    // A new X server that answers; a few tries, as other servers share the numbers.
    bool StartXServer(Child& xvfb, QString& display) {
        for (int attempt = 0; attempt < 3; ++attempt) {
            if (!xvfb.Start("Xvfb", {"-displayfd", "1", "-nolisten", "tcp", "-noreset", "-screen", "0", "800x600x24"}))
                continue;
            QString number;
            if (xvfb.WaitForLineStartingWith("", kWaitMs, &number)) {
                display = ":" + number.trimmed();
                if (PumpEventsUntil([&] { return DisplayAnswers(display); }, kWaitMs)) return true;
            }
            xvfb.Stop();
        }
        return false;
    }

    void Life() {
        const IniFile before_ini = folder_.Ini();
        double before[4][3];
        for (int s = 0; s < 4; ++s) {
            before[s][0] = ProgramFolder::Real(before_ini, kSections[s], "trip");
            before[s][1] = ProgramFolder::Real(before_ini, kSections[s], "inj");
            before[s][2] = ProgramFolder::Real(before_ini, kSections[s], "time");
        }
        Child xvfb;
        QString display;
        if (!StartXServer(xvfb, display)) {
            ++x_server_failures_;
            return;  // the machine's trouble, not the program's: the life is not counted
        }
        Child vimk;
        QProcessEnvironment env = folder_.Environment();
        env.remove("QT_QPA_PLATFORM");
        env.insert("DISPLAY", display);
        vimk.process.setProcessEnvironment(env);
        const std::size_t first = Journal().size();
        if (!vimk.Start(folder_.Program(), {})) return (void)Fail("the program did not start");
        const std::size_t drive = std::uniform_int_distribution<std::size_t>(10, 60)(random_);
        if (!PumpEventsUntil([&] { return Journal().size() >= first + drive || vimk.process.state() != QProcess::Running; },
                             kWaitMs) ||
            vimk.process.state() != QProcess::Running)
            return (void)Fail("the program does not poll the simulator on the X server");

        const Ending ending = static_cast<Ending>(std::uniform_int_distribution<int>(0, kEndings - 1)(random_));
        const int x_signal = std::bernoulli_distribution(0.5)(random_) ? SIGKILL : SIGTERM;
        const auto gap = std::chrono::microseconds(std::uniform_int_distribution<int>(0, 20000)(random_));
        const pid_t x_pid = static_cast<pid_t>(xvfb.process.processId());
        const pid_t vimk_pid = static_cast<pid_t>(vimk.process.processId());
        const auto asked = Clock::now();
        switch (ending) {
            case kXFirst:
                ::kill(x_pid, x_signal);
                std::this_thread::sleep_for(gap);
                ::kill(vimk_pid, SIGTERM);
                break;
            case kVimkFirst:
                ::kill(vimk_pid, SIGTERM);
                std::this_thread::sleep_for(gap);
                ::kill(x_pid, x_signal);
                break;
            case kTogether:
                ::kill(x_pid, x_signal);
                ::kill(vimk_pid, SIGTERM);
                break;
            default:
                ::kill(x_pid, x_signal);
                break;
        }
        if (!vimk.process.waitForFinished(kWaitMs)) return (void)Fail("the program did not end");
        const double end_ms = Ms(Clock::now() - asked);
        end_ms_.push_back(end_ms);
        if (vimk.process.exitStatus() != QProcess::NormalExit) return (void)Fail("the program crashed");
        ++exit_codes_[vimk.process.exitCode()];
        ++endings_[ending];
        xvfb.Stop();

        // What was driven during the life against what the file gained.
        std::vector<JournalLine> lines = Journal();
        lines.erase(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(std::min(first, lines.size())));
        const DrivenTotals t = testsupport::IntegrateJournal(lines, lines.size());
        const IniFile after = folder_.Ini();
        const double slack_h = kSlackS / 3600;
        bool kept = t.all.time > 0;
        std::string why = kept ? "" : "nothing driven";
        for (int s = 0; s < 4 && kept; ++s) {
            const TripAccumulator& driven = s == 2 ? t.traffic : t.all;
            const double gained[3] = {ProgramFolder::Real(after, kSections[s], "trip") - before[s][0],
                                      ProgramFolder::Real(after, kSections[s], "inj") - before[s][1],
                                      ProgramFolder::Real(after, kSections[s], "time") - before[s][2]};
            const double want[3] = {driven.trip, driven.inj, driven.time};
            const double slack[3] = {t.max_speed * slack_h + 0.02 * driven.trip,
                                     t.max_inj_rate * slack_h + 0.02 * driven.inj, slack_h + 0.02 * driven.time};
            for (int k = 0; k < 3; ++k) {
                if (std::abs(gained[k] - want[k]) > slack[k]) {
                    kept = false;
                    char buffer[200];
                    std::snprintf(buffer, sizeof buffer, "%s[%d] gained %.9g, driven %.9g (slack %.3g)", kSections[s], k,
                                  gained[k], want[k], slack[k]);
                    why = buffer;
                }
            }
        }
        if (!kept) return (void)Fail("totals lost: " + why);
        ++kept_;
        if (verbose_)
            std::printf("life %d: %s, X %s, gap %.1f ms, %zu samples, exit %d, ended in %.0f ms\n", life_,
                        kEndingNames[ending], x_signal == SIGKILL ? "SIGKILL" : "SIGTERM",
                        std::chrono::duration<double, std::milli>(gap).count(), lines.size(), vimk.process.exitCode(),
                        end_ms);
    }

    bool Fail(const std::string& what) {
        failures_.push_back("life " + std::to_string(life_) + ": " + what);
        std::fprintf(stderr, "FAIL %s\n", failures_.back().c_str());
        return false;
    }

    int Report(Clock::time_point started) {
        std::sort(end_ms_.begin(), end_ms_.end());
        const double median = end_ms_.empty() ? 0 : end_ms_[end_ms_.size() / 2];
        const double worst = end_ms_.empty() ? 0 : end_ms_.back();
        std::printf("shutdown run, seed %u\n", seed_);
        std::printf("| shutdowns | totals kept | x-first | vimk-first | together | x-alone | exit 0 / exit 1 |"
                    " end after the first signal, median / worst | X servers that would not start | run |\n");
        std::printf("| %d | %d/%d | %d | %d | %d | %d | %d / %d | %.0f ms / %.0f ms | %d | %.0f s |\n", count_, kept_,
                    count_, endings_[kXFirst], endings_[kVimkFirst], endings_[kTogether], endings_[kXAlone],
                    exit_codes_[0], exit_codes_[1], median, worst, x_server_failures_,
                    Ms(Clock::now() - started) / 1000);
        for (const std::string& f : failures_) std::printf("  %s\n", f.c_str());
        return failures_.empty() && kept_ + x_server_failures_ == count_ && kept_ > 0 ? 0 : 1;
    }

    const int count_;
    const unsigned seed_;
    std::mt19937 random_;
    const bool verbose_;
    ProgramFolder folder_{VIMK_PATH};
    Child sim_;
    QString link_, journal_path_;
    int life_ = 0, kept_ = 0, x_server_failures_ = 0;
    int endings_[kEndings] = {};
    std::map<int, int> exit_codes_;
    std::vector<double> end_ms_;
    std::vector<std::string> failures_;
};

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int count = 50;
    unsigned seed = std::random_device{}();
    bool verbose = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--count" && i + 1 < argc) {
            count = std::atoi(argv[++i]);
        } else if (a == "--seed" && i + 1 < argc) {
            seed = static_cast<unsigned>(std::strtoul(argv[++i], nullptr, 10));
        } else if (a == "--verbose") {
            verbose = true;
        } else {
            std::fprintf(stderr, "usage: shutdown_run [--count N] [--seed S] [--verbose]\n");
            return 2;
        }
    }
    if (count < 1) count = 1;
    return ShutdownRun(count, seed, verbose).Run();
}
