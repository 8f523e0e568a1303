// The numbers a driver reads and the front-end receives, in the locale the run is
// started in (ru_RU.UTF-8 with its decimal comma, en_US.UTF-8, C.UTF-8), against the
// simulator sending one known sample: 3000 rpm, 60 km/h, 4.096 ms. The totals come
// from vimk.ini. The window's first fresh sample integrates nothing, so every text is
// known exactly; they are worked out below from the readout and table rules, with
// inj_vol 160, cyl 4, liter_cost 22 and tank 60 (the defaults):
//
//   fuel = inj x 0.001 / 60 x 160 x 0.001 x 4 x 0.5 = inj / 187500 litres
//   Total   inj 187500000, trip 1234567.8, time 30000.5: fuel 1000, flow 0.0333,
//           consumption 0.081, cost 22000, speed 41.15, 30000.5 h wraps to 00:30:00,
//           and 1234567.8 km has seven integer digits: 1,23457E6
//   Traffic inj 93750, trip 1.5, time 0.75: fuel 0.5, flow 0.667, consumption 33.33
//   Trip    inj 1875000, trip 123.36, time 2.5: fuel 10, flow 4, consumption 8.106,
//           cost 220, speed 49.344
//   Tank    inj 12000000, trip 800, time 16: fuel 64, consumption 8, and a range of
//           (60 - 64) / 8 x 100 = -50 km
//   instant flow 4.096 x 0.001 / 60 x 3000 x 4 x 0.5 x 160 x 0.001 x 60 = 3.93216 l/h,
//           instant consumption 100 x 3.93216 / 60 = 6.5536 l/100 km
//
// The expected texts are written as a Russian locale shows them; in the other two
// locales each comma is a point, and nothing else changes.

#include "tests/app/sim_ecu.h"
#include "tests/app/window_fixture.h"
#include "tests/frontend/fake_frontend_process.h"
#include "tests/platform/qt_test_support.h"
#include "tests/support/private_bus.h"
#include "tests/support/program_folder.h"
#include "tests/support/requested_locale.h"
#include "tests/ui/recording_canvas.h"
#include "ui/round_gauge.h"

#include <QTableWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

// The locales the run may be asked for, with the separators the program must take.
struct LocaleRow {
    const char* name;
    char decimal;
    char time;
};
constexpr LocaleRow kLocales[] = {
    {"ru_RU.UTF-8", ',', ':'},
    {"en_US.UTF-8", '.', ':'},
    {"C.UTF-8", '.', ':'},
};

const char kTotals[] =
    "[Total]\ninj=187500000\ntrip=1234567.8\ntime=30000.5\n"
    "[Trip]\ninj=1875000\ntrip=123.36\ntime=2.5\n"
    "[Traffic]\ninj=93750\ntrip=1.5\ntime=0.75\n"
    "[Tank]\ninj=12000000\ntrip=800\ntime=16\n";

// The eleven readout panels.
struct Readout {
    QLabel* TVIMK_Form::*panel;
    const char* legend;
    const char* text;
};
const Readout kReadouts[] = {
    {&TVIMK_Form::pnlInj, "pnlInj", "4,096 мс"},
    {&TVIMK_Form::pnlInjHour, "pnlInjHour", "3,932 л/ч"},
    {&TVIMK_Form::pnlSpeed, "pnlSpeed", "60,0 км/ч"},
    {&TVIMK_Form::pnlCur, "pnlCur", "6,6 л/100"},
    {&TVIMK_Form::pnlRPM, "pnlRPM", "3000,0 об/мин"},
    {&TVIMK_Form::pnlTrip, "pnlTrip", "123,4 км"},
    {&TVIMK_Form::pnlVolFull, "pnlVolFull", "10,000 л"},
    {&TVIMK_Form::pnlFullComp, "pnlFullComp", "8,1 л/100"},
    {&TVIMK_Form::pnlAvSpeed, "pnlAvSpeed", "49,3 км/ч"},
    {&TVIMK_Form::pnlTime, "pnlTime", "02:30:00"},
    {&TVIMK_Form::pnlPrevFullComp, "pnlPrevFullComp", "-50,0 км"},
};

// The table's value cells: columns Total, Traffic, Trip, Tank, Current; rows fuel,
// flow, consumption, cost, speed, distance, time. Current starts from zero.
const char* const kCells[5][7] = {
    {"1000,000", "0,0", "0,1", "22000,00", "41,2", "1,23457E6", "00:30:00"},
    {"0,500", "0,7", "33,3", "11,00", "2,0", "1,5", "00:45:00"},
    {"10,000", "4,0", "8,1", "220,00", "49,3", "123,4", "02:30:00"},
    {"64,000", "4,0", "8,0", "1408,00", "50,0", "800,0", "16:00:00"},
    {"0,000", "0,0", "0,0", "0,00", "0,0", "0,0", "00:00:00"},
};

