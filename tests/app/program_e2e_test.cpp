// build/vimk as a user runs it: copied into a folder of its own with a vimk.ini
// whose COM names the simulator's link, on Qt's offscreen platform, against
// build/ecu-sim on a pseudo-terminal. The simulator's journal is the ground truth:
// one line per answered read request with the values the program decodes.
//
// How close the totals must come. The program integrates each sample over the
// time since the previous one, measured when it received the answer; the journal
// gives the time the simulator sent the answer's last byte. Summed over a run, the
// intervals telescope, so the two clocks differ only by the delivery delay at the
// first and the last sample, and by delay jitter that moves time from one sample to
// its neighbour (whose values differ little in a smoothly driven profile). We allow
// half a second of driving at the run's highest rate, plus 2 % of the total. The
// first sample of every reader thread integrates nothing, and a restart of the link
// (a failed poll alone takes the 500 ms read time-out) leaves its gap out; the
// journal is integrated with the same rule.

#include "app/ini_file.h"
#include "tests/platform/qt_test_support.h"
#include "tests/support/frozen_process.h"
#include "tests/support/private_bus.h"
#include "tests/support/program_folder.h"
#include "shell/qt/regional_separators.h"

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <iostream>
#include <string>
#include <vector>

using testsupport::Child;
using testsupport::DrivenTotals;
using testsupport::IntegrateJournal;
using testsupport::JournalLine;
using testsupport::ProgramFolder;
using testsupport::PumpEventsUntil;
using testsupport::ReadJournal;

namespace {

constexpr int kWaitMs = 30000;  // generous: the machine may be loaded

class ProgramRun : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.Valid());
        program_dir = folder.ProgramDir();
        program = folder.Program();
        link = folder.RootPath("ttyECU");
        journal = folder.RootPath("journal.txt");
        ASSERT_TRUE(sim.Start(ECU_SIM_PATH, {"--link", link, "--journal", journal, "--profile", "town"}));
        ASSERT_TRUE(sim.WaitForLineStartingWith("/dev/", kWaitMs)) << sim.Lines().join('|').toStdString();
        ASSERT_TRUE(folder.WriteIni("[Main]\nCOM=" + link.toStdString() +
                    "\n[Total]\ninj=1000\ntrip=100\ntime=2\n[Trip]\ninj=500\ntrip=50\ntime=1\n"
                    "[Traffic]\ninj=10\ntrip=1\ntime=0.25\n[Tank]\ninj=200\ntrip=20\ntime=0.5\n"));
    }

    IniFile Ini() const { return folder.Ini(); }
    static double Real(const IniFile& ini, const char* section, const char* key) {
        return ProgramFolder::Real(ini, section, key);
    }

    QProcessEnvironment Environment() const { return folder.Environment(system_bus_address); }
    void StartProgram(Child& child) {
        child.process.setProcessEnvironment(Environment());
        child.process.setWorkingDirectory(folder.Root());  // not its own folder: it finds it anyway
        ASSERT_TRUE(child.Start(program, {}));
    }

    std::vector<JournalLine> Journal() const { return ReadJournal(journal); }
    bool WaitForJournal(std::size_t lines) {
        return PumpEventsUntil([&] { return Journal().size() >= lines; }, kWaitMs);
    }
    static void ExpectEnded0(Child& child) {
        ASSERT_TRUE(child.process.waitForFinished(kWaitMs));
        EXPECT_EQ(child.process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(child.process.exitCode(), 0);
    }

    // The totals in the file against initial + the journal's samples from `first`
    // (one run of the program) up to `count`.
    void ExpectTotalsMatch(const IniFile& ini, std::size_t count, std::size_t first = 0) {
        std::vector<JournalLine> lines = Journal();
        lines.erase(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(std::min(first, lines.size())));
        const DrivenTotals t = IntegrateJournal(lines, count - std::min(first, count));
        ASSERT_GT(t.all.time, 0);
        const double slack_h = 0.5 / 3600;
        const struct {
            const char* section;
            TripAccumulator initial;
            const TripAccumulator& driven;
        } sections[] = {
            {"Total", {100, 1000, 2}, t.all},
            {"Trip", {50, 500, 1}, t.all},
            {"Tank", {20, 200, 0.5}, t.all},
            {"Traffic", {1, 10, 0.25}, t.traffic},
        };
        for (const auto& s : sections) {
            SCOPED_TRACE(s.section);
            EXPECT_NEAR(Real(ini, s.section, "trip") - s.initial.trip, s.driven.trip,
                        t.max_speed * slack_h + 0.02 * s.driven.trip);
            EXPECT_NEAR(Real(ini, s.section, "inj") - s.initial.inj, s.driven.inj,
                        t.max_inj_rate * slack_h + 0.02 * s.driven.inj);
            EXPECT_NEAR(Real(ini, s.section, "time") - s.initial.time, s.driven.time,
                        slack_h + 0.02 * s.driven.time);
        }
    }

    ProgramFolder folder{VIMK_PATH};
    QString program_dir, program, link, journal, system_bus_address;
    Child sim;
};

