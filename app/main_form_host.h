// Subsystem: the main cycle.
#pragma once
// The half of the main window that is the same in every toolkit: it owns the main
// form's logic, hands it the window's events (the timer, the buttons, the editors'
// changes, painting, the power notifications) and does nothing once the logic is
// gone. The shells derive their main windows from it and implement the window's
// side of FormWindow with their own widgets. Main thread only.

#include "app/form_window.h"
#include "app/main_form.h"

#include <cstdint>
#include <memory>

class TRoundGauge;

class MainFormHost : private FormWindow {
public:
    MainFormHost(const MainFormHost&) = delete;
    MainFormHost& operator=(const MainFormHost&) = delete;

    // The window's message entry, as the power notifications call it.
    long Dispatch(unsigned Msg, std::uintptr_t wParam);

    // The event handlers, as the window's components call them (tests call them directly).
    void Timer1Timer();
    void Button1Click();
    void Button2Click();
    void pbGaugesPaint();

    MainFormLogic& logic() { return *logic_; }
    // Whether the logic still runs (false once the window's end has run it down).
    bool Running() const { return logic_ != nullptr; }

protected:
    MainFormHost() = default;
    // The derived window has run FinishLogic() by now: the logic calls its window
    // while it is destroyed.
    ~MainFormHost() override;

    // Makes the logic on this window, with the export to the front-end on the
    // session bus; it reads vimk.ini and sets the window up.
    void StartLogic(FormSeparators separators);
    // The logic's destruction steps (the link stopped, everything saved, errors of the
    // saves shown), once: a second call does nothing. The pointer is cleared before
    // the logic's destructor runs, so nothing that runs meanwhile reaches a logic
    // half destroyed.
    void FinishLogic();
    // The editors' change handler.
    void EditorsChange();

    // Draws both gauges with their values on the window's gauges surface.
    virtual void DrawGauges(TRoundGauge& rpmGauge, TRoundGauge& speedGauge) = 0;

private:
    std::unique_ptr<MainFormLogic> logic_;
};

// Calls edit(editor, text) for each of a form's three editors Edit1, Edit2, Edit3,
// with its member of the editors' texts (EditorTexts, const or not).
template <class Form, class Texts, class Edit>
void ForEachEditor(Form& form, Texts& texts, Edit&& edit) {
    edit(form.Edit1, texts.edit1);
    edit(form.Edit2, texts.edit2);
    edit(form.Edit3, texts.edit3);
}