// The ten commands of the sample, in order.
const char* const kCommands[] = {
    "SETVAR;vimk_rpm;3000,0",     "SETVAR;vimk_speed;60,0",  "SETVAR;vimk_dstrem;-50,0",
    "SETVAR;vimk_ovrdst;1,23457E6", "SETVAR;vimk_trpdst;123,4", "SETVAR;vimk_ovrfuel;1000,0",
    "SETVAR;vimk_trpfuel;10,0",   "SETVAR;vimk_insfe;6,6",   "SETVAR;vimk_trpfe;8,1",
    "SETVAR;vimk_avgfe;0,1",
};

// vimk.ini as the program leaves it: Traffic, which a drive at 60 km/h leaves as it
// was, written back with the regional separator.
struct IniText {
    const char* section;
    const char* key;
    const char* text;
};
const IniText kIniTexts[] = {
    {"Traffic", "inj", "93750"},
    {"Traffic", "trip", "1,5"},
    {"Traffic", "time", "0,75"},
};

// The gauges' readouts: the values truncated, with no separator.
const char kRpmReadout[] = "3000";
const char kSpeedReadout[] = "60";

// The row of the locale the run was started in; fails when there is none.
const LocaleRow* RunLocale() {
    const auto requested = testsupport::RequestedLocaleOfRun();
    if (!requested) {
        ADD_FAILURE() << "these tests run only in a named locale (VIMK_TEST_LOCALE)";
        return nullptr;
    }
    for (const LocaleRow& row : kLocales) {
        if (requested->name == row.name) return &row;
    }
    ADD_FAILURE() << "no expected texts for " << requested->name;
    return nullptr;
}

// A text written as a Russian locale shows it, in the run's locale.
std::string In(const LocaleRow& locale, std::string text) {
    std::replace(text.begin(), text.end(), ',', locale.decimal);
    std::replace(text.begin(), text.end(), ':', locale.time);
    return text;
}

std::vector<std::string> Expected(const LocaleRow& locale, const char* const (&commands)[10]) {
    std::vector<std::string> out;
    for (const char* c : commands) out.push_back(In(locale, c));
    return out;
}

void WriteSamples(const std::string& path) { std::ofstream(path) << "0 3000 60 4.096\n"; }

// The first sample whose ten commands all reached the front-end, in order. A call
// that outlasts its time-out on a loaded machine ends its sample early; the next
// sample sends all ten again.
std::optional<std::vector<std::string>> FirstWholeSample(const std::vector<std::string>& record) {
    for (std::size_t i = 0; i + 10 <= record.size(); ++i) {
        bool whole = true;
        for (std::size_t k = 0; k < 10 && whole; ++k) {
            const std::string command = kCommands[k];
            const std::string prefix = command.substr(0, command.rfind(';') + 1);  // "SETVAR;vimk_rpm;"
            whole = record[i + k].rfind(prefix, 0) == 0;
        }
        if (whole) return std::vector<std::string>(record.begin() + i, record.begin() + i + 10);
    }
    return std::nullopt;
}

// Waits (generously) for a whole sample at the front-end.
std::optional<std::vector<std::string>> WaitForWholeSample(const FakeFrontEndProcess& frontend) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
        if (auto sample = FirstWholeSample(frontend.Record())) return sample;
        if (std::chrono::steady_clock::now() > deadline) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// What the gauge's DrawNeedle writes as its readout for the gauge's value, drawn by the
// gauge's own code on a canvas that records.
std::string GaugeReadout(const TRoundGauge& g) {
    RecordingCanvas canvas;
    TRoundGauge copy(g.cx, g.cy, g.radius, g.startAngle, g.maxValue, g.majorStep, g.minorStep, canvas,
                     g.scaleColor, g.needleColor, g.bezelColor);
    copy.redLine = g.redLine;
    copy.tickStep = g.tickStep;
    copy.labelDivisor = g.labelDivisor;
    copy.labelFontSize = g.labelFontSize;
    copy.caption = g.caption;
    copy.value = g.value;
    copy.DrawDial();
    canvas.shapes.clear();
    copy.DrawNeedle();
    const std::vector<DrawnShape> texts = canvas.Of(DrawnShape::kText);
    return texts.size() == 1 ? texts.front().text : "(" + std::to_string(texts.size()) + " texts)";
}