TEST_F(ProgramRun, DrivingThenSigtermLeavesEveryTotalInTheFileAndTheInitExchangeInTheLog) {
    Child vimk;
    StartProgram(vimk);
    ASSERT_TRUE(WaitForJournal(25)) << "the program polls the simulator";

    // A second start meanwhile ends at once with 0 and disturbs nothing.
    Child second;
    StartProgram(second);
    ExpectEnded0(second);
    EXPECT_EQ(vimk.process.state(), QProcess::Running);
    const std::size_t after_second = Journal().size();
    ASSERT_TRUE(WaitForJournal(after_second + 5)) << "the first instance goes on polling";

    vimk.process.terminate();  // SIGTERM, as a shutdown of the car PC sends
    ExpectEnded0(vimk);

    const IniFile ini = Ini();
    EXPECT_EQ(ini.Read("Main", "COM").value_or("?"), link.toStdString());
    EXPECT_EQ(ini.Read("Main", "inj_vol").value_or("?"), "160");
    EXPECT_EQ(ini.Read("Main", "speed").value_or("?"), "6000");
    EXPECT_EQ(ini.Read("Main", "cyl").value_or("?"), "4");
    EXPECT_EQ(ini.Read("Main", "liter_cost").value_or("?"), "22");
    EXPECT_EQ(ini.Read("Main", "tank").value_or("?"), "60");
    EXPECT_FALSE(ini.Read("Main", "demo"));
    ExpectTotalsMatch(ini, Journal().size());

    QFile log(program_dir + "/buffer.log");
    ASSERT_TRUE(log.open(QIODevice::ReadOnly)) << "buffer.log beside the program";
    const QList<QByteArray> lines = log.readAll().split('\n');
    ASSERT_EQ(lines.size(), 3) << "two lines, each ended by CR LF";
    EXPECT_EQ(lines[0], "Init 0x80 0x10 0xf0 0x01 | 0xbf | 0x40\r");
    EXPECT_TRUE(lines[1].startsWith("Response 0x80 0xf0 0x10 ")) << lines[1].toStdString();
    EXPECT_TRUE(lines[1].endsWith("\r"));
    EXPECT_TRUE(lines[2].isEmpty());
}

