// The form's life on a recording window: the construction steps and their order,
// the two buttons, the power entry (suspend query and resume), the destruction
// steps and what they leave in vimk.ini, and a vimk.ini that cannot be read.

#include "tests/app/form_fixture.h"
#include "tests/app/sim_ecu.h"

#include "lib/global_lock.h"
#include "lib/lock_object.h"

#include <filesystem>
#include <thread>

namespace {

using FormLifecycleTest = FormTest;

// An accumulator of a running reader thread's own snapshot, read under the lock it
// integrates under.
TripAccumulator ThreadAccumulator(TReadThread* thread, TripAccumulator EngineSnapshot::*which) {
    // The return value is copied before guard is destroyed, so the whole accumulator is read under
    // the lock. Returning a reference instead would let the caller read it while the thread
    // integrates.
    lib::Locker guard(&global_lock);
    return thread->snapshot.*which;
}

// The file gives each accumulator a different distance, so a section loaded into the wrong one
// fails its check. It also gives [Current] a distance of 9, which must not show up in the
// snapshot.
TEST_F(FormLifecycleTest, ConstructionLoadsTheFileAndSetsTheWindowUpInOrderWithoutTouchingTheLink) {
    WriteIni(
        "[Main]\nCOM=/dev/ttyUSB7\ninj_vol=170\nspeed=0x10\ncyl=6\ndemo=1\n"
        "[Total]\ninj=5000\ntrip=120.5\ntime=2.5\n[Trip]\ntrip=10\n[Traffic]\ntime=0.5\n[Tank]\ntrip=300\n"
        "[Current]\ntrip=9\n");
    MainFormLogic& f = MakeForm();
    // The editors' text joins inj_vol, speed and cyl in that order. The file's speed=0x10 is
    // already the number 16 here, so the editor shows it in decimal.
    const std::vector<std::string> steps{"caption Orlimax", "editors 170|16|6", "editors connected",
                                         "table set up", "gauges created"};
    EXPECT_EQ(window.calls, steps) << "the editors are filled before their handler is connected";
    EXPECT_TRUE(window.errors.empty());

    EXPECT_EQ(f.settings.COM, "/dev/ttyUSB7");
    EXPECT_TRUE(f.link.demo);
    EXPECT_EQ(f.link.snapshot.Total.trip, 120.5);
    EXPECT_EQ(f.link.snapshot.Total.inj, 5000);
    EXPECT_EQ(f.link.snapshot.Trip.trip, 10);
    EXPECT_EQ(f.link.snapshot.Traffic.time, 0.5);
    EXPECT_EQ(f.link.snapshot.Tank.trip, 300);
    EXPECT_EQ(f.link.snapshot.Current.trip, 0) << "Current starts from zero";
    // Addresses are compared, not values: statistics bound to a copy would hold equal figures now
    // and miss every later hand-over.
    EXPECT_EQ(&f.total_stats.acc, &f.link.snapshot.Total) << "statistics bound to the form's copy";
    EXPECT_EQ(&f.traffic_stats.acc, &f.link.snapshot.Traffic);
    EXPECT_EQ(&f.tank_stats.acc, &f.link.snapshot.Tank);
    EXPECT_EQ(f.link.read_thread, nullptr);
    EXPECT_EQ(f.link.port, 0) << "the first tick opens the port, not the constructor";
    ASSERT_NE(f.rpmGauge, nullptr);
    ASSERT_NE(f.speedGauge, nullptr);

    // Every change of an editor is taken at once; an unparsable text gives the default.
    window.Type(&EditorTexts::edit3, "abc");
    // The file set cyl to 6, so 4 shows that a bad text falls back to the default and not to the
    // last good value.
    EXPECT_EQ(f.settings.cyl, 4);
    window.Type(&EditorTexts::edit3, "8");
    EXPECT_EQ(f.settings.cyl, 8);

    // Emptied so that front() below is the first step of the destruction and not one of the
    // construction.
    window.calls.clear();
    form.reset();
    ASSERT_FALSE(window.calls.empty());
    EXPECT_EQ(window.calls.front(), "timer stop");
    EXPECT_TRUE(window.shutdown_errors.empty());
    // Loaded only after form.reset(), because the destructor writes the settings and accumulators.
    // In the checks below, value_or("?") turns a missing key into a plain mismatch instead of an
    // access to an empty optional.
    const IniFile ini = Ini();
    EXPECT_EQ(ini.Read("Main", "cyl").value_or("?"), "8") << "the editors are read back at exit";
    EXPECT_EQ(ini.Read("Main", "speed").value_or("?"), "16") << "hexadecimal written back in decimal";
    EXPECT_EQ(ini.Read("Main", "inj_vol").value_or("?"), "170");
    EXPECT_EQ(ini.Read("Main", "demo").value_or("?"), "1") << "demo is left as it was";
    EXPECT_EQ(ini.Read("Total", "trip").value_or("?"), "120.5");
    EXPECT_EQ(ini.Read("Tank", "trip").value_or("?"), "300");
}

TEST_F(FormLifecycleTest, TheEditorsAreTakenBackAtExitEvenWhenNoChangeWasSeen) {
    WriteIni("[Main]\ncyl=6\n");
    MakeForm();
    // Assigning the field directly skips the change handler that Type() sets off, so settings
    // still holds the old value until the destructor reads the editors. The decimal comma is
    // accepted there, and the file gets 0.25.
    window.editors.edit1 = "0,25";  // written behind the handler's back
    form.reset();
    EXPECT_EQ(Ini().Read("Main", "inj_vol").value_or("?"), "0.25") << "read with either separator";
}

// The buttons clear in the reader thread's snapshot and in the form's own copy, so
// a press is never lost: not without a thread, not when the thread ends before its
// next hand-over.
TEST_F(FormLifecycleTest, EveryButtonPressTakesEffectAndStays) {
    // Pointers to members let one body test both buttons: click is the handler, cleared the
    // accumulator it must zero, and kept the one the other button clears, which must survive.
    struct Row {
        const char* legend;
        void (MainFormLogic::*click)();
        TripAccumulator EngineSnapshot::*cleared;
        TripAccumulator EngineSnapshot::*kept;
    };
    const Row rows[] = {
        {"Button1 (СБРОС) clears Trip", &MainFormLogic::Button1Click, &EngineSnapshot::Trip, &EngineSnapshot::Tank},
        {"Button2 (ЗАПРАВКА) clears Tank", &MainFormLogic::Button2Click, &EngineSnapshot::Tank, &EngineSnapshot::Trip},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.legend);
        SimEcu sim(dir.path(), {"--profile", "motorway"});
        ASSERT_FALSE(sim.device().empty());
        WriteIni("[Main]\nCOM=" + sim.device() +
                 "\n[Total]\ntrip=100\n[Trip]\ntrip=10\ninj=10\ntime=1\n[Traffic]\ntrip=3\n"
                 "[Tank]\ntrip=50\ninj=50\ntime=2\n");
        // No form exists at this point, so nothing is using the window being replaced. MakeForm
        // then sets window.logic on the fresh one.
        window = RecordingWindow();
        MainFormLogic& f = MakeForm();

        // Without a thread (the port not opened yet).
        (f.*row.click)();
        // The row's file gives trip, inj and time nonzero values in both accumulators a button can
        // clear, so each zero here comes from the press and not from the load.
        EXPECT_EQ((f.link.snapshot.*row.cleared).trip, 0);
        EXPECT_EQ((f.link.snapshot.*row.cleared).inj, 0);
        EXPECT_EQ((f.link.snapshot.*row.cleared).time, 0);
        EXPECT_GT((f.link.snapshot.*row.kept).trip, 0);
        EXPECT_EQ(f.link.snapshot.Total.trip, 100);
        EXPECT_EQ(f.link.snapshot.Traffic.trip, 3);
        // The file's value again, for the press with a thread.
        (f.link.snapshot.*row.cleared).trip = 40;

        // With a thread whose first sample is handed over, and whose next poll fails
        // (the ECU falls silent): the press comes after the last hand-over.
        f.Timer1Timer();
        TReadThread* thread = f.link.read_thread;
        ASSERT_NE(thread, nullptr);
        // The simulator must answer one read before it falls silent, otherwise there would be no
        // sample to hand over and the wait for fresh_data would run out.
        ASSERT_TRUE(sim.WaitForAnsweredReads(1));
        ASSERT_TRUE(sim.SilenceForGood());
        ASSERT_TRUE(PumpUntil([&] { return f.link.fresh_data; }));
        // The distance was set to 40 before the tick that started the thread, so at least 40 here
        // shows that the thread began from the form's copy and handed it back.
        ASSERT_GE((f.link.snapshot.*row.cleared).trip, 40);
        (f.*row.click)();
        EXPECT_EQ((f.link.snapshot.*row.cleared).trip, 0);
        // The failed poll ends the thread, and read_thread becomes null while the test pumps. This
        // thread makes no further hand-over that could carry the cleared figure back.
        ASSERT_TRUE(PumpUntil([&] { return f.link.read_thread == nullptr; }));
        f.Timer1Timer();
        ASSERT_NE(f.link.read_thread, nullptr);
        // If the press had cleared only the ended thread's snapshot, the new thread would start
        // from 40 or more. The bound of 1 leaves room for what it may have integrated before this
        // read.
        EXPECT_LT(ThreadAccumulator(f.link.read_thread, row.cleared).trip, 1)
            << "the next thread starts from the cleared copy";
        EXPECT_GT(ThreadAccumulator(f.link.read_thread, row.kept).trip, 1);
        EXPECT_GE(ThreadAccumulator(f.link.read_thread, &EngineSnapshot::Total).trip, 100);
        // Destroyed inside the loop because the destructor saves to vimk.ini. If the form lived on
        // until the next MakeForm, the new form would load first and the old one would then save
        // over that round's file.
        form.reset();
    }
}

