// The window's life: what its constructor sets up, the two buttons, the power
// entry (suspend query and resume), and what its destructor leaves in vimk.ini.

#include "tests/app/window_fixture.h"
#include "tests/ecu/pty_ecu_responder.h"

#include "app/settings_file.h"
#include "tests/app/temp_dir.h"
#include "tests/platform/qt_test_support.h"
#include "ui/qt/paint_box.h"
#include "ui/round_gauge.h"

#include <QLineEdit>
#include <QTimer>

#include <filesystem>

namespace {

using WindowLifecycleTest = WindowTest;

TEST_F(WindowLifecycleTest, ConstructionLoadsTheFileAndSetsUpTheWindowWithoutTouchingTheLink) {
    WriteIni(
        "[Main]\nCOM=/dev/ttyUSB7\ninj_vol=170\nspeed=0x10\ncyl=6\n"
        "[Total]\ninj=5000\ntrip=120.5\ntime=2.5\n[Trip]\ntrip=10\n[Traffic]\ntime=0.5\n[Tank]\ntrip=300\n");
    form = std::make_unique<TVIMK_MainForm>();
    TVIMK_MainForm& w = *form;
    EXPECT_EQ(w.windowTitle(), "Orlimax");
    EXPECT_TRUE(w.isMinimized()) << "an in-car program starts minimised";
    EXPECT_TRUE(w.Timer1->isActive());
    EXPECT_EQ(w.Timer1->interval(), 250);
    w.Timer1->stop();

    EXPECT_EQ(w.settings.COM, "/dev/ttyUSB7");
    EXPECT_EQ(w.link.snapshot.Total.trip, 120.5);
    EXPECT_EQ(w.link.snapshot.Total.inj, 5000);
    EXPECT_EQ(w.link.snapshot.Trip.trip, 10);
    EXPECT_EQ(w.link.snapshot.Traffic.time, 0.5);
    EXPECT_EQ(w.link.snapshot.Tank.trip, 300);
    EXPECT_EQ(&w.total_stats.acc, &w.link.snapshot.Total) << "statistics bound to the window's copy";
    EXPECT_EQ(&w.tank_stats.acc, &w.link.snapshot.Tank);
    EXPECT_EQ(w.link.read_thread, nullptr);
    EXPECT_EQ(w.link.port, 0) << "the first tick opens the port, not the constructor";

    // The editors show the settings; their change handler came after the texts.
    EXPECT_EQ(w.Edit1->text(), "170");
    EXPECT_EQ(w.Edit2->text(), "16");
    EXPECT_EQ(w.Edit3->text(), "6");
    w.Edit3->setText("abc");
    EXPECT_EQ(w.settings.cyl, 4) << "an unparsable editor text gives the default at once";
    w.Edit3->setText("8");
    EXPECT_EQ(w.settings.cyl, 8);

    // The gauges are sized from the gauges page at the design size.
    ASSERT_NE(w.pbGauges, nullptr);
    EXPECT_EQ(w.pbGauges->size(), QSize(786, 300));
    ASSERT_NE(w.speedGauge, nullptr);
    ASSERT_NE(w.rpmGauge, nullptr);
    EXPECT_EQ(w.speedGauge->cx, 196);
    EXPECT_EQ(w.rpmGauge->cx, 588);
    EXPECT_EQ(w.rpmGauge->cy, 150);
    EXPECT_EQ(w.rpmGauge->radius, 145);

    form.reset();
    const IniFile ini = Ini();
    EXPECT_EQ(ini.Read("Main", "cyl").value_or("?"), "8") << "the editors are read back at exit";
    EXPECT_EQ(ini.Read("Main", "speed").value_or("?"), "16") << "hexadecimal written back in decimal";
    EXPECT_EQ(ini.Read("Main", "inj_vol").value_or("?"), "170");
    EXPECT_EQ(ini.Read("Total", "trip").value_or("?"), "120.5");
}

// The buttons clear in the reader thread's snapshot and in the window's own copy, so
// a press is never lost: not without a thread, not when the thread ends before its
// next good poll.
TEST_F(WindowLifecycleTest, EveryButtonPressTakesEffectAndStays) {
    PtyEcuResponder ecu;
    ecu.SetAnswerReads(false);
    WriteIni("[Main]\nCOM=" + ecu.device() +
             "\n[Total]\ntrip=100\n[Trip]\ntrip=10\ninj=10\ntime=1\n[Traffic]\ntrip=3\n[Tank]\ntrip=50\ninj=50\ntime=2\n");
    TVIMK_MainForm& w = MakeForm();

    // Without a thread (the port not opened yet).
    w.Button1Click();
    EXPECT_EQ(w.link.snapshot.Trip.trip, 0);
    EXPECT_EQ(w.link.snapshot.Trip.inj, 0);
    EXPECT_EQ(w.link.snapshot.Trip.time, 0);
    EXPECT_EQ(w.link.snapshot.Tank.trip, 50) << "Button1 clears Trip only";
    EXPECT_EQ(w.link.snapshot.Total.trip, 100);
    EXPECT_EQ(w.link.snapshot.Traffic.trip, 3);

    // With a thread that ends (init answered, first poll fails) before any good poll.
    w.Timer1Timer();
    TReadThread* thread = w.link.read_thread;
    ASSERT_NE(thread, nullptr);
    EXPECT_EQ(thread->snapshot.Tank.trip, 50);
    w.Button2Click();
    EXPECT_EQ(w.link.snapshot.Tank.trip, 0);
    ASSERT_TRUE(PumpUntil([&] { return w.link.read_thread == nullptr; }));
    w.Timer1Timer();
    ASSERT_NE(w.link.read_thread, nullptr);
    EXPECT_EQ(w.link.read_thread->snapshot.Tank.trip, 0) << "the next thread starts from the cleared copy";
    EXPECT_EQ(w.link.read_thread->snapshot.Trip.trip, 0);
    EXPECT_EQ(w.link.read_thread->snapshot.Total.trip, 100);
}

TEST_F(WindowLifecycleTest, ButtonsClearTheRunningThreadsSnapshotUnderTheLock) {
    WriteIni("[Main]\ndemo=1\n[Trip]\ntrip=10\n[Tank]\ntrip=50\n");
    TVIMK_MainForm& w = MakeForm();
    w.Timer1Timer();
    ASSERT_TRUE(PumpUntil([&] { return w.link.fresh_data; }));
    ASSERT_GE(w.link.snapshot.Trip.trip, 10);
    w.Button1Click();
    w.Button2Click();
    EXPECT_EQ(w.link.snapshot.Trip.trip, 0);
    // The thread integrates on from zero: its next hand-over is far below the old totals.
    w.link.fresh_data = false;
    ASSERT_TRUE(PumpUntil([&] { return w.link.fresh_data; }));
    EXPECT_LT(w.link.snapshot.Trip.trip, 1);
    EXPECT_LT(w.link.snapshot.Tank.trip, 1);
}

TEST_F(WindowLifecycleTest, SuspendQueryStopsAndSavesResumeRestartsCurrent) {
    WriteIni("[Main]\ndemo=1\n[Total]\ntrip=100\n");
    TVIMK_MainForm& w = MakeForm();
    w.Timer1->start();  // enabled as in the program; the ticks below are the test's own
    Ticks(3);
    ASSERT_TRUE(PumpUntil([&] { return w.link.fresh_data && w.link.snapshot.Current.time > 0; }));
    const std::int32_t counter = TVIMK_MainForm::save_counter;

    EXPECT_EQ(w.Dispatch(WM_POWERBROADCAST, PBT_APMQUERYSUSPEND), 1) << "the suspend is granted";
    EXPECT_FALSE(w.Timer1->isActive());
    EXPECT_EQ(w.link.read_thread, nullptr) << "the link is stopped";
    EXPECT_EQ(w.link.port, 0);
    const IniFile saved = Ini();
    EXPECT_EQ(saved.Read("Total", "trip").value_or("?"), RealText(w.link.snapshot.Total.trip, w.separators.decimal));
    const TripAccumulator total = w.link.snapshot.Total;
    ASSERT_GT(w.link.snapshot.Current.time, 0);

    // Notifications other than resume change nothing while suspended.
    for (std::uintptr_t other : {std::uintptr_t{4}, std::uintptr_t{10}, std::uintptr_t{18}})
        EXPECT_EQ(w.Dispatch(WM_POWERBROADCAST, other), 1);
    EXPECT_FALSE(w.Timer1->isActive());
    EXPECT_EQ(w.Dispatch(0x0010, 0), 0) << "other messages are not the window's";

    EXPECT_EQ(w.Dispatch(WM_POWERBROADCAST, PBT_APMRESUMESUSPEND), 1);
    EXPECT_TRUE(w.Timer1->isActive());
    w.Timer1->stop();
    EXPECT_EQ(w.link.snapshot.Current.time, 0);
    EXPECT_EQ(w.link.snapshot.Current.trip, 0);
    EXPECT_EQ(w.link.snapshot.Total.trip, total.trip) << "the other accumulators go on";
    EXPECT_EQ(TVIMK_MainForm::save_counter, counter) << "the save counter goes on from where it was";

    w.Timer1Timer();
    ASSERT_NE(w.link.read_thread, nullptr) << "the link comes back on the next tick";
    EXPECT_EQ(w.link.read_thread->snapshot.Current.time, 0);
    ASSERT_TRUE(PumpUntil([&] { return w.link.fresh_data && w.link.snapshot.Current.time > 0; }));
    w.Timer1Timer();
    EXPECT_EQ(Status(), "Данные получены");
    EXPECT_LT(w.link.snapshot.Current.time, w.link.snapshot.Total.time - total.time + 1e-9)
        << "Current counts from the resume on";
}

TEST_F(WindowLifecycleTest, ASuspendWithoutALinkOnlyStopsTheTimerAndSaves) {
    WriteIni("[Main]\nCOM=/dev/vimk-no-such-port\n[Tank]\ntrip=7\n");
    TVIMK_MainForm& w = MakeForm();
    w.Timer1->start();
    Ticks(2);
    RemoveIni();
    EXPECT_EQ(w.Dispatch(WM_POWERBROADCAST, PBT_APMQUERYSUSPEND), 1);
    EXPECT_FALSE(w.Timer1->isActive());
    EXPECT_EQ(Ini().Read("Tank", "trip").value_or("?"), "7");
}

TEST_F(WindowLifecycleTest, ErrorsOfTheFinalSaveAreShownAndTheWindowStillGoes) {
    WriteIni("[Main]\ndemo=1\n");
    TVIMK_MainForm& w = MakeForm();
    w.Timer1Timer();
    ASSERT_TRUE(PumpUntil([&] { return w.link.fresh_data; }));
    lib::SetProgramDirectoryForTests(dir.filePath("gone").toStdString());
    form.reset();
    EXPECT_EQ(shown.size(), 2u) << "the accumulators and the settings, each shown";
    EXPECT_TRUE(platform::WaitForAllThreadsGone(std::chrono::seconds(20)));
}

TEST_F(WindowLifecycleTest, ErrorsEscapingEventHandlersAreShownWithTheirMessage) {
    struct Row {
        const char* legend;
        std::function<void()> handler;
        QString shown;
    };
    const Row rows[] = {
        {"an exception: its message", [] { throw SettingsFileError("disk full"); }, QStringLiteral("disk full")},
        {"any other thrown object: an empty message", [] { throw 42; }, QString()},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.legend);
        shown.clear();
        QTimer::singleShot(0, row.handler);
        ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return !shown.empty(); }, 20000));
        EXPECT_EQ(shown.front(), row.shown);
    }
    EXPECT_EQ(QCoreApplication::applicationName(), "TVIMK_MainForm") << "the window's X11 class";
}

