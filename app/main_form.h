#pragma once
// Subsystem: the main cycle.
// The main form's behaviour, apart from any toolkit: its construction and
// destruction steps, the main cycle Timer1Timer, the two buttons, the power
// notifications and the saves. It owns the settings, the link's window side (port,
// reader-thread reference, fresh-data flag, its copy of the snapshot), the five
// statistics bound to that copy, the gauges and the front-end exporter, and acts on
// its window only through FormWindow. Main thread only.
//
// Errors raised in the handlers (a tick, a click, a power notification) are shown by
// the window's error display without waiting, and the handler returns: the event
// loop and the cycle go on. A box says a thing once: a vimk.ini that cannot be read
// is told at start and never again in that run; failing saves are told by one box
// for the whole streak, until a save succeeds; the final saves add one box at most,
// and none with what the streak's box already said.

#include "app/form_separators.h"
#include "app/form_window.h"
#include "app/settings_file.h"
#include "ecu/link/serial_port.h"
#include "frontend/frontend_exporter.h"
#include "platform/power.h"
#include "trip/trip_stats.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class TRoundGauge;

inline constexpr unsigned WM_POWERBROADCAST = platform::kWmPowerBroadcast;
inline constexpr std::uintptr_t PBT_APMQUERYSUSPEND = platform::kPbtApmQuerySuspend;
inline constexpr std::uintptr_t PBT_APMRESUMESUSPEND = platform::kPbtApmResumeSuspend;

class MainFormLogic {
public:
    // The construction steps, in this order: read vimk.ini (settings and the four
    // stored accumulators), set the caption, fill the editors and only then connect
    // their change handler, set up the table, clear Current, create the gauges.
    // Opens no port: the first tick does. A vimk.ini that is there but cannot be read
    // as ours is shown once, for the whole run; the form then runs on the defaults
    // and never saves over that file, so the totals in it are kept. The window must
    // outlive the logic.
    MainFormLogic(FormWindow& window, FormSeparators separators,
                  std::unique_ptr<FrontEndExporter> exporter);
    // Stops the timer and the link (waiting for the reader thread while serving its
    // calls), saves the accumulators, takes the editors back and saves the settings,
    // frees the gauges. Errors of the saves go to the window's shutdown display, in
    // one box, unless that streak of failures was told already.
    ~MainFormLogic();
    MainFormLogic(const MainFormLogic&) = delete;
    MainFormLogic& operator=(const MainFormLogic&) = delete;

    // The message entry. WM_POWERBROADCAST runs the power handling and gives 1;
    // every other message is nobody's and gives 0.
    long Dispatch(unsigned Msg, std::uintptr_t wParam);
    // The main cycle, on every tick of Timer1.
    void Timer1Timer();
    void Button1Click();  // "СБРОС": clears Trip
    void Button2Click();  // "ЗАПРАВКА": clears Tank
    // The editors' change handler: their texts into the settings.
    void EditorsChange();

    const FormSeparators separators;
    MainSettings settings;

private:
    std::unique_ptr<LinkWindowState> link_holder_;  // see the destructor

public:
    LinkWindowState& link;
    // Bound for good to the accumulators of the window's snapshot, in this order.
    TripStats current_stats;
    TripStats trip_stats;
    TripStats total_stats;
    TripStats traffic_stats;
    TripStats tank_stats;

    TRoundGauge* rpmGauge = nullptr;
    TRoundGauge* speedGauge = nullptr;

    // Counted ticks since the last periodic save; one per process, so a new form or a
    // resume goes on from where it was.
    static std::int32_t save_counter;

private:
    void Tick();
    long WMPowerBroadcast(std::uintptr_t wParam);
    // Asks the reader thread to stop and waits up to bound (serving its calls), then
    // closes the port if no thread is left to use it.
    void StopLink(std::chrono::milliseconds bound);

    // The two saves of the form (the settings after the editors are taken back). Each
    // gives the message of its failure, or nothing when it saved, which ends a streak
    // of failures. Neither may run when saves_refused_.
    std::optional<std::string> SaveTotals();
    std::optional<std::string> SaveSettings();
    // A failed save while the form runs: shown without waiting, once per streak.
    void TellFailedSave(const std::string& failure);

    FormWindow& window_;
    std::unique_ptr<FrontEndExporter> frontend_exporter_;
    // The message of the box shown for the failures since the last save that
    // succeeded; nothing when no box was shown since.
    std::optional<std::string> save_failure_shown_;
    // vimk.ini could not be read at start: it is never written in this run.
    bool saves_refused_ = false;
};
