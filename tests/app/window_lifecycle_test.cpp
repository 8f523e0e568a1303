// The Qt window around the form's logic: what its constructor sets up in the
// widgets, the buttons, editors, paint box and power entry forwarded to the logic,
// and the error displays. The logic's own steps are tested without Qt, on a
// recording window (form_lifecycle_test.cpp).

#include "tests/app/window_fixture.h"

#include "app/settings_file.h"
#include "tests/platform/qt_test_support.h"
#include "shell/qt/paint_box.h"
#include "ui/round_gauge.h"

#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>

#include <filesystem>

namespace {

using WindowLifecycleTest = WindowTest;

TEST_F(WindowLifecycleTest, ConstructionSetsUpTheWidgetsAndTheEditorsReachTheLogic) {
    // The speed is given in hex so that its path can be followed: 0x10 is read as 16, Edit2 shows
    // "16", and the save at exit writes decimal "16".
    WriteIni("[Main]\nCOM=/dev/ttyUSB7\ninj_vol=170\nspeed=0x10\ncyl=6\n[Total]\ntrip=120.5\n");
    // Built directly, not through MakeForm, which stops Timer1 and would hide whether the
    // constructor started it.
    form = std::make_unique<TVIMK_MainForm>();
    TVIMK_MainForm& w = *form;
    EXPECT_EQ(w.windowTitle(), "Orlimax");
    EXPECT_TRUE(w.isMinimized()) << "an in-car program starts minimised";
    EXPECT_TRUE(w.Timer1->isActive());
    EXPECT_EQ(w.Timer1->interval(), 250);
    w.Timer1->stop();
    EXPECT_EQ(w.logic().settings.COM, "/dev/ttyUSB7");
    EXPECT_EQ(w.logic().link.port, 0) << "the first tick opens the port, not the constructor";
    ASSERT_NE(w.sg1->item(0, 1), nullptr);
    EXPECT_EQ(w.sg1->item(0, 1)->text(), "Всего") << "the table is set up";
    EXPECT_EQ(w.sg1->rowCount(), 8);

    // The editors show the settings; their changes reach the logic.
    EXPECT_EQ(w.Edit1->text(), "170");
    EXPECT_EQ(w.Edit2->text(), "16");
    EXPECT_EQ(w.Edit3->text(), "6");
    // No events are pumped between setText and the check, so the setting has to change within the
    // call itself: cyl goes from 6 to the default 4, then to 8.
    w.Edit3->setText("abc");
    EXPECT_EQ(w.logic().settings.cyl, 4) << "an unparsable editor text gives the default at once";
    w.Edit3->setText("8");
    EXPECT_EQ(w.logic().settings.cyl, 8);

    // The gauges are sized from the gauges page at the design size.
    ASSERT_NE(w.pbGauges, nullptr);
    EXPECT_EQ(w.pbGauges->size(), QSize(786, 300));
    const TRoundGauge* speed = w.logic().speedGauge;
    const TRoundGauge* rpm = w.logic().rpmGauge;
    ASSERT_NE(speed, nullptr);
    ASSERT_NE(rpm, nullptr);
    // In the 786 by 300 box the circles span x from 51 to 341 and from 443 to 733, so they do not
    // overlap; radius 145 around cy 150 leaves 5 pixels above and below.
    EXPECT_EQ(speed->cx, 196);
    EXPECT_EQ(rpm->cx, 588);
    EXPECT_EQ(rpm->cy, 150);
    EXPECT_EQ(rpm->radius, 145);

    // Copied before the reset, because the logic is reached through the form; w, speed and rpm
    // must not be used after it.
    const char d = w.logic().separators.decimal;
    // Destroying the form is what saves, so the file is loaded only afterwards.
    form.reset();
    const IniFile ini = Ini();
    EXPECT_EQ(ini.Read("Main", "cyl").value_or("?"), "8") << "the editors are read back at exit";
    EXPECT_EQ(ini.Read("Main", "speed").value_or("?"), "16");
    EXPECT_EQ(ini.Read("Total", "trip").value_or("?"), std::string("120") + d + "5")
        << "written with the regional separator";
}

// Both accumulators start above zero in each row, so a zero proves the click cleared its own one
// and a positive trip proves the other was left alone.
TEST_F(WindowLifecycleTest, TheButtonsClearTheirAccumulator) {
    struct Row {
        const char* legend;
        QPushButton* TVIMK_Form::*button;
        TripAccumulator EngineSnapshot::*cleared;
        TripAccumulator EngineSnapshot::*kept;
    };
    const Row rows[] = {
        {"СБРОС", &TVIMK_Form::Button1, &EngineSnapshot::Trip, &EngineSnapshot::Tank},
        {"ЗАПРАВКА", &TVIMK_Form::Button2, &EngineSnapshot::Tank, &EngineSnapshot::Trip},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.legend);
        // Written anew for each row, since the previous window saved its cleared accumulator into
        // the same file when it closed.
        WriteIni("[Main]\nCOM=/dev/vimk-no-such-port\n[Trip]\ntrip=10\n[Tank]\ntrip=50\n");
        TVIMK_MainForm& w = MakeForm();
        EXPECT_EQ((w.*row.button)->text(), QString::fromUtf8(row.legend));
        (w.*row.button)->click();
        EXPECT_EQ((w.logic().link.snapshot.*row.cleared).trip, 0);
        EXPECT_GT((w.logic().link.snapshot.*row.kept).trip, 0);
        // The old window must close before the next WriteIni. MakeForm constructs the new window
        // before assignment destroys the old one, whose save would then come last.
        form.reset();
    }
}