TEST_F(WindowLifecycleTest, AFileThatCannotBeReadIsShownOnceAndNeverSavedOver) {
    const std::string totals = "[Total]\r\ntrip=123456.7\r\n";
    struct Row {
        const char* legend;
        std::function<void(const std::string& path)> make;
    };
    const Row rows[] = {
        {"a directory in its place", [](const std::string& path) { std::filesystem::create_directory(path); }},
        {"UTF-16 text", [&](const std::string& path) {
             std::string utf16 = "\xff\xfe";
             for (char c : totals) utf16 += std::string{c, '\0'};
             WriteBytes(path, utf16);
         }},
        {"a NUL byte among our lines", [&](const std::string& path) { WriteBytes(path, totals + std::string(1, '\0')); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.legend);
        std::filesystem::remove_all(IniPath());
        row.make(IniPath());
        const std::string before = std::filesystem::is_directory(IniPath()) ? "" : ReadIni();
        shown.clear();
        TVIMK_MainForm& w = MakeForm();
        ASSERT_EQ(shown.size(), 1u) << "the error is shown once, and the window is built";
        EXPECT_EQ(w.settings.COM, "COM1") << "the defaults";
        EXPECT_EQ(w.link.snapshot.Total.trip, 0);

        // It keeps polling and showing (demo stands in for a port), and its periodic
        // saves are refused without a box at every one of them.
        w.link.demo = true;
        Ticks(1);
        ASSERT_TRUE(PumpUntil([&] { return w.link.fresh_data; }));
        Ticks(250);
        EXPECT_NE(Status(), QStringLiteral("Status..."));
        EXPECT_EQ(shown.size(), 1u) << "the refused periodic saves show nothing new";

        form.reset();
        EXPECT_EQ(std::filesystem::is_directory(IniPath()) ? "" : ReadIni(), before)
            << "the file is never written over";
        EXPECT_GE(shown.size(), 2u) << "the refused final save is told";
    }
}

}  // namespace
