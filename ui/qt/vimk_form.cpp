// The form is laid out in fixed pixels for a small in-car screen: positions are relative
// to the parent's client area (for the readout page, the page below the tab buttons).
// Only the two bars follow a resized window: the bottom bar keeps its height at the
// bottom and the page control fills the rest, as the original alignments do.

#include "ui/qt/vimk_form.h"

#include "ui/qt/shade_bevel.h"
#include "ui/text_rules.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <string>

namespace {

// The classic 3-D colours: highlight, shadow and the dark shadow (cl3DDkShadow).
const QColor kHighlight(0xFF, 0xFF, 0xFF);
const QColor kShadow(0x80, 0x80, 0x80);
const QColor kDarkShadow(0x40, 0x40, 0x40);
const QColor kLime(0x00, 0xFF, 0x00);
const QColor kYellow(0xFF, 0xFF, 0x00);

constexpr int kBevel = 2;  // px of each readout bevel

// Flat tab buttons: no button face, the active page's tab pushed in.
const char* const kFlatTabs =
    "QTabBar::tab { color: #FFFF00; background: transparent; border: 2px solid transparent;"
    " padding: 0px 10px; margin: 2px 4px 2px 0px; }"
    "QTabBar::tab:selected { border-color: #808080 #FFFFFF #FFFFFF #808080; }";

QFont WindowFont(int pixels) {
    QFont font(QStringLiteral("Arial Narrow"));
    font.setPixelSize(pixels);
    return font;
}

// A readout panel: a raised outer bevel and a lowered inner one just inside it,
// with the text centred within both. It keeps the frame settings of a raised
// panel (they set its contents rectangle) but paints everything itself with one
// painter and filled strips for the bevels: several panels change four times a
// second, and the frame's stroked lines were most of their cost.
class ReadoutPanel : public QLabel {
  public:
    ReadoutPanel(QWidget* parent, const QColor& text_colour) : QLabel(parent) {
        setFrameStyle(QFrame::Panel | QFrame::Raised);
        setLineWidth(kBevel);
        setContentsMargins(kBevel, kBevel, kBevel, kBevel);
        setAlignment(Qt::AlignCenter);
        QFont font(QStringLiteral("Arial"));
        font.setPixelSize(29);
        font.setBold(true);
        setFont(font);
        QPalette pal = palette();
        pal.setColor(QPalette::Window, kDarkShadow);
        pal.setColor(QPalette::WindowText, text_colour);
        setPalette(pal);
        setAutoFillBackground(true);
    }

  protected:
    // The face is filled already (auto-filled background).
    void paintEvent(QPaintEvent* /*event*/) override {
        QPainter painter(this);
        const QColor light = palette().color(QPalette::Light);
        const QColor dark = palette().color(QPalette::Dark);
        // In this order, so a text too long for the panel runs over the outer
        // bevel but under the inner one.
        DrawShadeBevel(painter, rect(), light, dark, kBevel);
        if (!text().isEmpty()) {
            painter.setPen(palette().color(foregroundRole()));
            painter.drawText(contentsRect(), static_cast<int>(alignment()), text());
        }
        DrawShadeBevel(painter, rect().adjusted(kBevel, kBevel, -kBevel, -kBevel), dark, light, kBevel);
    }
};

QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text, int left, int top) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    label->move(left, top);
    label->adjustSize();  // sized to its text
    label->lower();       // beneath the panels and buttons it may touch, as plain labels are
    return label;
}

QLabel* MakeReadout(QWidget* parent, const char* name, const QString& text, int left, int top,
                    const QColor& text_colour) {
    auto* panel = new ReadoutPanel(parent, text_colour);
    panel->setObjectName(QLatin1String(name));
    panel->setText(text);
    panel->setGeometry(left, top, 220, 50);
    return panel;
}

QLineEdit* MakeEdit(QWidget* parent, const char* name, const char* text, int top) {
    auto* edit = new QLineEdit(QLatin1String(text), parent);
    edit->setObjectName(QLatin1String(name));
    edit->setGeometry(8, top, 121, 32);
    edit->setVisible(false);
    return edit;
}

QPalette DarkFieldPalette(QPalette pal) {
    pal.setColor(QPalette::Base, kDarkShadow);
    pal.setColor(QPalette::Text, kYellow);
    return pal;
}

}  // namespace