// Here the thread keeps running after the presses. Clearing the form's copy alone would not be
// enough, since the next hand-over would bring back distances of 10 and 50.
TEST_F(FormLifecycleTest, ButtonsClearTheRunningThreadsSnapshotUnderTheLock) {
    SimEcu sim(dir.path(), {"--profile", "motorway"});
    ASSERT_FALSE(sim.device().empty());
    WriteIni("[Main]\nCOM=" + sim.device() + "\n[Trip]\ntrip=10\n[Tank]\ntrip=50\n");
    MainFormLogic& f = MakeForm();
    f.Timer1Timer();
    ASSERT_TRUE(PumpUntil([&] { return f.link.fresh_data; }));
    ASSERT_GE(f.link.snapshot.Trip.trip, 10);
    f.Button1Click();
    f.Button2Click();
    EXPECT_EQ(f.link.snapshot.Trip.trip, 0);
    EXPECT_EQ(f.link.snapshot.Tank.trip, 0);
    // The thread integrates on from zero: its next hand-over is far below the old totals.
    f.link.fresh_data = false;
    // fresh_data was lowered just above, so this waits for a hand-over made after the presses.
    // With the flag still up it would return at once, and the zeros already in the copy would
    // prove nothing.
    ASSERT_TRUE(PumpUntil([&] { return f.link.fresh_data; }));
    EXPECT_LT(f.link.snapshot.Trip.trip, 1);
    EXPECT_LT(f.link.snapshot.Tank.trip, 1);
    EXPECT_GT(f.link.snapshot.Tank.trip, 0) << "and it does integrate";
}

