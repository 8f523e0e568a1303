// The main cycle tick by tick: link supervision, the status line, the fresh sample,
// the periodic save and its failures. The link is real: demo mode, a pseudo-terminal
// whose ECU answers only the init request, or a port name that names nothing.

#include "tests/app/window_fixture.h"
#include "tests/ecu/pty_ecu_responder.h"

#include "tests/platform/qt_test_support.h"
#include "ui/text_rules.h"

#include <QApplication>
#include <QMessageBox>
#include <QTableWidget>

#include <unistd.h>

#include <set>

namespace {

using MainCycleTest = WindowTest;

TEST_F(MainCycleTest, APortThatCannotBeOpenedIsRetriedEveryTickAndNothingElseHappens) {
    struct Row {
        const char* legend;
        const char* ini;
        QString status;
    };
    const Row rows[] = {
        {"no vimk.ini: the default port COM1", "", QStringLiteral("Ошибка открытия COM1")},
        {"a device that does not exist", "[Main]\nCOM=/dev/vimk-no-such-port\n",
         QStringLiteral("Ошибка открытия /dev/vimk-no-such-port")},
        {"a device that is no terminal", "[Main]\nCOM=/dev/null\n", QStringLiteral("Ошибка открытия /dev/null")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.legend);
        RemoveIni();
        if (*row.ini) WriteIni(row.ini);
        TVIMK_MainForm& w = MakeForm();
        EXPECT_EQ(Status(), "Status...");
        const QString panel_before = w.pnlRPM->text();
        Ticks(300);  // more than a save period of counted ticks
        EXPECT_EQ(Status(), row.status);
        EXPECT_EQ(TVIMK_MainForm::save_counter, 0) << "ticks ending at the port are not counted";
        EXPECT_EQ(IniExists(), *row.ini != '\0') << "no periodic save without a link";
        EXPECT_EQ(w.pnlRPM->text(), panel_before);
        EXPECT_EQ(w.link.read_thread, nullptr);
        form.reset();
        // Closing the window still writes the settings and every accumulator section.
        const IniFile ini = Ini();
        for (const char* section : {"Total", "Trip", "Traffic", "Tank"}) EXPECT_TRUE(ini.Read(section, "inj")) << section;
        EXPECT_EQ(ini.Read("Main", "COM").value_or("?"), row.status.mid(16).toStdString());
        EXPECT_FALSE(ini.Read("Main", "demo")) << "demo is never written";
    }
}

TEST_F(MainCycleTest, DemoLinkStartsOnTheFirstTickThenShowsEachFreshSampleOnce) {
    WriteIni("[Main]\ndemo=1\n");
    TVIMK_MainForm& w = MakeForm();
    const QString table_before = w.sg1->item(1, 1) ? w.sg1->item(1, 1)->text() : QString();

    w.Timer1Timer();
    ASSERT_NE(w.link.read_thread, nullptr) << "demo mode opens no port and starts a thread at once";
    EXPECT_EQ(Status(), "Ожидаем данные...") << "StartReadThread cleared the fresh-data flag";
    EXPECT_EQ(w.pnlRPM->text(), "Panel1");
    EXPECT_EQ(TVIMK_MainForm::save_counter, 1);

    ASSERT_TRUE(PumpUntil([&] { return w.link.fresh_data; }));
    w.Timer1Timer();
    EXPECT_EQ(Status(), "Данные получены");
    const char d = w.separators.decimal;
    const EngineSnapshot& s = w.link.snapshot;
    EXPECT_EQ(w.pnlRPM->text().toStdString(), FixedText(s.rpm, 1, d) + " об/мин");
    EXPECT_EQ(w.pnlSpeed->text().toStdString(), FixedText(s.speed_kmh, 1, d) + " км/ч");
    EXPECT_EQ(w.pnlInj->text().toStdString(), FixedText(s.inj_ms, 3, d) + " мс");
    ASSERT_NE(w.sg1->item(1, 1), nullptr);
    EXPECT_NE(w.sg1->item(1, 1)->text(), table_before) << "the table was refilled";

    // No hand-over since (the dispatcher was not served): waiting, panels untouched.
    const QString rpm_text = w.pnlRPM->text();
    w.Timer1Timer();
    EXPECT_EQ(Status(), "Ожидаем данные...");
    EXPECT_EQ(w.pnlRPM->text(), rpm_text);
}

TEST_F(MainCycleTest, AFailedPollIsShownUntilTheEndHandlerRanThenTheLinkIsReopened) {
    PtyEcuResponder ecu;
    ecu.SetAnswerReads(false);
    ASSERT_FALSE(ecu.device().empty());
    WriteIni("[Main]\nCOM=" + ecu.device() + "\n");
    TVIMK_MainForm& w = MakeForm();

    w.Timer1Timer();
    TReadThread* thread = w.link.read_thread;
    ASSERT_NE(thread, nullptr);
    EXPECT_EQ(Status(), "Ожидаем данные...");
    EXPECT_GT(w.link.port, 0);

    // Init answered, the first poll times out. Without a good poll there is no
    // hand-over, so the thread needs nothing from the main thread until its end
    // handler, which waits for the dispatcher: the window still references it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (thread->result_code.load() == kPollSampleTaken && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(thread->result_code.load(), kPollNoValidResponse);
    EXPECT_EQ(ecu.inits_answered(), 1);
    w.Timer1Timer();
    EXPECT_EQ(Status(), "Ошибка -95");
    w.Timer1Timer();
    EXPECT_EQ(Status(), "Ошибка -95");
    EXPECT_EQ(w.link.read_thread, thread);

    ASSERT_TRUE(PumpUntil([&] { return w.link.read_thread == nullptr; }));
    EXPECT_EQ(w.link.port, 0) << "the end handler closed the port";
    w.Timer1Timer();
    EXPECT_NE(w.link.read_thread, nullptr) << "the next tick opens the port again";
    EXPECT_NE(w.link.read_thread, thread);
    EXPECT_EQ(Status(), "Ожидаем данные...");
}

// The 244th counted tick saves (250 ms x 244 / 1000 = 61 > 60), the 243rd does not.
TEST_F(MainCycleTest, TenFailedTicksThen244CountedOnesGiveExactlyOneSaveOnTheLast) {
    // The port appears after ten ticks, as an adapter plugged in late: a symlink to a
    // pseudo-terminal whose ECU stays silent after init (the thread is never served,
    // so it stays referenced and every further tick is counted).
    PtyEcuResponder ecu;
    ecu.SetAnswerReads(false);
    const std::string port = dir.filePath("ttyECU").toStdString();
    WriteIni("[Main]\nCOM=" + port + "\n[Total]\ntrip=12.5\n");
    const std::string before = ReadIni();
    TVIMK_MainForm& w = MakeForm();
    Ticks(10);
    EXPECT_EQ(Status(), QString::fromStdString("Ошибка открытия " + port));
    ASSERT_EQ(::symlink(ecu.device().c_str(), port.c_str()), 0);

    Ticks(243);
    EXPECT_EQ(ReadIni(), before) << "243 counted ticks: no save yet";
    Ticks(1);
    ASSERT_NE(ReadIni(), before) << "the 244th counted tick saves";
    EXPECT_EQ(TVIMK_MainForm::save_counter, 0);
    const IniFile saved = Ini();
    EXPECT_EQ(saved.Read("Total", "trip").value_or("?"), "12.5");
    for (const char* section : {"Total", "Trip", "Traffic", "Tank"}) EXPECT_TRUE(saved.Read(section, "time")) << section;
    EXPECT_FALSE(saved.Read("Main", "inj_vol")) << "the periodic save writes the accumulators only";

    // The next save is again 244 counted ticks later.
    RemoveIni();
    Ticks(243);
    EXPECT_FALSE(IniExists());
    Ticks(1);
    EXPECT_TRUE(IniExists());
    (void)w;
}

TEST_F(MainCycleTest, AFailingPeriodicSaveIsShownOncePerStreakAndRetriedOnEveryCountedTick) {
    WriteIni("[Main]\ndemo=1\n");
    TVIMK_MainForm& w = MakeForm();
    Ticks(243);
    // The program's folder goes away (a removed stick): every save fails from now on.
    const std::string gone = dir.filePath("gone").toStdString();
    lib::SetProgramDirectoryForTests(gone);

    EXPECT_THROW(w.Timer1Timer(), std::exception) << "the first failure reaches the error display";
    EXPECT_GT(TVIMK_MainForm::save_counter, 243) << "the counter stays above the threshold";
    for (int i = 0; i < 20; ++i) EXPECT_NO_THROW(w.Timer1Timer()) << "the same streak is not shown again";

    // Back again: the next counted tick saves and ends the streak.
    lib::SetProgramDirectoryForTests(dir.path().toStdString());
    RemoveIni();
    EXPECT_NO_THROW(w.Timer1Timer());
    EXPECT_TRUE(IniExists());
    EXPECT_EQ(TVIMK_MainForm::save_counter, 0);

    // A new failure is a new streak and is shown again, 244 counted ticks later.
    lib::SetProgramDirectoryForTests(gone);
    Ticks(243);
    EXPECT_THROW(w.Timer1Timer(), std::exception);
    lib::SetProgramDirectoryForTests(dir.path().toStdString());
}

TEST_F(MainCycleTest, AnErrorInATickReachesTheErrorDisplayAndTheEventLoopGoesOn) {
    WriteIni("[Main]\ndemo=1\n");
    TVIMK_MainForm& w = MakeForm();
    Ticks(243);
    lib::SetProgramDirectoryForTests(dir.filePath("gone").toStdString());
    // Through the real timer this time: the error leaves the tick inside the event
    // loop, where the application object shows it, and the loop goes on ticking.
    w.Timer1->start();
    ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return !shown.empty(); }, 20000));
    const std::int32_t counter = TVIMK_MainForm::save_counter;
    ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return TVIMK_MainForm::save_counter > counter + 2; }, 20000));
    w.Timer1->stop();
    lib::SetProgramDirectoryForTests(dir.path().toStdString());
    EXPECT_EQ(shown.size(), 1u) << "one message for the whole streak";
    EXPECT_TRUE(shown.front().contains("gone")) << shown.front().toStdString();
}