// The front-end on the session bus gets the ten variables of every fresh sample, in
// order and whole: the program exports only on a tick with a fresh sample, so the
// record is a run of complete groups, each beginning with the engine speed.
TEST_F(ProgramRun, EveryFreshSampleDeliversTheTenCommandsInOrderToTheFrontEnd) {
    PrivateBus session;
    ASSERT_TRUE(session.Running());
    const QString record = folder.RootPath("frontend.txt");
    Child frontend;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DBUS_SESSION_BUS_ADDRESS", session.Address());
    frontend.process.setProcessEnvironment(env);
    ASSERT_TRUE(frontend.Start(FAKE_FRONTEND_PATH, {"--record", record}));
    ASSERT_TRUE(frontend.WaitForLineStartingWith("ready", kWaitMs));

    Child vimk;
    QProcessEnvironment program_env = Environment();
    program_env.insert("DBUS_SESSION_BUS_ADDRESS", session.Address());
    vimk.process.setProcessEnvironment(program_env);
    vimk.process.setWorkingDirectory(folder.Root());
    ASSERT_TRUE(vimk.Start(program, {}));

    auto commands = [&] {
        std::vector<std::string> lines;
        QFile f(record);
        if (f.open(QIODevice::ReadOnly))
            for (const QByteArray& line : f.readAll().split('\n'))
                if (!line.isEmpty()) lines.push_back(line.toStdString());
        return lines;
    };
    ASSERT_TRUE(PumpEventsUntil([&] { return commands().size() >= 60; }, kWaitMs)) << "the front-end is reached";
    vimk.process.terminate();
    ExpectEnded0(vimk);

    static const char* const kNames[] = {"vimk_rpm",    "vimk_speed",   "vimk_dstrem",  "vimk_ovrdst",
                                         "vimk_trpdst", "vimk_ovrfuel", "vimk_trpfuel", "vimk_insfe",
                                         "vimk_trpfe",  "vimk_avgfe"};
    // A sample's commands come in order from the engine speed on. A call that took
    // longer than its time-out on a loaded machine ends its sample early, so a group
    // may be cut short, but most must be whole.
    const std::vector<std::string> got = commands();
    std::vector<double> journal_rpm;
    for (const JournalLine& l : Journal()) journal_rpm.push_back(l.rpm);
    std::size_t position = 0, whole = 0, groups = 0;
    const char decimal = SystemSeparators().decimal;
    for (const std::string& command : got) {
        if (command.rfind("SETVAR;vimk_rpm;", 0) == 0) {
            position = 0;
            ++groups;
        }
        ASSERT_LT(position, 10u) << command;
        const std::string prefix = std::string("SETVAR;") + kNames[position] + ";";
        ASSERT_EQ(command.rfind(prefix, 0), 0u) << "out of order: " << command;
        const std::string value = command.substr(prefix.size());
        // One decimal after the regional separator (the program runs in this test's
        // locale), or the exponent form of a value past six integer digits.
        const bool exponent = value.find('E') != std::string::npos;
        ASSERT_TRUE(exponent || value.size() - value.find(decimal) == 2u) << command;
        if (position == 0) {
            // The engine speed is one the simulator answered with.
            std::string plain = value;
            std::replace(plain.begin(), plain.end(), decimal, '.');
            double rpm = -1;
            std::from_chars(plain.data(), plain.data() + plain.size(), rpm);
            EXPECT_TRUE(std::any_of(journal_rpm.begin(), journal_rpm.end(),
                                    [&](double r) { return std::abs(r - rpm) < 0.051; }))
                << command;
        }
        if (++position == 10) ++whole;
    }
    EXPECT_GE(whole * 10, groups * 9) << whole << " whole samples of " << groups;
    EXPECT_GE(whole, 5u);
}

// A session bus whose daemon hangs (stopped before the program starts, so even the
// program's first connection gets no answer) costs the main cycle nothing: the
// export waits for it on a thread of its own. The program polls on, and SIGTERM
// ends it within seconds with every total in the file.
TEST_F(ProgramRun, AHungSessionBusStopsNeitherThePollingNorTheEnd) {
    PrivateBus session;
    ASSERT_TRUE(session.Running());
    testsupport::FrozenProcess frozen(static_cast<pid_t>(session.DaemonPid()));
    ASSERT_TRUE(frozen.Stopped());

    Child vimk;
    vimk.process.setProcessEnvironment(folder.Environment(system_bus_address, session.Address()));
    vimk.process.setWorkingDirectory(folder.Root());
    ASSERT_TRUE(vimk.Start(program, {}));
    ASSERT_TRUE(WaitForJournal(25)) << "the program polls the simulator";
    const std::size_t polled = Journal().size();
    ASSERT_TRUE(WaitForJournal(polled + 10)) << "and goes on polling";
    ASSERT_TRUE(frozen.Stopped()) << "the bus stayed hung throughout";

    const auto asked = std::chrono::steady_clock::now();
    vimk.process.terminate();
    ASSERT_TRUE(vimk.process.waitForFinished(kWaitMs)) << "SIGTERM ends the program";
    EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(10));
    EXPECT_EQ(vimk.process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(vimk.process.exitCode(), 0);
    ExpectTotalsMatch(Ini(), Journal().size());
}