TEST_F(FormLifecycleTest, SuspendQueryStopsAndSavesResumeRestartsCurrent) {
    SimEcu sim(dir.path(), {"--profile", "motorway"});
    ASSERT_FALSE(sim.device().empty());
    WriteIni("[Main]\nCOM=" + sim.device() + "\n[Total]\ntrip=100\n");
    MainFormLogic& f = MakeForm();
    Ticks(3);
    // Waits for a nonzero Current time as well as for data, because the checks after the resume
    // can only show that Current was cleared if it held something before.
    ASSERT_TRUE(PumpUntil([&] { return f.link.fresh_data && f.link.snapshot.Current.time > 0; }));
    const std::int32_t counter = MainFormLogic::save_counter;

    window.calls.clear();
    EXPECT_EQ(f.Dispatch(WM_POWERBROADCAST, PBT_APMQUERYSUSPEND), 1) << "the suspend is granted";
    EXPECT_EQ(window.calls, std::vector<std::string>{"timer stop"});
    EXPECT_EQ(f.link.read_thread, nullptr) << "the link is stopped";
    EXPECT_EQ(f.link.port, 0);
    const IniFile saved = Ini();
    // The reader thread is gone by now, so the snapshot stands still and can be compared with the
    // file. Both sides are texts: RealText with a point gives the form in which the file keeps the
    // number.
    EXPECT_EQ(saved.Read("Total", "trip").value_or("?"), RealText(f.link.snapshot.Total.trip, '.'));
    EXPECT_GT(f.link.snapshot.Total.trip, 100);
    // A copy, not a reference: it keeps the totals at the suspend while the snapshot goes on
    // growing after the resume.
    const TripAccumulator total = f.link.snapshot.Total;
    ASSERT_GT(f.link.snapshot.Current.time, 0);

    // Notifications other than resume change nothing while suspended.
    window.calls.clear();
    // Each of these is answered with 1 like the handled events, so the return value alone does not
    // show that something was done. The empty call list and the stopped timer below show that
    // nothing was.
    for (std::uintptr_t other : {std::uintptr_t{4}, std::uintptr_t{10}, std::uintptr_t{18}})
        EXPECT_EQ(f.Dispatch(WM_POWERBROADCAST, other), 1) << other;
    EXPECT_EQ(f.Dispatch(0x0010, 0), 0) << "other messages are not the form's";
    // The resume code under another message must do nothing: the message is checked as well as its
    // parameter, or the timer would start here.
    EXPECT_EQ(f.Dispatch(0x0010, PBT_APMRESUMESUSPEND), 0);
    EXPECT_TRUE(window.calls.empty());
    EXPECT_FALSE(window.timer_active);

    EXPECT_EQ(f.Dispatch(WM_POWERBROADCAST, PBT_APMRESUMESUSPEND), 1);
    EXPECT_EQ(window.calls, std::vector<std::string>{"timer start"});
    EXPECT_EQ(f.link.snapshot.Current.time, 0);
    EXPECT_EQ(f.link.snapshot.Current.trip, 0);
    EXPECT_EQ(f.link.snapshot.Total.trip, total.trip) << "the other accumulators go on";
    EXPECT_EQ(MainFormLogic::save_counter, counter) << "the save counter goes on from where it was";

    f.Timer1Timer();
    ASSERT_NE(f.link.read_thread, nullptr) << "the link comes back on the next tick";
    // The new thread may already have integrated a little before this read, so the bound is 0.001
    // h, or 3.6 s, and not zero.
    EXPECT_LT(ThreadAccumulator(f.link.read_thread, &EngineSnapshot::Current).time, 0.001)
        << "the new thread takes over the cleared Current";
    EXPECT_EQ(MainFormLogic::save_counter, counter + 1);
    ASSERT_TRUE(PumpUntil([&] { return f.link.fresh_data && f.link.snapshot.Current.time > 0; }));
    f.Timer1Timer();
    EXPECT_EQ(window.status, "Данные получены");
    // Current and Total grow by the same intervals after the resume, so Current's time may reach
    // but not exceed Total's growth; 1e-9 covers equality and rounding. Had Current kept 0.0002 h
    // from before and gained 0.0001 h, it would show 0.0003 h against a growth of 0.0001 h.
    EXPECT_LT(f.link.snapshot.Current.time, f.link.snapshot.Total.time - total.time + 1e-9)
        << "Current counts from the resume on";
}

