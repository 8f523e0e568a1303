/*
 * Passes window events on to the logic while it exists; before StartLogic and after FinishLogic
 * the handlers do nothing and Dispatch gives 0.
 */
#include "app/main_form_host.h"

#include "frontend/frontend_exporter.h"

MainFormHost::~MainFormHost() = default;

void MainFormHost::StartLogic(FormSeparators separators) {
    // FormWindow is a private base, so the conversion has to happen here; make_unique could not do
    // it.
    FormWindow& window = *this;
    logic_ = std::make_unique<MainFormLogic>(
        window, separators, std::unique_ptr<FrontEndExporter>(new FrontEndExporter(SystemFrontEndExporter())));
}

void MainFormHost::FinishLogic() {
    logic_.reset();
}

long MainFormHost::Dispatch(unsigned Msg, std::uintptr_t wParam) { return logic_ ? logic_->Dispatch(Msg, wParam) : 0; }

void MainFormHost::Timer1Timer() {
    if (logic_) logic_->Timer1Timer();
}

void MainFormHost::Button1Click() {
    if (logic_) logic_->Button1Click();
}

void MainFormHost::Button2Click() {
    if (logic_) logic_->Button2Click();
}

void MainFormHost::EditorsChange() {
    if (logic_) logic_->EditorsChange();
}

void MainFormHost::pbGaugesPaint() {
    // Both gauge pointers start null, so a paint arriving before their creation draws nothing.
    if (logic_ && logic_->rpmGauge != nullptr && logic_->speedGauge != nullptr)
        DrawGauges(*logic_->rpmGauge, *logic_->speedGauge);
}
