#pragma once
// Subsystem: the main cycle.
// The main window: the Qt form with the statistics grid and the gauges' paint box,
// as the window of the main form's logic (app/main_form.h). It owns the widgets and
// the logic, forwards the timer, the buttons, the editors' changes, painting and the
// power notifications to it, and shows what the logic gives it. Main thread only.

#include "app/main_form_host.h"
#include "shell/qt/vimk_form.h"

#include <string>

class QTableWidget;
class TPaintBox;

class TVIMK_MainForm : public TVIMK_Form, public MainFormHost {
public:
    // Builds the widgets and the logic (which reads vimk.ini and sets the window
    // up), shows the window minimised and centred and starts Timer1. Opens no port:
    // the first tick does.
    explicit TVIMK_MainForm(QWidget* Owner = nullptr);
    // Finish(), then the widgets.
    ~TVIMK_MainForm() override;

    // The logic's destruction steps (the link stopped, everything saved, errors of
    // the saves shown), once: a second call, or the destructor after it, does
    // nothing. The window stays, with its handlers doing nothing.
    void Finish();

    QTableWidget* sg1 = nullptr;
    TPaintBox* pbGauges = nullptr;

private:
    void DrawGauges(TRoundGauge& rpmGauge, TRoundGauge& speedGauge) override;

    // FormWindow: the widgets' texts.
    void SetCaption(const std::string& text) override;
    void SetStatus(const std::string& text) override;
    void ShowReadouts(const ReadoutTexts& texts) override;
    EditorTexts Editors() const override;
    void SetEditors(const EditorTexts& texts) override;
    void ConnectEditorsChange() override;
    // The grid sg1.
    void SetUpStatsTable() override;
    void ShowStatsTable(const StatsTableTexts& texts) override;
    // The paint box and the timer.
    void CreateGauges(TRoundGauge*& rpmGauge, TRoundGauge*& speedGauge) override;
    void RepaintGauges() override;
    void StartTimer() override;
    void StopTimer() override;
    int TimerInterval() const override;
    // Message boxes, or the journal when nobody is at the screen.
    void ShowErrorWithoutWaiting(const std::string& message) override;
    void ShowShutdownError(const std::string& message) override;
};

// The program's one main window; filled by the entry.
extern TVIMK_MainForm* VIMK_MainForm;
