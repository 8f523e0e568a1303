#include "shell/qt/main_unit.h"

#include "shell/qt/application.h"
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
    StartLogic(SystemSeparators());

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
    FinishLogic();
}

void TVIMK_MainForm::DrawGauges(TRoundGauge& rpmGauge, TRoundGauge& speedGauge) {
    ::pbGaugesPaint(rpmGauge, speedGauge);
}

void TVIMK_MainForm::SetCaption(const std::string& text) { setWindowTitle(Text(text)); }

void TVIMK_MainForm::SetStatus(const std::string& text) { lblStatus->setText(Text(text)); }

void TVIMK_MainForm::ShowReadouts(const ReadoutTexts& t) {
    ForEachReadout(*this, t, [](QLabel* panel, const std::string& text) { panel->setText(Text(text)); });
}

void TVIMK_MainForm::SetUpStatsTable() { ::SetUpStatsTable(sg1); }

void TVIMK_MainForm::ShowStatsTable(const StatsTableTexts& texts) { ShowStatsTableTexts(sg1, texts); }

EditorTexts TVIMK_MainForm::Editors() const {
    EditorTexts texts;
    ForEachEditor(*this, texts, [](const QLineEdit* edit, std::string& text) { text = edit->text().toStdString(); });
    return texts;
}

void TVIMK_MainForm::SetEditors(const EditorTexts& texts) {
    ForEachEditor(*this, texts, [](QLineEdit* edit, const std::string& text) { edit->setText(Text(text)); });
}

void TVIMK_MainForm::ConnectEditorsChange() {
    for (QLineEdit* edit : {Edit1, Edit2, Edit3})
        connect(edit, &QLineEdit::textChanged, this, [this] { EditorsChange(); });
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