TEST_F(WindowLifecycleTest, ThePaintBoxDrawsTheLogicsGaugesWithTheirValues) {
    WriteIni("[Main]\nCOM=/dev/vimk-no-such-port\n");
    TVIMK_MainForm& w = MakeForm();
    const QImage at_rest = w.pbGauges->grab().toImage();
    // This control comparison comes first: if two grabs of unchanged gauges could differ, the
    // inequality below would prove nothing.
    EXPECT_EQ(w.pbGauges->grab().toImage(), at_rest) << "the same values draw the same picture";
    w.logic().rpmGauge->value = 4500;
    EXPECT_NE(w.pbGauges->grab().toImage(), at_rest);
}

TEST_F(WindowLifecycleTest, ThePowerEntryStopsAndRestartsTheTimer) {
    WriteIni("[Main]\nCOM=/dev/vimk-no-such-port\n");
    TVIMK_MainForm& w = MakeForm();
    // MakeForm left the timer stopped, so it is started again to make the stop on suspend
    // observable.
    w.Timer1->start();
    EXPECT_EQ(w.Dispatch(WM_POWERBROADCAST, PBT_APMQUERYSUSPEND), 1);
    EXPECT_FALSE(w.Timer1->isActive());
    EXPECT_TRUE(IniExists()) << "the accumulators were saved";
    // Sent while the timer is stopped, so the check after it also shows that an unrelated message
    // does not restart it.
    EXPECT_EQ(w.Dispatch(0x0010, 0), 0) << "other messages are not the window's";
    EXPECT_FALSE(w.Timer1->isActive());
    EXPECT_EQ(w.Dispatch(WM_POWERBROADCAST, PBT_APMRESUMESUSPEND), 1);
    EXPECT_TRUE(w.Timer1->isActive());
    EXPECT_EQ(w.Timer1->interval(), 250);
    w.Timer1->stop();
}

TEST_F(WindowLifecycleTest, ErrorsOfTheStartAndOfTheFinalSavesReachTheProgramsDisplay) {
    // A vimk.ini that cannot be read: shown once while the window is built.
    std::filesystem::create_directory(IniPath());
    MakeForm();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_TRUE(shown.front().contains("vimk.ini")) << shown.front().toStdString();
    form.reset();
    EXPECT_EQ(shown.size(), 1u) << "the start's box has told it for the whole run";
    // The directory has to go before WriteIni can create a regular file of that name.
    std::filesystem::remove_all(IniPath());

    // A folder gone before the window closes: the final saves' error is shown once.
    shown.clear();
    WriteIni("[Main]\ndemo=1\n");
    TVIMK_MainForm& w = MakeForm();
    w.Timer1Timer();
    // The reader thread's calls are served only while the main thread is pumped, so waiting
    // without pumping would not see the fresh data.
    ASSERT_TRUE(PumpUntil([&] { return w.logic().link.fresh_data; }));
    // "gone" is never created, so saves directed there fail, while the real directory stays for
    // the rest of the test.
    lib::SetProgramDirectoryForTests(dir.filePath("gone").toStdString());
    form.reset();
    EXPECT_EQ(shown.size(), 1u) << "the accumulators and the settings fail alike: one box";
    EXPECT_TRUE(platform::WaitForAllThreadsGone(std::chrono::seconds(20)));
    lib::SetProgramDirectoryForTests(dir.path().toStdString());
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
        // The throw happens inside event dispatch, not in the test body, so it takes the path of
        // an error escaping a real handler.
        QTimer::singleShot(0, row.handler);
        // Waits for an entry rather than for text, because the second row's expected message is
        // itself empty.
        ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return !shown.empty(); }, 20000));
        EXPECT_EQ(shown.front(), row.shown);
    }
    EXPECT_EQ(QCoreApplication::applicationName(), "TVIMK_MainForm") << "the window's X11 class";
}

}  // namespace
