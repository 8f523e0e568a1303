#pragma once
// Subsystem: the main window.
// What the main form's logic needs of its window: texts to show, the editors to
// read and write, the timer, the gauges' surface and the error display. The
// logic (main_form.h) knows the window only through this interface; the program
// implements it with Qt widgets, tests with a recording fake. Main thread only.

#include "app/readout_texts.h"
#include "app/stats_table_texts.h"

#include <string>

class TRoundGauge;

// The program's title, shown on the window and on its message boxes.
inline constexpr const char* kProgramTitle = "Orlimax";

// The texts of the three hidden settings editors Edit1, Edit2, Edit3.
struct EditorTexts {
    std::string edit1;  // inj_vol, cm3/min
    std::string edit2;  // speed, pulses per km
    std::string edit3;  // cyl
};

class FormWindow {
public:
    virtual ~FormWindow() = default;

    virtual void SetCaption(const std::string& text) = 0;
    // The status line lblStatus.
    virtual void SetStatus(const std::string& text) = 0;
    // The eleven readout panels.
    virtual void ShowReadouts(const ReadoutTexts& texts) = 0;
    // Headers and size of the statistics table, once at construction.
    virtual void SetUpStatsTable() = 0;
    // The value cells of the statistics table: columns 1 to 5, rows 1 to 7.
    virtual void ShowStatsTable(const StatsTableTexts& texts) = 0;

    virtual EditorTexts Editors() const = 0;
    // Sets the texts; a change handler connected later does not see them.
    virtual void SetEditors(const EditorTexts& texts) = 0;
    // From now on every change of an editor's text calls the logic's EditorsChange.
    virtual void ConnectEditorsChange() = 0;

    // rpmGauge, then speedGauge, sized from the gauges' paint surface as it is now and
    // drawing on it; the caller owns both. Their paint draws them with their values.
    virtual void CreateGauges(TRoundGauge*& rpmGauge, TRoundGauge*& speedGauge) = 0;
    // Asks for the gauges to be drawn again (later, by the window's paint).
    virtual void RepaintGauges() = 0;

    // Timer1, whose ticks call the logic's Timer1Timer.
    virtual void StartTimer() = 0;
    virtual void StopTimer() = 0;
    virtual int TimerInterval() const = 0;  // ms

    // Shows an error and returns at once; the cycle goes on meanwhile.
    virtual void ShowErrorWithoutWaiting(const std::string& message) = 0;
    // The errors of the final saves, while the window is closing: one call at most.
    virtual void ShowShutdownError(const std::string& message) = 0;
};