TEST_F(FormLifecycleTest, ASuspendWithoutALinkOnlyStopsTheTimerAndSaves) {
    WriteIni("[Main]\nCOM=/dev/vimk-no-such-port\n[Tank]\ntrip=7\n");
    MainFormLogic& f = MakeForm();
    Ticks(2);
    // With the file removed, whatever is read afterwards was written by the suspend. That is why a
    // missing COM shows that the settings were not saved, though the original file had it.
    RemoveIni();
    window.calls.clear();
    EXPECT_EQ(f.Dispatch(WM_POWERBROADCAST, PBT_APMQUERYSUSPEND), 1);
    EXPECT_EQ(window.calls, std::vector<std::string>{"timer stop"});
    EXPECT_EQ(Ini().Read("Tank", "trip").value_or("?"), "7");
    EXPECT_FALSE(Ini().Read("Main", "COM")) << "the suspend saves the accumulators only";
}

TEST_F(FormLifecycleTest, AFailedSaveAtASuspendIsShownAndTheSuspendStillGranted) {
    WriteIni("[Main]\nCOM=/dev/vimk-no-such-port\n");
    MainFormLogic& f = MakeForm();
    // The program directory now points at a subfolder that does not exist, so the save fails; its
    // name, "gone", is what the error text is searched for below.
    FolderGone();
    EXPECT_EQ(f.Dispatch(WM_POWERBROADCAST, PBT_APMQUERYSUSPEND), 1);
    EXPECT_FALSE(window.timer_active);
    ASSERT_EQ(window.errors.size(), 1u) << "shown without waiting";
    EXPECT_NE(window.errors[0].find("gone"), std::string::npos) << window.errors[0];
    // Restored before the resume and before TearDown destroys the form, so the final save has its
    // folder again.
    FolderBack();
    EXPECT_EQ(f.Dispatch(WM_POWERBROADCAST, PBT_APMRESUMESUSPEND), 1);
    EXPECT_TRUE(window.timer_active);
}

