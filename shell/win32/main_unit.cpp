#include "shell/win32/main_unit.h"

#include "shell/win32/error_display.h"
#include "ui/gauge_pair.h"
#include "shell/win32/gauge_pair_paint.h"
#include "shell/win32/locale_separators.h"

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
    StartLogic(UserSeparators());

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
    FinishLogic();  // stops the link and saves everything
}

void TVIMK_MainForm::DrawGauges(TRoundGauge& rpmGauge, TRoundGauge& speedGauge) {
    DrawGaugesOverDials(GaugesCanvas(), rpmGauge, speedGauge);
}

void TVIMK_MainForm::ShowReadouts(const ReadoutTexts& t) {
    ForEachReadout(*this, t, [](Node* panel, const std::string& text) { panel->SetText(text); });
}

void TVIMK_MainForm::SetUpStatsTable() {
    StatsGrid& grid = sg1();
    for (int column = 1; column <= kStatsValueColumns; ++column)
        grid.SetCell(column, 0, kStatsColumnHeaders[column - 1]);
    grid.SetColCount(kStatsGridColumns);
    // Rows beyond the grid's size are written all the same; it keeps their texts.
    for (int row = 1; row <= kStatsValueRows; ++row) grid.SetCell(0, row, kStatsRowHeaders[row - 1]);
    grid.SetRowCount(kStatsGridRows);
    grid.SetColWidth(0, kStatsHeaderColumnWidth);
    grid.SetRowHeight(0, grid.DefaultRowHeight());
}

void TVIMK_MainForm::ShowStatsTable(const StatsTableTexts& texts) {
    ForEachStatsValueCell(texts, [this](int column, int row, const std::string& text) {
        sg1().SetCell(column, row, text);
    });
}

EditorTexts TVIMK_MainForm::Editors() const {
    EditorTexts texts;
    ForEachEditor(*this, texts, [](const Node* edit, std::string& text) { text = edit->Text(); });
    return texts;
}

void TVIMK_MainForm::SetEditors(const EditorTexts& texts) {
    ForEachEditor(*this, texts, [](Node* edit, const std::string& text) { edit->SetText(text); });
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

void TVIMK_MainForm::ShowShutdownError(const std::string& message) {
    if (ending_unattended_) {
        ::ShowExceptionWithoutWaiting(message);
    } else {
        ShowException(message);
    }
}
