#include "shell/win32/main_unit.h"

#include "shell/win32/error_display.h"
#include "ui/gauge_pair.h"
#include "shell/win32/gauge_pair_paint.h"
#include "shell/win32/locale_separators.h"
#include "frontend/frontend_exporter.h"

TVIMK_MainForm* VIMK_MainForm = nullptr;

TVIMK_MainForm::TVIMK_MainForm() {
    OnTimer1 = [this] { Timer1Timer(); };
    OnButton1Click = [this] { Button1Click(); };
    OnButton2Click = [this] { Button2Click(); };
    OnGaugesPaint = [this] { pbGaugesPaint(); };
    OnError = [](const std::string& message) { ShowExceptionWithoutWaiting(message); };
    OnDestroy = [this] { Finish(); };
    // The process ends as soon as the session's end has been answered.
    OnEndSession = [this] {
        NoteEndingUnattended();
        Finish();
    };

    // The logic acts on this window through its interface, and owns the export thread
    // to the front-end.
    FormWindow& window = *this;
    logic_ = std::make_unique<MainFormLogic>(
        window, UserSeparators(), std::unique_ptr<FrontEndExporter>(new FrontEndExporter(SystemFrontEndExporter())));

    // Centred on the screen, created visible but minimised, as an in-car program starts.
    ShowMinimisedCentred();
    StartTimer1();
}

TVIMK_MainForm::~TVIMK_MainForm() {
    Finish();
    OnError = nullptr;
}

void TVIMK_MainForm::Finish() {
    OnGaugesPaint = nullptr;
    logic_.reset();  // stops the link and saves everything
}

long TVIMK_MainForm::Dispatch(unsigned Msg, std::uintptr_t wParam) {
    return logic_ ? logic_->Dispatch(Msg, wParam) : 0;
}

void TVIMK_MainForm::Timer1Timer() {
    if (logic_) logic_->Timer1Timer();
}

void TVIMK_MainForm::Button1Click() {
    if (logic_) logic_->Button1Click();
}

void TVIMK_MainForm::Button2Click() {
    if (logic_) logic_->Button2Click();
}

void TVIMK_MainForm::pbGaugesPaint() {
    if (logic_ && logic_->rpmGauge != nullptr && logic_->speedGauge != nullptr)
        DrawGaugesOverDials(GaugesCanvas(), *logic_->rpmGauge, *logic_->speedGauge);
}

void TVIMK_MainForm::SetCaption(const std::string& text) { TVIMK_Form::SetCaption(text); }

void TVIMK_MainForm::SetStatus(const std::string& text) { SetComponentText("lblStatus", text); }

void TVIMK_MainForm::ShowReadouts(const ReadoutTexts& t) {
    SetComponentText("pnlInj", t.pnlInj);
    SetComponentText("pnlInjHour", t.pnlInjHour);
    SetComponentText("pnlSpeed", t.pnlSpeed);
    SetComponentText("pnlCur", t.pnlCur);
    SetComponentText("pnlRPM", t.pnlRPM);
    SetComponentText("pnlTrip", t.pnlTrip);
    SetComponentText("pnlVolFull", t.pnlVolFull);
    SetComponentText("pnlFullComp", t.pnlFullComp);
    SetComponentText("pnlAvSpeed", t.pnlAvSpeed);
    SetComponentText("pnlTime", t.pnlTime);
    SetComponentText("pnlPrevFullComp", t.pnlPrevFullComp);
}

void TVIMK_MainForm::SetUpStatsTable() {
    StatsGrid& grid = sg1();
    grid.SetCell(1, 0, "Всего");
    grid.SetCell(2, 0, "В пробках");
    grid.SetCell(3, 0, "Путь");
    grid.SetCell(4, 0, "После заправки");
    grid.SetCell(5, 0, "Текущие");
    grid.SetColCount(6);
    // Rows 6 and 7 are written while the grid has 6 rows; it keeps their texts.
    const char* row_headers[] = {"Потрачено топлива", "Расход топлива (л/ч)", "Расход топлива (л/100км)",
                                 "Стоимость (р)",     "Скорость (км/ч)",      "Путь (км)",
                                 "Время"};
    for (int row = 1; row <= 7; ++row) grid.SetCell(0, row, row_headers[row - 1]);
    grid.SetRowCount(8);
    grid.SetColWidth(0, 300);
    grid.SetRowHeight(0, grid.DefaultRowHeight());
}

void TVIMK_MainForm::ShowStatsTable(const StatsTableTexts& texts) {
    for (int column = 0; column < kStatsValueColumns; ++column) {
        for (int row = 0; row < kStatsValueRows; ++row) sg1().SetCell(column + 1, row + 1, texts.columns[column][row]);
    }
}

EditorTexts TVIMK_MainForm::Editors() const { return {EditText("Edit1"), EditText("Edit2"), EditText("Edit3")}; }

void TVIMK_MainForm::SetEditors(const EditorTexts& texts) {
    SetEditText("Edit1", texts.edit1);
    SetEditText("Edit2", texts.edit2);
    SetEditText("Edit3", texts.edit3);
}

void TVIMK_MainForm::ConnectEditorsChange() {
    OnEditChange = [this] {
        if (logic_) logic_->EditorsChange();
    };
}

void TVIMK_MainForm::CreateGauges(TRoundGauge*& rpmGauge, TRoundGauge*& speedGauge) {
    // The gauges page is redrawn four times a second; its paint box draws through a
    // bitmap (GdiCanvas), so the page is double-buffered as it is. The tab control's
    // page is a little larger than the design's, so the gauges are made to the
    // design's page, where they stand in the window as designed.
    // New gauges draw their dials anew.
    GaugesCanvas().ForgetBackdrop();
    MakeGauges(kDesignGaugesWidth, kDesignGaugesHeight, GaugesCanvas(), rpmGauge, speedGauge);
}

void TVIMK_MainForm::RepaintGauges() { TVIMK_Form::RepaintGauges(); }

void TVIMK_MainForm::StartTimer() { StartTimer1(); }

void TVIMK_MainForm::StopTimer() { StopTimer1(); }

int TVIMK_MainForm::TimerInterval() const { return Timer1Interval(); }

void TVIMK_MainForm::ShowErrorWithoutWaiting(const std::string& message) { ::ShowExceptionWithoutWaiting(message); }

void TVIMK_MainForm::ShowShutdownError(const std::string& message) {
    if (ending_unattended_) {
        ::ShowExceptionWithoutWaiting(message);
    } else {
        ShowException(message);
    }
}
