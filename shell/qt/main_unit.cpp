#include "shell/qt/main_unit.h"

#include "shell/qt/application.h"
#include "frontend/frontend_exporter.h"
#include "shell/qt/gauges_page.h"
#include "shell/qt/paint_box.h"
#include "shell/qt/regional_separators.h"
#include "shell/qt/stats_table.h"
#include "ui/round_gauge.h"

#include <QGuiApplication>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdio>

TVIMK_MainForm* VIMK_MainForm = nullptr;

namespace {


QString Text(const std::string& s) { return QString::fromStdString(s); }

FormSeparators LocaleSeparators() {
    const RegionalSeparators separators = SystemSeparators();
    return {separators.decimal, separators.time};
}

}  // namespace

TVIMK_MainForm::TVIMK_MainForm(QWidget* Owner) : TVIMK_Form(Owner) {
    // The components the window adds to the form: the grid and the gauges' paint box.
    sg1 = CreateStatsGrid(TabSheet3);
    auto* gauges_layout = new QVBoxLayout(TabSheet4);
    gauges_layout->setContentsMargins(0, 0, 0, 0);
    pbGauges = new TPaintBox(TabSheet4);
    pbGauges->setObjectName(QStringLiteral("pbGauges"));
    gauges_layout->addWidget(pbGauges);

    // The logic acts on this window through its interface, and owns the export
    // thread on the session bus.
    FormWindow& window = *this;
    logic_ = std::make_unique<MainFormLogic>(
        window, LocaleSeparators(), std::unique_ptr<FrontEndExporter>(new FrontEndExporter(SystemFrontEndExporter())));

    connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });

    // Centred on the screen, created visible but minimised, as an in-car program starts.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame = geometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
    showMinimized();
    Timer1->start();
}

TVIMK_MainForm::~TVIMK_MainForm() { Finish(); }

void TVIMK_MainForm::Finish() {
    pbGauges->OnPaint = nullptr;
    // The pointer is cleared before the logic's destructor runs, so nothing that
    // runs meanwhile reaches a logic half destroyed.
    logic_.reset();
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
        ::pbGaugesPaint(*logic_->rpmGauge, *logic_->speedGauge);
}

void TVIMK_MainForm::SetCaption(const std::string& text) { setWindowTitle(Text(text)); }

void TVIMK_MainForm::SetStatus(const std::string& text) { lblStatus->setText(Text(text)); }

void TVIMK_MainForm::ShowReadouts(const ReadoutTexts& t) {
    pnlInj->setText(Text(t.pnlInj));
    pnlInjHour->setText(Text(t.pnlInjHour));
    pnlSpeed->setText(Text(t.pnlSpeed));
    pnlCur->setText(Text(t.pnlCur));
    pnlRPM->setText(Text(t.pnlRPM));
    pnlTrip->setText(Text(t.pnlTrip));
    pnlVolFull->setText(Text(t.pnlVolFull));
    pnlFullComp->setText(Text(t.pnlFullComp));
    pnlAvSpeed->setText(Text(t.pnlAvSpeed));
    pnlTime->setText(Text(t.pnlTime));
    pnlPrevFullComp->setText(Text(t.pnlPrevFullComp));
}

void TVIMK_MainForm::SetUpStatsTable() { ::SetUpStatsTable(sg1); }

void TVIMK_MainForm::ShowStatsTable(const StatsTableTexts& texts) {
    ShowStatsTableTexts(sg1, texts);
}

EditorTexts TVIMK_MainForm::Editors() const {
    return {Edit1->text().toStdString(), Edit2->text().toStdString(), Edit3->text().toStdString()};
}

void TVIMK_MainForm::SetEditors(const EditorTexts& texts) {
    Edit1->setText(Text(texts.edit1));
    Edit2->setText(Text(texts.edit2));
    Edit3->setText(Text(texts.edit3));
}

void TVIMK_MainForm::ConnectEditorsChange() {
    for (QLineEdit* edit : {Edit1, Edit2, Edit3}) {
        connect(edit, &QLineEdit::textChanged, this, [this] {
            if (logic_) logic_->EditorsChange();
        });
    }
}

void TVIMK_MainForm::CreateGauges(TRoundGauge*& rpmGauge, TRoundGauge*& speedGauge) {
    // The gauges page is redrawn four times a second. Qt widgets paint into a back
    // buffer already, so TabSheet4 needs nothing more to be double-buffered.

    // The gauges are sized from the paint box as it stands at creation: the page at
    // the window's design size. Layouts have not run before the window is shown, so
    // the page's size is taken from a layout pass, and the design size when the page
    // has none yet.
    if (layout() != nullptr) layout()->activate();
    if (Panel1->layout() != nullptr) Panel1->layout()->activate();
    if (TabSheet4->layout() != nullptr) TabSheet4->layout()->activate();
    if (pbGauges->width() < 2 || pbGauges->height() < 2 || !TabSheet4->testAttribute(Qt::WA_Resized))
        pbGauges->resize(kDesignGaugesWidth, kDesignGaugesHeight);
    ::CreateGauges(*pbGauges, rpmGauge, speedGauge);
    pbGauges->OnPaint = [this] { pbGaugesPaint(); };
}

void TVIMK_MainForm::RepaintGauges() { pbGauges->update(); }

void TVIMK_MainForm::StartTimer() { Timer1->start(); }

void TVIMK_MainForm::StopTimer() { Timer1->stop(); }

int TVIMK_MainForm::TimerInterval() const { return Timer1->interval(); }

void TVIMK_MainForm::ShowErrorWithoutWaiting(const std::string& message) {
    ::ShowExceptionWithoutWaiting(QString::fromLocal8Bit(message.c_str()));
}

void TVIMK_MainForm::ShowShutdownError(const std::string& message) {
    // A shutdown by a signal, or an end without a display, must not wait for a click
    // nobody will make: the journal only.
    if (EndingUnattended()) {
        std::fprintf(stderr, "%s: %s\n", kProgramTitle, message.c_str());
        std::fflush(stderr);
    } else {
        ShowException(QString::fromLocal8Bit(message.c_str()));
    }
}
