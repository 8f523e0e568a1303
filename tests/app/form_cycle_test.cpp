// The main cycle tick by tick, on a recording window: link supervision, the status
// line, the fresh sample and the order of its steps, the periodic save and its
// failures. The link is real: the ECU simulator on a pseudo-terminal, demo mode, or
// a port name that names nothing.

#include "tests/app/form_fixture.h"
#include "tests/app/sim_ecu.h"

#include "frontend/frontend_commands.h"
#include "ui/text_rules.h"

#include <unistd.h>

#include <algorithm>
#include <thread>

namespace {

using FormCycleTest = FormTest;

const char kSteadySample[] = "0 2950 60 2.56\n";  // rpm, km/h, ms: exact in the ECU's units

std::string Command(const std::vector<std::string>& commands, const std::string& name) {
    const std::string prefix = "SETVAR;" + name + ";";
    for (const std::string& command : commands) {
        if (command.rfind(prefix, 0) == 0) return command.substr(prefix.size());
    }
    return "(none)";
}

TEST_F(FormCycleTest, APortThatCannotBeOpenedIsRetriedEveryTickAndNothingElseHappens) {
    struct Row {
        const char* legend;
        const char* ini;
        const char* status;
    };
    const Row rows[] = {
        {"no vimk.ini: the default port COM1", "", "Ошибка открытия COM1"},
        {"a device that does not exist", "[Main]\nCOM=/dev/vimk-no-such-port\n", "Ошибка открытия /dev/vimk-no-such-port"},
        {"a device that is no terminal", "[Main]\nCOM=/dev/null\n", "Ошибка открытия /dev/null"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.legend);
        RemoveIni();
        if (*row.ini) WriteIni(row.ini);
        window = RecordingWindow();
        MakeForm();
        EXPECT_EQ(window.status, "Status...");
        Ticks(300);  // more than a save period of counted ticks
        EXPECT_EQ(window.status, row.status);
        EXPECT_EQ(MainFormLogic::save_counter, 0) << "ticks ending at the port are not counted";
        EXPECT_EQ(IniExists(), *row.ini != '\0') << "no periodic save without a link";
        EXPECT_EQ(window.repaints, 0) << "nor a repaint";
        EXPECT_FALSE(window.readouts) << "the panels keep their captions";
        EXPECT_FALSE(window.table);
        EXPECT_EQ(form->link.read_thread, nullptr);
        form.reset();
        // Closing the form still writes the settings and every accumulator section.
        const IniFile ini = Ini();
        for (const char* section : {"Total", "Trip", "Traffic", "Tank"}) EXPECT_TRUE(ini.Read(section, "inj")) << section;
        EXPECT_EQ(ini.Read("Main", "COM").value_or("?"), std::string(row.status).substr(std::string("Ошибка открытия ").size()));
        EXPECT_FALSE(ini.Read("Main", "demo")) << "demo is never written";
    }
}

// The first tick starts the link; a hand-over is shown once, in the order the cycle
// fixes: status, statistics and table, gauges, readouts, export, save, repaint.
TEST_F(FormCycleTest, TheFirstTickStartsTheLinkAndEachFreshSampleIsShownOnceInOrder) {
    WriteBytes(dir.File("samples"), kSteadySample);
    SimEcu sim(dir.path(), {"--samples", dir.File("samples")});
    ASSERT_FALSE(sim.device().empty());
    WriteIni("[Main]\nCOM=" + sim.device() + "\n[Trip]\ntrip=12.5\ntime=0.25\n[Total]\ntrip=100\n");
    MainFormLogic& f = MakeForm();

    f.Timer1Timer();
    ASSERT_NE(f.link.read_thread, nullptr);
    EXPECT_GT(f.link.port, 0);
    EXPECT_EQ(window.status, "Ожидаем данные...") << "StartReadThread cleared the fresh-data flag";
    EXPECT_FALSE(window.readouts);
    EXPECT_EQ(MainFormLogic::save_counter, 1);
    EXPECT_EQ(window.repaints, 1);

    ASSERT_TRUE(PumpUntil([&] { return f.link.fresh_data; }));
    window.calls.clear();
    f.Timer1Timer();
    const std::vector<std::string> tick{"status Данные получены", "table", "readouts", "repaint"};
    EXPECT_EQ(window.calls, tick);
    EXPECT_EQ(window.gauges_at_table, std::make_pair(0.0, 0.0)) << "the table comes before the gauges";
    EXPECT_EQ(window.gauges_at_readouts, std::make_pair(2950.0, 60.0)) << "the gauges before the readouts";
    EXPECT_EQ(f.rpmGauge->value, 2950);
    EXPECT_EQ(f.speedGauge->value, 60);

    // The sample as the ECU sent it; flow and consumption from it with the default
    // settings (160 cm3/min, 4 cylinders): 2.41664 l/h and 4.0277 l/100 km.
    ASSERT_TRUE(window.readouts);
    const ReadoutTexts& r = *window.readouts;
    EXPECT_EQ(r.pnlRPM, "2950.0 об/мин");
    EXPECT_EQ(r.pnlSpeed, "60.0 км/ч");
    EXPECT_EQ(r.pnlInj, "2.560 мс");
    EXPECT_EQ(r.pnlInjHour, "2.417 л/ч");
    EXPECT_EQ(r.pnlCur, "4.0 л/100");
    // The Trip accumulator as handed over: the stored 12.5 km and a first interval.
    const EngineSnapshot& s = f.link.snapshot;
    EXPECT_GE(s.Trip.trip, 12.5);
    EXPECT_EQ(r.pnlTrip, FixedText(s.Trip.trip, 1, '.') + " км");
    EXPECT_EQ(r.pnlTime, HoursText(s.Trip.time, ':'));
    EXPECT_EQ(r.pnlVolFull, FixedText(f.trip_stats.fuel, 3, '.') + " л");
    EXPECT_EQ(r.pnlPrevFullComp, FixedText(RemainingRange(60, f.tank_stats), 1, '.') + " км");
    ASSERT_TRUE(window.table);
    EXPECT_EQ(window.table->columns[0][5], FixedText(s.Total.trip, 1, '.')) << "Total distance";
    EXPECT_EQ(window.table->columns[2][5], FixedText(s.Trip.trip, 1, '.')) << "Trip distance";

    const std::vector<std::string> exported = ExportedSample(1);
    EXPECT_EQ(Command(exported, "vimk_rpm"), "2950.0");
    EXPECT_EQ(Command(exported, "vimk_speed"), "60.0");
    EXPECT_EQ(Command(exported, "vimk_insfe"), "4.0");

    // No hand-over served since: waiting, nothing shown again, the gauges repainted.
    window.calls.clear();
    f.Timer1Timer();
    EXPECT_EQ(window.calls, (std::vector<std::string>{"status Ожидаем данные...", "repaint"}));
}

TEST_F(FormCycleTest, DemoModeOpensNoPortAndStartsTheLinkOnTheFirstTick) {
    WriteIni("[Main]\nCOM=/dev/vimk-no-such-port\ndemo=1\n");
    MainFormLogic& f = MakeForm();
    f.Timer1Timer();
    ASSERT_NE(f.link.read_thread, nullptr);
    EXPECT_EQ(f.link.port, 0) << "no port touched";
    EXPECT_EQ(window.status, "Ожидаем данные...");
    ASSERT_TRUE(PumpUntil([&] { return f.link.fresh_data; }));
    f.Timer1Timer();
    EXPECT_EQ(window.status, "Данные получены");
    ASSERT_TRUE(window.readouts);
    EXPECT_EQ(window.readouts->pnlRPM, FixedText(f.link.snapshot.rpm, 1, '.') + " об/мин");
}

TEST_F(FormCycleTest, AFailedPollIsShownUntilTheEndHandlerRanThenTheLinkIsReopened) {
    SimEcu sim(dir.path());
    ASSERT_FALSE(sim.device().empty());
    WriteIni("[Main]\nCOM=" + sim.device() + "\n");
    MainFormLogic& f = MakeForm();

    f.Timer1Timer();
    TReadThread* thread = f.link.read_thread;
    ASSERT_NE(thread, nullptr);
    // The first read is answered and waits to be handed over; the ECU falls silent
    // before the thread can ask again, so its next poll gets no answer.
    ASSERT_TRUE(sim.WaitForAnsweredReads(1));
    ASSERT_TRUE(sim.SilenceForGood());
    ASSERT_TRUE(PumpUntil([&] { return f.link.fresh_data; }));

    // Without a good poll there is no hand-over, so the thread needs nothing from the
    // main thread until its end handler, which waits for the dispatcher: the form
    // still references it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (thread->result_code.load() == kPollSampleTaken && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(thread->result_code.load(), kPollNoValidResponse);
    f.Timer1Timer();
    EXPECT_EQ(window.status, "Данные получены") << "the last sample before the failure";
    f.Timer1Timer();
    EXPECT_EQ(window.status, "Ошибка -95");
    f.Timer1Timer();
    EXPECT_EQ(window.status, "Ошибка -95");
    EXPECT_EQ(f.link.read_thread, thread);

    ASSERT_TRUE(PumpUntil([&] { return f.link.read_thread == nullptr; }));
    EXPECT_EQ(f.link.port, 0) << "the end handler closed the port";
    f.Timer1Timer();
    // A new thread: the reference was cleared above (the old one freed itself, so
    // the new one may well have its address).
    EXPECT_NE(f.link.read_thread, nullptr) << "the next tick opens the port again";
    EXPECT_EQ(window.status, "Ожидаем данные...");
}

// The 244th counted tick saves (250 ms x 244 / 1000 = 61 > 60), the 243rd does not.
TEST_F(FormCycleTest, TenFailedTicksThen244CountedOnesGiveExactlyOneSaveOnTheLast) {
    const std::string port = dir.File("ttyECU");
    WriteIni("[Main]\nCOM=" + port + "\n[Total]\ntrip=12.5\n");
    const std::string before = ReadIni();
    MakeForm();
    Ticks(10);
    EXPECT_EQ(window.status, "Ошибка открытия " + port);
    EXPECT_EQ(MainFormLogic::save_counter, 0);

    // The adapter is plugged in late, under the name the settings give. Its first
    // answer is never handed over (the dispatcher is not served), so the thread stays
    // referenced and every further tick is counted.
    SimEcu sim(dir.path(), {"--link", port});
    ASSERT_FALSE(sim.device().empty());
    Ticks(243);
    EXPECT_NE(form->link.read_thread, nullptr);
    EXPECT_EQ(ReadIni(), before) << "243 counted ticks: no save yet";
    Ticks(1);
    ASSERT_NE(ReadIni(), before) << "the 244th counted tick saves";
    EXPECT_EQ(MainFormLogic::save_counter, 0);
    const IniFile saved = Ini();
    EXPECT_EQ(saved.Read("Total", "trip").value_or("?"), "12.5") << "the form's copy, as of the last hand-over";
    for (const char* section : {"Total", "Trip", "Traffic", "Tank"}) EXPECT_TRUE(saved.Read(section, "time")) << section;
    EXPECT_FALSE(saved.Read("Current", "time")) << "Current is never saved";
    EXPECT_FALSE(saved.Read("Main", "inj_vol")) << "the periodic save writes the accumulators only";

    // The next save is again 244 counted ticks later.
    RemoveIni();
    Ticks(243);
    EXPECT_FALSE(IniExists());
    Ticks(1);
    EXPECT_TRUE(IniExists());
    form.reset();  // before the simulator goes
}

TEST_F(FormCycleTest, AFailingPeriodicSaveIsShownOncePerStreakRetriedOnEveryCountedTickAndStillRepaints) {
    WriteIni("[Main]\ndemo=1\n");
    MainFormLogic& f = MakeForm();
    Ticks(243);
    FolderGone();

    const int repaints = window.repaints;
    f.Timer1Timer();
    ASSERT_EQ(window.errors.size(), 1u) << "the first failure is shown";
    EXPECT_NE(window.errors[0].find("gone"), std::string::npos) << window.errors[0];
    EXPECT_GT(MainFormLogic::save_counter, 243) << "the counter stays above the threshold";
    Ticks(20);
    EXPECT_EQ(window.errors.size(), 1u) << "the same streak is not shown again";
    EXPECT_EQ(window.repaints, repaints + 21) << "the gauges are repainted on every failing tick";

    // Back again: the next counted tick saves and ends the streak.
    FolderBack();
    RemoveIni();
    f.Timer1Timer();
    EXPECT_TRUE(IniExists());
    EXPECT_EQ(MainFormLogic::save_counter, 0);
    EXPECT_EQ(window.errors.size(), 1u);

    // A new failure is a new streak and is shown again, 244 counted ticks later.
    FolderGone();
    Ticks(243);
    EXPECT_EQ(window.errors.size(), 1u);
    f.Timer1Timer();
    EXPECT_EQ(window.errors.size(), 2u);
    FolderBack();
}

TEST_F(FormCycleTest, AnIntervalOtherThan250MsMovesTheSaveByTheSameRule) {
    struct Row {
        int interval_ms;
        int saving_tick;  // the first counted tick with interval x tick / 1000 > 60
    };
    const Row rows[] = {{250, 244}, {1000, 61}, {300, 204}, {61000, 1}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.interval_ms);
        WriteIni("[Main]\ndemo=1\n");
        window = RecordingWindow();
        window.interval_ms = row.interval_ms;
        MainFormLogic::save_counter = 0;
        MakeForm();
        RemoveIni();
        Ticks(row.saving_tick - 1);
        EXPECT_FALSE(IniExists());
        Ticks(1);
        EXPECT_TRUE(IniExists());
        EXPECT_EQ(MainFormLogic::save_counter, 0);
        form.reset();
    }
}

}  // namespace