// A system bus whose daemon is stopped before the program starts (a hung boot): the
// program polls from its first tick and SIGTERM ends it with every total in the file;
// once the daemon runs again, with logind on it, the power handling joins in and a
// suspend saves.
TEST_F(ProgramRun, AStoppedSystemBusStopsNeitherThePollingNorTheEndAndPowerJoinsInLater) {
    struct Row {
        const char* legend;
        bool resume;  // the daemon runs again while the program polls
    };
    const Row rows[] = {
        {"SIGTERM while the system bus is still stopped", false},
        {"the system bus resumed: a suspend through logind saves", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.legend);
        ASSERT_TRUE(folder.WriteIni("[Main]\nCOM=" + link.toStdString() +
                    "\n[Total]\ninj=1000\ntrip=100\ntime=2\n[Trip]\ninj=500\ntrip=50\ntime=1\n"
                    "[Traffic]\ninj=10\ntrip=1\ntime=0.25\n[Tank]\ninj=200\ntrip=20\ntime=0.5\n"));
        PrivateBus bus;
        ASSERT_TRUE(bus.Running());
        system_bus_address = bus.Address();
        Child logind;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DBUS_SYSTEM_BUS_ADDRESS", bus.Address());
        logind.process.setProcessEnvironment(env);
        ASSERT_TRUE(logind.Start(FAKE_LOGIND_PATH, {}));
        ASSERT_TRUE(logind.WaitForLineStartingWith("ready", kWaitMs));
        testsupport::FrozenProcess frozen(static_cast<pid_t>(bus.DaemonPid()));
        ASSERT_TRUE(frozen.Stopped());

        const std::size_t before = Journal().size();
        Child vimk;
        StartProgram(vimk);
        ASSERT_TRUE(WaitForJournal(before + 25)) << "the program polls the simulator";
        ASSERT_TRUE(frozen.Stopped()) << "the bus stayed stopped throughout";

        if (row.resume) {
            frozen.Resume();
            ASSERT_TRUE(logind.WaitForCount("inhibit sleep Orlimax delay", 1, kWaitMs)) << "the power handling joins in";
            logind.Send("sleep");
            ASSERT_TRUE(logind.WaitForCount("released", 1, kWaitMs)) << "the suspend steps ran";
            ExpectTotalsMatch(Ini(), Journal().size(), before);
        }
        vimk.process.terminate();
        ASSERT_TRUE(vimk.process.waitForFinished(kWaitMs)) << "SIGTERM ends the program";
        EXPECT_EQ(vimk.process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(vimk.process.exitCode(), 0);
        ExpectTotalsMatch(Ini(), Journal().size(), before);
        frozen.Resume();
    }
}

TEST_F(ProgramRun, SuspendThroughLogindSavesAndStopsPollingResumeBringsTheLinkBack) {
    PrivateBus bus;
    ASSERT_TRUE(bus.Running());
    system_bus_address = bus.Address();
    Child logind;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DBUS_SYSTEM_BUS_ADDRESS", bus.Address());
    logind.process.setProcessEnvironment(env);
    ASSERT_TRUE(logind.Start(FAKE_LOGIND_PATH, {}));
    ASSERT_TRUE(logind.WaitForLineStartingWith("ready", kWaitMs));

    Child vimk;
    StartProgram(vimk);
    ASSERT_TRUE(logind.WaitForCount("inhibit sleep Orlimax delay", 1, kWaitMs)) << "a delay lock taken at start";
    ASSERT_TRUE(WaitForJournal(15));

    logind.Send("sleep");
    ASSERT_TRUE(logind.WaitForCount("released", 1, kWaitMs)) << "the lock is let go after the suspend steps";
    const std::size_t at_suspend = Journal().size();
    ExpectTotalsMatch(Ini(), at_suspend);
    const double saved_total_trip = Real(Ini(), "Total", "trip");

    // Polling has stopped: nothing more is asked of the ECU while suspended.
    PumpEventsUntil([] { return false; }, 1000);
    EXPECT_LE(Journal().size(), at_suspend + 1);
    const std::size_t suspended = Journal().size();

    logind.Send("wake");
    ASSERT_TRUE(logind.WaitForCount("inhibit sleep Orlimax delay", 2, kWaitMs)) << "a new lock after resume";
    ASSERT_TRUE(WaitForJournal(suspended + 10)) << "the link comes back";

    vimk.process.terminate();
    ExpectEnded0(vimk);
    EXPECT_GT(Real(Ini(), "Total", "trip"), saved_total_trip) << "the totals went on after the resume";
    EXPECT_TRUE(logind.WaitForCount("released", 2, kWaitMs)) << "the program's end lets its lock go";
}

}  // namespace