class LocaleWindow : public WindowTest {
protected:
    void TearDown() override {
        WindowTest::TearDown();
        if (session_before_) {
            qputenv("DBUS_SESSION_BUS_ADDRESS", *session_before_);
        } else {
            qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        }
    }
    // The window's front-end export goes to `bus` from now on.
    void UseSessionBus(const PrivateBus& bus) {
        if (qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS"))
            session_before_ = qgetenv("DBUS_SESSION_BUS_ADDRESS");
        qputenv("DBUS_SESSION_BUS_ADDRESS", bus.Address().toUtf8());
    }

private:
    std::optional<QByteArray> session_before_;
};

// The window itself, in this process: panels, table, gauges and the front-end.
TEST_F(LocaleWindow, TheSampleReadsTheSameInTheReadoutsTheTableTheGaugesAndTheExport) {
    const LocaleRow* locale = RunLocale();
    ASSERT_NE(locale, nullptr);
    PrivateBus session;
    ASSERT_TRUE(session.Running());
    FakeFrontEndProcess frontend(session.Address(), dir.filePath("frontend.txt"));
    ASSERT_TRUE(frontend.Ready());
    UseSessionBus(session);

    WriteSamples(dir.filePath("samples").toStdString());
    SimEcu sim(dir.path().toStdString(), {"--samples", dir.filePath("samples").toStdString()});
    ASSERT_FALSE(sim.device().empty());
    WriteIni("[Main]\nCOM=" + sim.device() + "\n" + kTotals);
    TVIMK_MainForm& w = MakeForm();
    MainFormLogic& f = w.logic();
    ASSERT_EQ(f.separators.decimal, locale->decimal) << "the separator the program takes from the locale";
    ASSERT_EQ(f.separators.time, locale->time);

    w.Timer1Timer();
    ASSERT_TRUE(PumpUntil([&] { return f.link.fresh_data; }));
    w.Timer1Timer();  // the first sample: nothing integrated yet
    ASSERT_EQ(Status(), "Данные получены");

    for (const Readout& r : kReadouts) {
        EXPECT_EQ((w.*r.panel)->text().toStdString(), In(*locale, r.text)) << r.legend;
    }
    for (int column = 0; column < 5; ++column) {
        for (int row = 0; row < 7; ++row) {
            const QTableWidgetItem* item = w.sg1->item(row + 1, column + 1);
            EXPECT_EQ(item == nullptr ? "(none)" : item->text().toStdString(), In(*locale, kCells[column][row]))
                << "row " << row + 1 << ", column " << column + 1;
        }
    }
    ASSERT_NE(f.rpmGauge, nullptr);
    ASSERT_NE(f.speedGauge, nullptr);
    EXPECT_EQ(GaugeReadout(*f.rpmGauge), kRpmReadout);
    EXPECT_EQ(GaugeReadout(*f.speedGauge), kSpeedReadout);

    // The export of this sample, or of one of the next few, whose ten values are the same.
    std::optional<std::vector<std::string>> sample = WaitForWholeSample(frontend);
    for (int more = 0; more < 3 && !sample; ++more) {
        ASSERT_TRUE(PumpUntil([&] { return f.link.fresh_data; }));
        w.Timer1Timer();
        sample = WaitForWholeSample(frontend);
    }
    ASSERT_TRUE(sample) << "the front-end gets the ten values";
    EXPECT_EQ(*sample, Expected(*locale, kCommands));
    form.reset();  // before the simulator goes
}

// The whole program, build/vimk in a folder of its own, started in the run's locale:
// the first whole sample the front-end receives, and vimk.ini after SIGTERM. Later samples add a few metres and
// millilitres that none of these roundings shows for seconds.
TEST(LocaleProgram, TheFrontEndAndVimkIniGetTheSampleInTheLocalesTexts) {
    const LocaleRow* locale = RunLocale();
    ASSERT_NE(locale, nullptr);
    testsupport::ProgramFolder folder(VIMK_PATH);
    ASSERT_TRUE(folder.Valid());
    PrivateBus session;
    ASSERT_TRUE(session.Running());
    FakeFrontEndProcess frontend(session.Address(), folder.RootPath("frontend.txt"));
    ASSERT_TRUE(frontend.Ready());

    const QString samples = folder.RootPath("samples");
    WriteSamples(samples.toStdString());
    testsupport::Child sim;
    const QString link = folder.RootPath("ttyECU");
    ASSERT_TRUE(sim.Start(ECU_SIM_PATH, {"--link", link, "--samples", samples}));
    ASSERT_TRUE(sim.WaitForLineStartingWith("/dev/", 30000)) << sim.Lines().join('|').toStdString();
    ASSERT_TRUE(folder.WriteIni("[Main]\nCOM=" + link.toStdString() + "\n" + kTotals));

    testsupport::Child vimk;
    vimk.process.setProcessEnvironment(folder.Environment({}, session.Address()));
    ASSERT_TRUE(vimk.Start(folder.Program(), {}));
    const std::optional<std::vector<std::string>> sample = WaitForWholeSample(frontend);
    vimk.process.terminate();
    ASSERT_TRUE(vimk.process.waitForFinished(30000));
    ASSERT_TRUE(sample) << "the program reaches the front-end";
    EXPECT_EQ(*sample, Expected(*locale, kCommands));

    // The totals saved at the end, with the same separator; the driven ones have grown.
    EXPECT_EQ(vimk.process.exitCode(), 0);
    const IniFile ini = folder.Ini();
    for (const IniText& row : kIniTexts) {
        EXPECT_EQ(ini.Read(row.section, row.key).value_or("(none)"), In(*locale, row.text))
            << row.section << " " << row.key;
    }
    const std::string total_trip = ini.Read("Total", "trip").value_or("(none)");
    EXPECT_EQ(total_trip.rfind(In(*locale, "1234567,8"), 0), 0u) << total_trip;
}

}  // namespace