TEST_F(MainCycleTest, TheCycleGoesOnUnderAnOpenErrorBox) {
    WriteIni("[Main]\ndemo=1\n");
    TVIMK_MainForm& w = MakeForm();
    Ticks(243);
    lib::SetProgramDirectoryForTests(dir.filePath("gone").toStdString());
    SetExceptionDisplayForTests(nullptr);  // the real box this time, which nobody clicks
    const auto open_boxes = [] {
        int n = 0;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (qobject_cast<QMessageBox*>(widget) != nullptr && widget->isVisible()) ++n;
        }
        return n;
    };
    // While the box is open the real timer must go on ticking: counted ticks, new
    // samples on the status line. A box that waited inside the tick would hold the
    // timer until the watchdog closes it.
    std::int32_t counter_at_open = -1;
    std::set<QString> rpm_texts_under_box;  // demo samples are random: each fresh one shows anew
    bool went_on = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        platform::PumpMainThread();  // the reader thread's hand-overs, as the program's wakeup does
        if (open_boxes() == 0) return;
        if (counter_at_open < 0) counter_at_open = TVIMK_MainForm::save_counter;
        rpm_texts_under_box.insert(w.pnlRPM->text());
        went_on = TVIMK_MainForm::save_counter >= counter_at_open + 8 && rpm_texts_under_box.size() >= 3;
    });
    watch.start(20);
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* box = qobject_cast<QMessageBox*>(widget)) box->close();
        }
    });
    watchdog.start(15000);
    w.Timer1->start();
    const bool done = testsupport::PumpEventsUntil([&] { return went_on; }, 20000);
    EXPECT_TRUE(done) << "counted ticks under the open box: " << TVIMK_MainForm::save_counter - counter_at_open
                      << ", readouts shown: " << rpm_texts_under_box.size();
    EXPECT_EQ(open_boxes(), 1) << "one box for the whole streak";
    w.Timer1->stop();
    watch.stop();
    watchdog.stop();
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<QMessageBox*>(widget)) box->close();
    }
    QCoreApplication::processEvents();
    lib::SetProgramDirectoryForTests(dir.path().toStdString());
}

}  // namespace