TVIMK_Form::TVIMK_Form(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("VIMK_MainForm"));
    setWindowTitle(QStringLiteral("Caption"));
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    pal.setColor(QPalette::WindowText, kYellow);
    pal.setColor(QPalette::Light, kHighlight);
    pal.setColor(QPalette::Dark, kShadow);
    setPalette(pal);
    setAutoFillBackground(true);
    setFont(WindowFont(22));

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameShape(QFrame::NoFrame);
    Panel1->setAutoFillBackground(true);

    PageControl1 = new QTabWidget(Panel1);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    PageControl1->setDocumentMode(true);  // no frame around the pages
    PageControl1->setUsesScrollButtons(false);
    QTabBar* tabs = PageControl1->tabBar();
    tabs->setObjectName(QStringLiteral("PageControl1_tabs"));
    tabs->setDrawBase(false);
    tabs->setExpanding(false);
    tabs->setStyleSheet(QLatin1String(kFlatTabs));
    auto* fill = new QVBoxLayout(Panel1);
    fill->setSizeConstraint(QLayout::SetNoConstraint);
    fill->setContentsMargins(0, 0, 0, 0);
    fill->addWidget(PageControl1);

    auto make_page = [this](const char* name, const QString& caption) {
        auto* page = new QWidget;
        page->setObjectName(QLatin1String(name));
        PageControl1->addTab(page, caption);
        return page;
    };
    TabSheet1 = make_page("TabSheet1", QStringLiteral("Текущие"));
    TabSheet2 = make_page("TabSheet2", QStringLiteral("TabSheet2"));
    TabSheet3 = make_page("TabSheet3", QStringLiteral("Таблица"));
    TabSheet4 = make_page("TabSheet4", QStringLiteral("Приборы"));
    tabs->setTabVisible(PageControl1->indexOf(TabSheet2), false);
    TabSheet2->setEnabled(false);
    PageControl1->setCurrentWidget(TabSheet1);

    const QString panel1 = QStringLiteral("Panel1");
    pnlInj = MakeReadout(TabSheet1, "pnlInj", QString(), 13, 24, kYellow);
    Label4 = MakeLabel(TabSheet1, "Label4", QStringLiteral("Время впрыска"), 13, -3);
    pnlInjHour = MakeReadout(TabSheet1, "pnlInjHour", panel1, 13, 100, kYellow);
    Label5 = MakeLabel(TabSheet1, "Label5", QStringLiteral("Часовой расход"), 13, 73);
    pnlTime = MakeReadout(TabSheet1, "pnlTime", QString(), 13, 176, kYellow);
    lbl_TotalTime = MakeLabel(TabSheet1, "lbl_TotalTime", QStringLiteral("Время в пути"), 13, 149);
    pnlRPM = MakeReadout(TabSheet1, "pnlRPM", panel1, 278, 24, kLime);
    Label8 = MakeLabel(TabSheet1, "Label8", QStringLiteral("Обороты"), 278, -3);
    pnlSpeed = MakeReadout(TabSheet1, "pnlSpeed", panel1, 278, 100, kLime);
    Label6 = MakeLabel(TabSheet1, "Label6", QStringLiteral("Скорость"), 278, 73);
    pnlCur = MakeReadout(TabSheet1, "pnlCur", panel1, 278, 176, kLime);
    Label7 = MakeLabel(TabSheet1, "Label7", QStringLiteral("Расход моментальный"), 278, 149);
    pnlVolFull = MakeReadout(TabSheet1, "pnlVolFull", panel1, 278, 252, kYellow);
    lbl_TotalFuel =
        MakeLabel(TabSheet1, "lbl_TotalFuel", QStringLiteral("Потрачено топлива"), 278, 225);
    pnlTrip = MakeReadout(TabSheet1, "pnlTrip", panel1, 541, 24, kYellow);
    lbl_TotalTrip = MakeLabel(TabSheet1, "lbl_TotalTrip", QStringLiteral("Путь"), 552, -3);
    pnlAvSpeed = MakeReadout(TabSheet1, "pnlAvSpeed", panel1, 541, 101, kYellow);
    Label12 = MakeLabel(TabSheet1, "Label12", QStringLiteral("Средняя скорость"), 552, 74);
    pnlFullComp = MakeReadout(TabSheet1, "pnlFullComp", panel1, 541, 176, kYellow);
    lblComp = MakeLabel(TabSheet1, "lblComp", QStringLiteral("Средний расход"), 552, 149);
    pnlPrevFullComp = MakeReadout(TabSheet1, "pnlPrevFullComp", QStringLiteral("pnlPrevFullComp"),
                                  541, 252, kYellow);
    Label14 = MakeLabel(TabSheet1, "Label14", QStringLiteral("На остатке бака"), 552, 225);

    Edit1 = MakeEdit(TabSheet2, "Edit1", "60", 8);
    Edit2 = MakeEdit(TabSheet2, "Edit2", "1", 48);
    Edit3 = MakeEdit(TabSheet2, "Edit3", "1", 88);
    for (QLineEdit* edit : {Edit1, Edit2, Edit3}) edit->setPalette(DarkFieldPalette(edit->palette()));
    Label1 = MakeLabel(TabSheet2, "Label1", QStringLiteral("см3/мин - расход форсунки"), 136, 11);
    Label2 = MakeLabel(TabSheet2, "Label2", QStringLiteral("имп/км - датчик скорости"), 136, 51);
    Label3 = MakeLabel(TabSheet2, "Label3", QStringLiteral("число цилиндров"), 136, 91);
    for (QLabel* label : {Label1, Label2, Label3}) label->setVisible(false);
    Memo1 = new QPlainTextEdit(TabSheet2);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setGeometry(8, 128, 26, 26);
    Memo1->setPalette(DarkFieldPalette(Memo1->palette()));
    Memo1->setPlainText(QStringLiteral("1\n2\n3\n4\n5\n6\n7\n8\n9\n0"));
    Memo1->setVisible(false);

    Panel2 = new QFrame(this);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Panel2->setFrameStyle(QFrame::Panel | QFrame::Raised);
    Panel2->setLineWidth(1);
    Panel2->setAutoFillBackground(true);
    Panel2->setFixedHeight(61);

    // The status line may be written with texts longer than its first one; it keeps the
    // bar's width, so such a text runs on beneath the buttons as a plain label would.
    lblStatus = MakeLabel(Panel2, "lblStatus", QStringLiteral("Status..."), 7, 3);
    lblStatus->setFont(WindowFont(17));
    lblStatus->adjustSize();
    lblStatus->resize(794 - 7, lblStatus->height());
    Button1 = new QPushButton(QStringLiteral("СБРОС"), Panel2);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(232, 8, 201, 49);
    Button2 = new QPushButton(QStringLiteral("ЗАПРАВКА"), Panel2);
    Button2->setObjectName(QStringLiteral("Button2"));
    Button2->setGeometry(472, 8, 201, 49);
    auto* bars = new QVBoxLayout(this);
    bars->setSizeConstraint(QLayout::SetNoConstraint);
    bars->setContentsMargins(0, 0, 0, 0);
    bars->setSpacing(0);
    bars->addWidget(Panel1, 1);
    bars->addWidget(Panel2);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(250);

    resize(794, 405);
    bars->activate();
}

