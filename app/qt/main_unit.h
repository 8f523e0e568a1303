#pragma once
// The main window: the form with its behaviour. It owns the settings, the link's
// window side (port, reader-thread reference, fresh-data flag, its copy of the
// snapshot), the five statistics bound to that copy, the table, the gauges and
// their paint box. Its main cycle Timer1Timer runs every 250 ms and is the only
// place where the window acts on the link; Dispatch takes the power notifications
// (536 with wParam 0 for a suspend query and 7 for resume) that the logind adapter
// translates. Main thread only.

#include "lib/global_lock.h"
#include "app/settings_file.h"
#include "platform/qt/logind_power.h"
#include "ecu/link/serial_port.h"
#include "platform/frontend_transport.h"
#include "trip/trip_stats.h"
#include "ui/qt/regional_separators.h"
#include "ui/qt/vimk_form.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

class QTableWidget;
class TPaintBox;
class TRoundGauge;

inline constexpr unsigned WM_POWERBROADCAST = platform::kWmPowerBroadcast;
inline constexpr std::uintptr_t PBT_APMQUERYSUSPEND = platform::kPbtApmQuerySuspend;
inline constexpr std::uintptr_t PBT_APMRESUMESUSPEND = platform::kPbtApmResumeSuspend;

class TVIMK_MainForm : public TVIMK_Form {
public:
    // Reads vimk.ini, builds the window and its state, shows it minimised and centred
    // and starts Timer1. Opens no port: the first tick does. A vimk.ini that is there
    // but cannot be read as ours is shown once; the window then runs on the defaults
    // and never saves over that file, so the totals in it are kept.
    explicit TVIMK_MainForm(QWidget* Owner = nullptr);
    // Stops the link (waiting for the reader thread while serving its calls), saves the
    // accumulators and the settings and frees the gauges. Errors of the saves are shown.
    ~TVIMK_MainForm() override;

    // The window's message entry. WM_POWERBROADCAST runs the power handling and gives 1;
    // every other message is nobody's and gives 0.
    long Dispatch(unsigned Msg, std::uintptr_t wParam);

    // The main cycle (also called directly by tests).
    void Timer1Timer();
    void Button1Click();  // "СБРОС": clears Trip
    void Button2Click();  // "ЗАПРАВКА": clears Tank
    void pbGaugesPaint();

    // The window's state.
    const RegionalSeparators separators;  // read from the locale once, at start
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

    QTableWidget* sg1 = nullptr;
    TPaintBox* pbGauges = nullptr;
    TRoundGauge* rpmGauge = nullptr;
    TRoundGauge* speedGauge = nullptr;

    // Counted ticks since the last periodic save; one per process, so a new window or a
    // resume goes on from where it was.
    static std::int32_t save_counter;

private:
    long WMPowerBroadcast(std::uintptr_t wParam);
    // Asks the reader thread to stop and waits up to bound (serving its calls), then
    // closes the port if no thread is left to use it.
    void StopLink(std::chrono::milliseconds bound);
    void ApplyEditors();

    // The three saves of the window. Each refuses, with the error of the start, to
    // write over a vimk.ini that could not be read when the window was built.
    void SaveTotals();
    void SaveSettings();
    void ThrowIfSavesRefused() const;

    bool periodic_save_failing_ = false;  // a failure of the periodic save was shown
    // Why vimk.ini could not be read at start; empty when it was read (or missing).
    std::string saves_refused_;
    FrontEndExporter frontend_exporter_ = SessionBusFrontEndExporter();  // export thread, session bus
};

// The program's one main window; filled by the entry.
extern TVIMK_MainForm* VIMK_MainForm;
