#pragma once
// Subsystem: the main cycle.
// The main window on Win32: the form with the statistics grid and the gauges' paint
// box, as the window of the main form's logic (app/main_form.h). It owns the form and
// the logic, forwards the timer, the buttons, the editors' changes and painting to
// it, and shows what the logic gives it. Main thread only.

#include "app/main_form_host.h"
#include "shell/win32/error_display.h"
#include "shell/win32/vimk_form.h"

#include <string>

class TVIMK_MainForm : public TVIMK_Form, public MainFormHost {
public:
    // Builds the form and the logic (which reads vimk.ini and sets the window up),
    // shows the window minimised and centred and starts Timer1. Opens no port: the
    // first tick does.
    TVIMK_MainForm();
    // The logic's destruction steps, if the window's end has not run them, then the form.
    ~TVIMK_MainForm() override;

    // The session or the console is ending: errors of the final saves are then shown
    // without waiting, since nobody clicks them before the process goes, and a box
    // that waits would keep the next save from running.
    void NoteEndingUnattended() { ending_unattended_ = true; }

private:
    // The logic's destruction steps: the link stopped, everything saved, errors of
    // the saves shown. Runs once, when the window is destroyed or the session ends.
    void Finish();
    void DrawGauges(TRoundGauge& rpmGauge, TRoundGauge& speedGauge) override;

    bool ending_unattended_ = false;

    // FormWindow: the components' texts.
    void SetCaption(const std::string& text) override { TVIMK_Form::SetCaption(text); }
    void SetStatus(const std::string& text) override { lblStatus->SetText(text); }
    void ShowReadouts(const ReadoutTexts& texts) override;
    EditorTexts Editors() const override;
    void SetEditors(const EditorTexts& texts) override;
    void ConnectEditorsChange() override {
        OnEditChange = [this] { EditorsChange(); };
    }
    // The grid sg1.
    void SetUpStatsTable() override;
    void ShowStatsTable(const StatsTableTexts& texts) override;
    // The paint box's canvas and the form's timer.
    void CreateGauges(TRoundGauge*& rpmGauge, TRoundGauge*& speedGauge) override;
    void RepaintGauges() override { TVIMK_Form::RepaintGauges(); }
    void StartTimer() override { StartTimer1(); }
    void StopTimer() override { StopTimer1(); }
    int TimerInterval() const override { return Timer1Interval(); }
    // Message boxes, without waiting when nobody is at the screen.
    void ShowErrorWithoutWaiting(const std::string& message) override { ::ShowExceptionWithoutWaiting(message); }
    void ShowShutdownError(const std::string& message) override;
};

// The program's one main window; filled by the entry.
extern TVIMK_MainForm* VIMK_MainForm;