TEST_F(FormLifecycleTest, ErrorsOfTheFinalSavesAreShownAndTheFormStillGoes) {
    WriteIni("[Main]\ndemo=1\n");
    MainFormLogic& f = MakeForm();
    f.Timer1Timer();
    // demo=1 supplies samples without a port, so a live reader thread is present when the form is
    // destroyed.
    ASSERT_TRUE(PumpUntil([&] { return f.link.fresh_data; }));
    FolderGone();
    form.reset();
    ASSERT_EQ(window.shutdown_errors.size(), 1u) << "the accumulators and the settings fail alike: one box";
    EXPECT_NE(window.shutdown_errors[0].find("gone"), std::string::npos) << window.shutdown_errors[0];
    EXPECT_TRUE(window.errors.empty());
    // TearDown waits too, but only after the folder is back. Waiting here shows that the threads
    // end even though the final saves failed.
    EXPECT_TRUE(platform::WaitForAllThreadsGone(std::chrono::seconds(20)));
    FolderBack();
}

TEST_F(FormLifecycleTest, AFileThatCannotBeReadIsShownOnceAndNeverSavedOver) {
    const std::string totals = "[Total]\r\ntrip=123456.7\r\n";
    struct Row {
        const char* legend;
        std::function<void(const std::string& path)> make;
    };
    const Row rows[] = {
        {"a directory in its place", [](const std::string& path) { std::filesystem::create_directory(path); }},
        {"UTF-16 text", [&](const std::string& path) {
             std::string utf16 = "\xff\xfe";
             // The braces build a string of two characters, c and a NUL. Parentheses would select
             // the count constructor and give c copies of NUL. As totals is plain ASCII, each pair
             // is a valid little-endian UTF-16 unit after the byte order mark.
             for (char c : totals) utf16 += std::string{c, '\0'};
             WriteBytes(path, utf16);
         }},
        {"a NUL byte among our lines", [&](const std::string& path) { WriteBytes(path, totals + std::string(1, '\0')); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.legend);
        // The previous round may have left a directory or a file here; remove_all takes either,
        // and also accepts a missing path in the first round.
        RemoveIni();
        row.make(IniPath());
        const std::string before = std::filesystem::is_directory(IniPath()) ? "" : ReadIni();
        window = RecordingWindow();
        MainFormLogic& f = MakeForm();
        ASSERT_EQ(window.errors.size(), 1u) << "the error is shown once, and the form is built";
        // rfind with position 0 can match only at the start, so a result of 0 means the call
        // begins with "error ".
        EXPECT_EQ(window.calls.front().rfind("error ", 0), 0u) << "before any other step";
        EXPECT_EQ(window.calls.back(), "gauges created");
        EXPECT_EQ(f.settings.COM, "COM1") << "the defaults";
        EXPECT_EQ(f.link.snapshot.Total.trip, 0);

        // It keeps polling and showing (demo stands in for a port), and its periodic
        // saves and its suspend save are refused without a box at every one of them.
        f.link.demo = true;
        Ticks(1);
        ASSERT_TRUE(PumpUntil([&] { return f.link.fresh_data; }));
        Ticks(250);
        EXPECT_TRUE(window.readouts);
        EXPECT_EQ(f.Dispatch(WM_POWERBROADCAST, PBT_APMQUERYSUSPEND), 1);
        // Still the one box from the construction, after 251 ticks and a suspend.
        EXPECT_EQ(window.errors.size(), 1u) << "the refused saves show nothing new";

        form.reset();
        // The destructor's save is the last chance to overwrite the file, so the comparison comes
        // after form.reset(). A directory has no text to read, and the same choice is made here as
        // for before.
        EXPECT_EQ(std::filesystem::is_directory(IniPath()) ? "" : ReadIni(), before)
            << "the file is never written over";
        EXPECT_TRUE(window.shutdown_errors.empty()) << "the start's box has told it for the whole run";
    }
}

}  // namespace
