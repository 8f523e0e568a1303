// The main cycle in the Qt window: what a tick shows lands in the widgets (status
// line, panels, table cells), and the real timer goes on ticking when a tick fails
// and while an error box stands open. The cycle's own rules are tested without Qt,
// on a recording window (form_cycle_test.cpp).

#include "tests/app/window_fixture.h"

#include "app/stats_table_texts.h"
#include "tests/app/sim_ecu.h"
#include "tests/platform/qt_test_support.h"

#include <QApplication>
#include <QMessageBox>
#include <QTableWidget>

#include <fstream>
#include <set>

namespace {

using MainCycleTest = WindowTest;

QString Localised(const char* text, char decimal_sep) {
    return QString::fromUtf8(text).replace(QLatin1Char('.'), QLatin1Char(decimal_sep));
}

QString Cell(const QTableWidget* sg1, int row, int column) {
    const QTableWidgetItem* item = sg1->item(row, column);
    return item == nullptr ? QString() : item->text();
}

TEST_F(MainCycleTest, AFreshSampleLandsInTheStatusLineThePanelsAndTheTableCells) {
    std::ofstream(dir.filePath("samples").toStdString()) << "0 2950 60 2.56\n";
    SimEcu sim(dir.path().toStdString(), {"--samples", dir.filePath("samples").toStdString()});
    ASSERT_FALSE(sim.device().empty());
    WriteIni("[Main]\nCOM=" + sim.device() + "\n[Total]\ntrip=100\n");
    TVIMK_MainForm& w = MakeForm();
    MainFormLogic& f = w.logic();
    const char d = f.separators.decimal;

    EXPECT_EQ(Status(), "Status...");
    EXPECT_EQ(w.pnlRPM->text(), "Panel1");
    EXPECT_EQ(w.pnlPrevFullComp->text(), "pnlPrevFullComp");
    EXPECT_EQ(w.pnlInj->text(), "");
    EXPECT_EQ(Cell(w.sg1, 1, 1), "") << "the value cells are empty before the first sample";

    w.Timer1Timer();
    EXPECT_EQ(Status(), "Ожидаем данные...");
    ASSERT_TRUE(PumpUntil([&] { return f.link.fresh_data; }));
    w.Timer1Timer();
    EXPECT_EQ(Status(), "Данные получены");
    EXPECT_EQ(w.pnlRPM->text(), Localised("2950.0 об/мин", d));
    EXPECT_EQ(w.pnlSpeed->text(), Localised("60.0 км/ч", d));
    EXPECT_EQ(w.pnlInj->text(), Localised("2.560 мс", d));
    EXPECT_EQ(w.pnlInjHour->text(), Localised("2.417 л/ч", d));
    EXPECT_EQ(w.pnlCur->text(), Localised("4.0 л/100", d));
    EXPECT_EQ(w.pnlAvSpeed->text(), Localised("0.0 км/ч", d)) << "Trip has no time yet";
    const std::string t(1, f.separators.time);
    EXPECT_EQ(w.pnlTime->text().toStdString(), "00" + t + "00" + t + "00");

    // Every value cell holds its text; the headers stay.
    const StatsTableTexts texts = MakeStatsTableTexts(f.current_stats, f.trip_stats, f.total_stats, f.traffic_stats,
                                                      f.tank_stats, d, f.separators.time);
    for (int column = 0; column < kStatsValueColumns; ++column) {
        for (int row = 0; row < kStatsValueRows; ++row) {
            EXPECT_EQ(Cell(w.sg1, row + 1, column + 1).toStdString(), texts.columns[column][row])
                << "row " << row + 1 << ", column " << column + 1;
        }
    }
    EXPECT_EQ(Cell(w.sg1, 6, 1), Localised("100.0", d)) << "Total distance in the Total column";
    EXPECT_EQ(Cell(w.sg1, 0, 1), "Всего");
    EXPECT_EQ(Cell(w.sg1, 7, 0), "Время");
    form.reset();  // before the simulator goes
}

TEST_F(MainCycleTest, AnErrorInATickReachesTheErrorDisplayAndTheEventLoopGoesOn) {
    WriteIni("[Main]\ndemo=1\n");
    TVIMK_MainForm& w = MakeForm();
    Ticks(243);
    lib::SetProgramDirectoryForTests(dir.filePath("gone").toStdString());
    // Through the real timer: the failing save's error is shown by the program's
    // display, and the timer goes on ticking.
    w.Timer1->start();
    ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return !shown.empty(); }, 20000));
    const std::int32_t counter = MainFormLogic::save_counter;
    ASSERT_TRUE(testsupport::PumpEventsUntil([&] { return MainFormLogic::save_counter > counter + 2; }, 20000));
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
        if (counter_at_open < 0) counter_at_open = MainFormLogic::save_counter;
        rpm_texts_under_box.insert(w.pnlRPM->text());
        went_on = MainFormLogic::save_counter >= counter_at_open + 8 && rpm_texts_under_box.size() >= 3;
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
    EXPECT_TRUE(done) << "counted ticks under the open box: " << MainFormLogic::save_counter - counter_at_open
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
