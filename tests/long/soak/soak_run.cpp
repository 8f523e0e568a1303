/*
 * Runs the program for a set time on a private X display, message bus and simulated line, and
 * records what is seen without judging it. Set-up goes in order of need: display, program folder
 * with its ini file, bus, fake front-end, simulator, program, main window; the first step that
 * fails fills setup_error and returns early. One loop then wakes at the nearest due time to send a
 * fault, switch the front-end or take a sample. At the end the program is told to stop, then the
 * helpers are stopped, and after that the files they wrote are read.
 */
#include "tests/long/soak/soak_run.h"

#include "tests/long/soak/x_windows.h"
#include "tests/frontend/fake_frontend_process.h"
#include "tests/platform/qt_test_support.h"
#include "tests/support/private_bus.h"

#include <QDir>
#include <QFile>
#include <QProcessEnvironment>

#include <algorithm>
#include <exception>
#include <cstdio>
#include <memory>

namespace soak {
namespace {

using Clock = std::chrono::steady_clock;
using testsupport::Child;

constexpr int kWaitMs = 30000;  // generous: the machine may be loaded
// Caps the distinct descriptions kept; box_looks goes on counting after the cap is reached.
constexpr int kBoxesKept = 5;

// Seventeen significant digits carry a double through text and back unchanged, so the program
// starts from exactly the values in kStartTotals.
std::string IniText(const QString& link) {
    std::string text = "[Main]\nCOM=" + link.toStdString() + "\n";
    char line[128];
    for (const StartTotals& s : kStartTotals) {
        std::snprintf(line, sizeof line, "[%s]\ninj=%.17g\ntrip=%.17g\ntime=%.17g\n", s.section, s.initial.inj,
                      s.initial.trip, s.initial.time);
        text += line;
    }
    return text;
}

// Counts newline bytes, so an unfinished last line is left out, and a file that cannot be opened
// counts as 0.
std::size_t LineCount(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return 0;
    return static_cast<std::size_t>(f.readAll().count('\n'));
}

void Keep(const QString& dir, const QStringList& files) {
    QDir().mkpath(dir);
    for (const QString& file : files) {
        const QString target = dir + "/" + QFileInfo(file).fileName();
        // QFile::copy refuses to overwrite, so the copy of an earlier run has to go first.
        QFile::remove(target);
        QFile::copy(file, target);
    }
}

}  // namespace

Observations RunSoak(const SoakOptions& options) {
    Observations o;
    o.schedule = MakeSchedule(options.run, options.fault_every, options.mode_every);

    // A screen of its own: a message box of the program would be a real window there.
    Child xvfb;
    QString display;
    // With -displayfd 1 Xvfb picks a free display and writes its number to stdout once it is
    // ready, so the empty prefix takes the first line, whatever the number. Without -noreset the
    // server would reset each time its last client left.
    if (!xvfb.Start(QStringLiteral("Xvfb"), {"-displayfd", "1", "-nolisten", "tcp", "-noreset", "-screen", "0", "1024x600x24"}) ||
        !xvfb.WaitForLineStartingWith("", kWaitMs, &display)) {
        o.setup_error = QStringLiteral("Xvfb did not start");
        return o;
    }
    display = ":" + display.trimmed();

    testsupport::ProgramFolder folder(QStringLiteral(VIMK_PATH));
    const QString link = folder.RootPath("ttyECU"), journal = folder.RootPath("journal.txt"),
                  events = folder.RootPath("events.txt"), record = folder.RootPath("frontend.txt");
    if (!folder.Valid() || !folder.WriteIni(IniText(link))) {
        o.setup_error = QStringLiteral("the program's folder could not be made");
        return o;
    }

    PrivateBus session;
    if (!session.Running()) {
        o.setup_error = QStringLiteral("dbus-daemon did not start");
        return o;
    }
    std::size_t next_mode = 0;
    // front() needs a run above zero: MakeSchedule then puts a mode at 0.
    FrontEndMode mode = o.schedule.modes.front().mode;
    std::unique_ptr<FakeFrontEndProcess> frontend;
    // Uses up one step of the schedule without a range check, so the caller makes sure one is
    // left. The first call, during set-up, takes the step at 0 and leaves modes[1] as the loop's
    // first switch.
    const auto switch_frontend = [&] {
        frontend.reset();  // the old one is killed; the bus name goes with it
        mode = o.schedule.modes[next_mode++].mode;
        frontend = std::make_unique<FakeFrontEndProcess>(session.Address(), record, FakeFrontEndOptions(mode));
        return frontend->Ready();
    };
    if (!switch_frontend()) {
        o.setup_error = QStringLiteral("the fake front-end did not come up");
        return o;
    }

    Child sim;
    if (!sim.Start(QStringLiteral(ECU_SIM_PATH), {"--link", link, "--journal", journal, "--events", events,
                                                   "--profile", "town"}) ||
        !sim.WaitForLineStartingWith("/dev/", kWaitMs)) {
        o.setup_error = QStringLiteral("the simulator did not start");
        return o;
    }

    Child vimk;
    QProcessEnvironment env = folder.Environment(QString(), session.Address());
    // A value such as offscreen would leave the program without X windows for XScreen to find.
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.insert(QStringLiteral("DISPLAY"), display);
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));  // the decimal point of the file above
    vimk.process.setProcessEnvironment(env);
    vimk.process.setWorkingDirectory(folder.Root());
    // The schedule counts from here, so the wait for the window is part of the run; steps that
    // fall due meanwhile are caught up as soon as the loop starts.
    const Clock::time_point t0 = Clock::now();
    if (!vimk.Start(folder.Program(), {})) {
        o.setup_error = QStringLiteral("the program did not start");
        return o;
    }
    const qint64 pid = vimk.process.processId();
    XScreen screen(display);
    const std::optional<QString> main_window = screen.WaitForMainWindow(pid, kWaitMs);
    if (!main_window) {
        o.setup_error = QStringLiteral("the program's window did not appear");
        return o;
    }
    screen.ShowReadoutsPage(*main_window);

    const auto since_start = [&] { return std::chrono::duration<double>(Clock::now() - t0).count(); };
    const auto running = [&] { return vimk.process.state() == QProcess::Running; };
    // Files the sample under the mode in force since the previous one, so it has to run before a
    // switch changes the mode. The windows are looked at even when /proc gave nothing.
    const auto sample = [&] {
        if (auto s = SampleProcess(static_cast<pid_t>(pid))) {
            s->at_s = since_start();
            o.samples.push_back({*s, mode});
        }
        const XScreen::Look look = screen.LookAt(pid, *main_window);
        ++o.looks;
        if (!look.main_viewable) ++o.main_missing;
        if (!look.others.isEmpty()) {
            ++o.box_looks;
            for (const QString& box : look.others)
                if (o.boxes.size() < kBoxesKept && !o.boxes.contains(box)) o.boxes << box;
        }
    };

    // The timeline: faults, front-end switches and samples, each at its time.
    std::size_t next_fault = 0;
    milliseconds next_sample = options.sample_every;
    // A short run takes its baseline halfway: 30 s for a run of 60 s, but 60 s for the default 600
    // s.
    const milliseconds baseline = std::min(options.first_minute, options.run / 2);
    bool baseline_taken = false;
    for (;;) {
        // Finds the nearest step not yet done; with the default times the first wake is at 5 s. A
        // pass handles at most one step of each kind, and one still overdue gives a time already
        // past, so the next pass takes it without waiting.
        milliseconds next = std::min(options.run, next_sample);
        if (next_fault < o.schedule.faults.size()) next = std::min(next, o.schedule.faults[next_fault].at);
        if (next_mode < o.schedule.modes.size()) next = std::min(next, o.schedule.modes[next_mode].at);
        if (!baseline_taken) next = std::min(next, baseline);
        // Counting from t0 rather than from now keeps late wake-ups from adding up.
        const Clock::time_point due = t0 + next;
        testsupport::PumpEventsUntil([&] { return Clock::now() >= due || !running(); },
                                     static_cast<int>(options.run.count()) + kWaitMs);
        if (!running()) break;
        if (next_fault < o.schedule.faults.size() && o.schedule.faults[next_fault].at <= next) {
            sim.Send(QByteArray::fromStdString(o.schedule.faults[next_fault++].command));
        }
        if (next_mode < o.schedule.modes.size() && o.schedule.modes[next_mode].at <= next) {
            sample();  // closes the time of the old mode
            switch_frontend();
        }
        if (!baseline_taken && next >= baseline) {
            baseline_taken = true;
            sample();
            o.baseline_s = o.samples.empty() ? 0 : o.samples.back().proc.at_s;
        }
        // A sample due together with a switch or the baseline is taken as well, so two can lie
        // almost at the same moment.
        if (next_sample <= next) {
            sample();
            next_sample += options.sample_every;
        }
        if (next >= options.run) break;
    }
    o.run_s = since_start();
    // Must be read before SIGTERM, while an ended process still means that the program stopped by
    // itself.
    o.ran_to_the_end = running();
    if (o.ran_to_the_end) sample();

    // SIGTERM, as a shutdown of the car PC sends; the program saves and ends with 0.
    vimk.process.terminate();
    o.exited = vimk.process.waitForFinished(kWaitMs);
    // A process killed by an unhandled SIGTERM reports CrashExit, so this also tells that the
    // program caught the signal.
    o.normal_exit = o.exited && vimk.process.exitStatus() == QProcess::NormalExit;
    o.exit_code = o.exited ? vimk.process.exitCode() : -1;
    for (const QString& line : QString::fromLocal8Bit(vimk.process.readAllStandardError()).split('\n'))
        if (line.startsWith(QStringLiteral("Orlimax: "))) o.error_lines << line;
    if (!o.exited) vimk.Stop();

    frontend.reset();
    // Stopped before its output is read, so that nothing more is added to it.
    sim.Stop();
    o.sim_complaints = QString::fromLocal8Bit(sim.process.readAllStandardError()).split('\n', Qt::SkipEmptyParts);
    o.journal = testsupport::ReadJournal(journal);
    o.events = ReadLinkEvents(events);
    // An unreadable ini file is a finding of the run, so it is noted and the other observations
    // are still returned.
    try {
        o.ini = folder.Ini();
    } catch (const std::exception& error) {
        o.ini_error = QString::fromLocal8Bit(error.what());
    }
    o.frontend_commands = LineCount(record);
    if (!options.keep_dir.isEmpty()) {
        Keep(options.keep_dir, {journal, events, record, folder.IniPath(), folder.ProgramDir() + "/buffer.log"});
    }
    return o;
}

}  // namespace soak