namespace {

// On a real X server the window carries the title and the X11 class by which the
// car PC's window manager and scripts know it. Xvfb stands in for the screen.
// True when an X client gets an answer from the server on `display`.
bool DisplayAnswers(const QString& display) {
    QProcess xprop;
    xprop.start("xprop", {"-root", "-display", display, "_NET_SUPPORTED"});
    return xprop.waitForFinished(kWaitMs) && xprop.exitStatus() == QProcess::NormalExit &&
           xprop.exitCode() == 0;
}

TEST_F(ProgramRun, OnAnXServerTheWindowIsOrlimaxOfClassTVIMK_MainForm) {
    if (QStandardPaths::findExecutable("Xvfb").isEmpty() || QStandardPaths::findExecutable("xprop").isEmpty())
        FAIL() << "Xvfb or xprop is not installed (bash scripts/setup.sh tests)";
    // The X servers of other programs on this machine share the display numbers and
    // /tmp/.X11-unix with ours. A server of ours that does not answer, or stops
    // answering, is started anew (a few times) instead of being taken for a fault
    // of the program; a program that cannot reach a server that answers is one.
    QString properties, display;
    bool found = false;
    for (int attempt = 1; attempt <= 3 && !found; ++attempt) {
        Child xvfb;
        // -noreset: a server that resets when its last client leaves (our check)
        // refuses the connections that come in while it does.
        ASSERT_TRUE(xvfb.Start(
            "Xvfb", {"-displayfd", "1", "-nolisten", "tcp", "-noreset", "-screen", "0", "1024x768x24"}));
        QString number;
        ASSERT_TRUE(xvfb.WaitForLineStartingWith("", kWaitMs, &number));
        display = ":" + number.trimmed();
        if (!PumpEventsUntil([&] { return DisplayAnswers(display); }, kWaitMs)) continue;

        Child vimk;
        QProcessEnvironment env = Environment();
        env.remove("QT_QPA_PLATFORM");
        env.insert("DISPLAY", display);
        vimk.process.setProcessEnvironment(env);
        ASSERT_TRUE(vimk.Start(program, {}));
        found = PumpEventsUntil(
            [&] {
                if (vimk.process.state() == QProcess::NotRunning) return true;
                QProcess xprop;
                xprop.start("xprop", {"-display", display, "-name", "Orlimax", "WM_CLASS"});
                xprop.waitForFinished(kWaitMs);
                properties = QString::fromUtf8(xprop.readAllStandardOutput());
                return xprop.exitCode() == 0 && properties.contains("WM_CLASS(STRING) =");
            },
            kWaitMs);
        if (vimk.process.state() == QProcess::NotRunning) {
            found = false;
            if (DisplayAnswers(display)) {
                FAIL() << "the program ended with " << vimk.process.exitCode() << " on a server that answers";
            }
            std::cerr << "the X server on " << display.toStdString() << " stopped answering; attempt "
                      << attempt << "\n";
            continue;
        }
        ASSERT_TRUE(found) << properties.toStdString();
        EXPECT_TRUE(properties.contains("\"TVIMK_MainForm\"")) << properties.toStdString();
        vimk.process.terminate();
        ExpectEnded0(vimk);
    }
    EXPECT_TRUE(found) << "no X server of our own would answer for long enough";
}

// An X server of our own on a free display, answering; false (the server stopped)
// when it would not answer.
bool StartXServer(Child& xvfb, QString& display) {
    // -noreset: a server that resets when its last client leaves (our check)
    // refuses the connections that come in while it does.
    if (!xvfb.Start("Xvfb", {"-displayfd", "1", "-nolisten", "tcp", "-noreset", "-screen", "0", "1024x768x24"}))
        return false;
    QString number;
    if (!xvfb.WaitForLineStartingWith("", kWaitMs, &number)) return false;
    display = ":" + number.trimmed();
    if (PumpEventsUntil([&] { return DisplayAnswers(display); }, kWaitMs)) return true;
    xvfb.Stop();
    return false;
}

// On a real X server Qt's own accessibility bridge uses the session bus from the
// main thread. A session bus whose daemon is stopped before the start costs the
// program at most a bounded check: it polls, and SIGTERM ends it with every total in
// the file. (On the offscreen platform there is no bridge to hold it up.)
TEST_F(ProgramRun, OnAnXServerAStoppedSessionBusStopsNeitherThePollingNorTheEnd) {
    if (QStandardPaths::findExecutable("Xvfb").isEmpty() || QStandardPaths::findExecutable("xprop").isEmpty())
        FAIL() << "Xvfb or xprop is not installed (bash scripts/setup.sh tests)";
    Child xvfb;
    QString display;
    bool started = false;
    for (int attempt = 1; attempt <= 3 && !started; ++attempt) started = StartXServer(xvfb, display);
    ASSERT_TRUE(started) << "no X server of our own would answer";
    PrivateBus session;
    ASSERT_TRUE(session.Running());
    testsupport::FrozenProcess frozen(static_cast<pid_t>(session.DaemonPid()));
    ASSERT_TRUE(frozen.Stopped());

    Child vimk;
    QProcessEnvironment env = folder.Environment(system_bus_address, session.Address());
    env.remove("QT_QPA_PLATFORM");
    env.insert("DISPLAY", display);
    vimk.process.setProcessEnvironment(env);
    ASSERT_TRUE(vimk.Start(program, {}));
    ASSERT_TRUE(WaitForJournal(25)) << "the program polls the simulator";
    ASSERT_TRUE(frozen.Stopped()) << "the bus stayed stopped throughout";
    vimk.process.terminate();
    ASSERT_TRUE(vimk.process.waitForFinished(kWaitMs)) << "SIGTERM ends the program";
    EXPECT_EQ(vimk.process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(vimk.process.exitCode(), 0);
    ExpectTotalsMatch(Ini(), Journal().size());
}

// The display server going first, or together with the program, as a shutdown of
// the car PC ends a session: the toolkit then ends the process itself, and the
// drive's totals must be in the file all the same.
struct DisplayEnding {
    const char* legend;
    int x_signal;        // sent to the X server
    bool program_too;    // SIGTERM to the program at the same moment
};

void PrintTo(const DisplayEnding& ending, std::ostream* out) { *out << ending.legend; }

class ProgramOnXServer : public ProgramRun, public ::testing::WithParamInterface<DisplayEnding> {};

TEST_P(ProgramOnXServer, TheDisplayServerEndingFirstOrTogetherKeepsEveryTotal) {
    if (QStandardPaths::findExecutable("Xvfb").isEmpty() || QStandardPaths::findExecutable("xprop").isEmpty())
        FAIL() << "Xvfb or xprop is not installed (bash scripts/setup.sh tests)";
    const DisplayEnding& ending = GetParam();
    Child xvfb;
    QString display;
    bool started = false;
    for (int attempt = 1; attempt <= 3 && !started; ++attempt) started = StartXServer(xvfb, display);
    ASSERT_TRUE(started) << "no X server of our own would answer";

    Child vimk;
    QProcessEnvironment env = Environment();
    env.remove("QT_QPA_PLATFORM");
    env.insert("DISPLAY", display);
    vimk.process.setProcessEnvironment(env);
    ASSERT_TRUE(vimk.Start(program, {}));
    ASSERT_TRUE(WaitForJournal(25)) << "the program polls the simulator";
    ASSERT_EQ(vimk.process.state(), QProcess::Running);

    ASSERT_EQ(::kill(static_cast<pid_t>(xvfb.process.processId()), ending.x_signal), 0);
    if (ending.program_too) ::kill(static_cast<pid_t>(vimk.process.processId()), SIGTERM);
    ASSERT_TRUE(vimk.process.waitForFinished(kWaitMs)) << "the program ends by itself";
    // Its own end (0) or the toolkit's on the lost display (1); never a crash.
    EXPECT_EQ(vimk.process.exitStatus(), QProcess::NormalExit);
    EXPECT_TRUE(vimk.process.exitCode() == 0 || vimk.process.exitCode() == 1) << vimk.process.exitCode();
    if (!ending.program_too) {
        EXPECT_EQ(vimk.process.exitCode(), 1) << "the toolkit ended it on the lost display";
    }
    ExpectTotalsMatch(Ini(), Journal().size());
    EXPECT_EQ(Ini().Read("Main", "COM").value_or("?"), link.toStdString()) << "the settings saved too";
}

const DisplayEnding kDisplayEndings[] = {
    {"XServerKilledAlone", SIGKILL, false},
    {"XServerEndedAloneBySigterm", SIGTERM, false},
    {"SigtermToTheXServerAndTheProgramAtOnce", SIGTERM, true},
};

std::string EndingName(const ::testing::TestParamInfo<DisplayEnding>& info) { return info.param.legend; }

INSTANTIATE_TEST_SUITE_P(Endings, ProgramOnXServer, ::testing::ValuesIn(kDisplayEndings), EndingName);

}  // namespace