TVIMK_Form::~TVIMK_Form() = default;

void RefreshReadouts(TVIMK_Form& form, const EngineSnapshot& s, const TripStats& trip_stats,
                     double flowLph, double instantL100, double rangeKm, char decimal_sep,
                     char time_sep) {
    auto fixed = [decimal_sep](QLabel* panel, double value, int decimals, const char* unit) {
        panel->setText(QString::fromStdString(FixedText(value, decimals, decimal_sep) + unit));
    };
    fixed(form.pnlInj, s.inj_ms, 3, " мс");
    fixed(form.pnlInjHour, flowLph, 3, " л/ч");
    fixed(form.pnlSpeed, s.speed_kmh, 1, " км/ч");
    fixed(form.pnlCur, instantL100, 1, " л/100");
    fixed(form.pnlRPM, s.rpm, 1, " об/мин");
    fixed(form.pnlTrip, s.Trip.trip, 1, " км");
    fixed(form.pnlVolFull, trip_stats.fuel, 3, " л");
    fixed(form.pnlFullComp, trip_stats.consumption, 1, " л/100");
    fixed(form.pnlAvSpeed, trip_stats.avg_speed, 1, " км/ч");
    form.pnlTime->setText(QString::fromStdString(HoursText(s.Trip.time, time_sep)));
    fixed(form.pnlPrevFullComp, rangeKm, 1, " км");
}
