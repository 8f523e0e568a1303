// The window's form, built from the form table: every component at its fixed pixel
// place with its colours, fonts and initial texts. Positions are relative to the
// parent's client area (for the readout page, the page below the tab buttons). Only
// the two bars follow a resized window: the bottom bar keeps its height at the
// bottom and the page control fills the rest, as the table's alignments say.

#include "shell/qt/vimk_form.h"

#include "ui/form_table.h"
#include "shell/qt/qpainter_canvas.h"
#include "shell/qt/shade_bevel.h"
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

#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Flat tab buttons: no button face, the active page's tab pushed in.
const char* const kFlatTabs =
    "QTabBar::tab { color: #FFFF00; background: transparent; border: 2px solid transparent;"
    " padding: 0px 10px; margin: 2px 4px 2px 0px; }"
    "QTabBar::tab:selected { border-color: #808080 #FFFFFF #FFFFFF #808080; }";

QFont ToQFont(const FormFont& font) {
    QFont qfont(QString::fromUtf8(font.name));
    qfont.setPixelSize(font.pixels);
    qfont.setBold(font.bold);
    return qfont;
}

Qt::Alignment ToQAlignment(FormTextAlign alignment) {
    return alignment == FormTextAlign::Centre ? Qt::AlignCenter : Qt::AlignLeft | Qt::AlignVCenter;
}

// A readout panel: a raised outer bevel and a lowered inner one just inside it,
// with the text centred within both. It keeps the frame settings of a raised
// panel (they set its contents rectangle) but paints everything itself with one
// painter and filled strips for the bevels: several panels change four times a
// second, and the frame's stroked lines were most of their cost.
//
// A new text repaints the panel's inside and nothing more: the text is plain
// (never looked at for markup), and once placed the panel's size is fixed, so a
// new text asks its page for no new layout. The same text again does nothing.
class ReadoutPanel : public QLabel {
  public:
    ReadoutPanel(QWidget* parent, int bevel) : QLabel(parent), bevel_(bevel) {
        setFrameStyle(QFrame::Panel | QFrame::Raised);
        setLineWidth(bevel_);
        setContentsMargins(bevel_, bevel_, bevel_, bevel_);
        setTextFormat(Qt::PlainText);
    }

  protected:
    // The face is filled already (auto-filled background).
    void paintEvent(QPaintEvent* /*event*/) override {
        QPainter painter(this);
        const QColor light = palette().color(QPalette::Light);
        const QColor dark = palette().color(QPalette::Dark);
        // In this order, so a text too long for the panel runs over the outer
        // bevel but under the inner one.
        DrawShadeBevel(painter, rect(), light, dark, bevel_);
        if (!text().isEmpty()) {
            painter.setPen(palette().color(foregroundRole()));
            painter.drawText(contentsRect(), static_cast<int>(alignment()), text());
        }
        DrawShadeBevel(painter, rect().adjusted(bevel_, bevel_, -bevel_, -bevel_), dark, light,
                       bevel_);
    }

  private:
    int bevel_;  // px of each bevel
};

// A container panel draws at most its outer bevel.
void SetPanelBevel(QFrame* panel, const FormBevels& bevels) {
    if (bevels.outer == FormBevel::None) {
        panel->setFrameShape(QFrame::NoFrame);
        return;
    }
    panel->setFrameStyle(QFrame::Panel |
                         (bevels.outer == FormBevel::Raised ? QFrame::Raised : QFrame::Sunken));
    panel->setLineWidth(bevels.width);
}

// The colours and the font of a component that Qt does not inherit for it: a
// panel's face, a field's ground and text, and whatever the entry sets itself.
// Buttons keep the system's face and text colours.
void ApplyLook(QWidget* widget, const FormComponent& c) {
    QPalette pal = widget->palette();
    bool own_palette = true;
    switch (c.kind) {
        case FormKind::Form:
        case FormKind::Panel:
        case FormKind::ReadoutPanel:
            widget->setAutoFillBackground(true);
            own_palette = c.colour || c.font;
            if (c.colour) pal.setColor(QPalette::Window, ToQColor(*c.colour));
            if (c.font) pal.setColor(QPalette::WindowText, ToQColor(c.font->colour));
            break;
        case FormKind::Edit:
        case FormKind::Memo:
            pal.setColor(QPalette::Base, ToQColor(ResolvedColour(c)));
            pal.setColor(QPalette::Text, ToQColor(ResolvedFont(c).colour));
            break;
        case FormKind::Button:
            own_palette = false;
            break;
        default:
            own_palette = c.font.has_value();
            if (c.font) pal.setColor(QPalette::WindowText, ToQColor(c.font->colour));
            break;
    }
    if (own_palette) widget->setPalette(pal);
    if (c.font) widget->setFont(ToQFont(*c.font));
}

// An aligned component is placed by its parent's layout; a label of no width or
// height is sized to its text.
void Place(QWidget* widget, const FormComponent& c) {
    const FormPlace& p = c.place;
    if (c.align == FormAlign::Bottom) {
        widget->setFixedHeight(p.height);
    } else if (c.align == FormAlign::None) {
        widget->move(p.left, p.top);
        if (p.width == 0 || p.height == 0) widget->adjustSize();
        widget->resize(p.width != 0 ? p.width : widget->width(),
                       p.height != 0 ? p.height : widget->height());
    }
}

// A component built before, of the type its kind is built as.
template <class T>
T* Built(const std::map<std::string_view, QObject*>& built, std::string_view name) {
    const auto found = built.find(name);
    T* object = found != built.end() ? qobject_cast<T*>(found->second) : nullptr;
    if (object == nullptr) throw std::logic_error("form component missing: " + std::string(name));
    return object;
}

using BuiltComponents = std::map<std::string_view, QObject*>;

QWidget* MakePageControl(const FormComponent& c, QWidget* parent) {
    auto* pages = new QTabWidget(parent);
    pages->setDocumentMode(true);  // no frame around the pages
    pages->setUsesScrollButtons(false);
    QTabBar* tabs = pages->tabBar();
    tabs->setObjectName(QString::fromUtf8(c.name) + QStringLiteral("_tabs"));
    tabs->setDrawBase(false);
    tabs->setExpanding(false);
    tabs->setStyleSheet(QLatin1String(kFlatTabs));
    return pages;
}

// The first page added is the active one.
QWidget* MakeTabSheet(const FormComponent& c, const BuiltComponents& built) {
    auto* pages = Built<QTabWidget>(built, c.parent);
    auto* page = new QWidget;
    const int index = pages->addTab(page, QString::fromUtf8(c.text));
    if (!c.tab_visible) pages->tabBar()->setTabVisible(index, false);
    return page;
}

QWidget* MakeLabel(const FormComponent& c, QWidget* parent) {
    auto* label = new QLabel(QString::fromUtf8(c.text), parent);
    label->setAlignment(ToQAlignment(c.alignment));
    // Beneath the panels and buttons it may touch, as plain labels are.
    label->lower();
    return label;
}

// The widget of a component that is neither the window nor the timer, in its parent.
QWidget* MakeWidget(const FormComponent& c, const BuiltComponents& built) {
    QWidget* parent = Built<QWidget>(built, c.parent);
    const QString text = QString::fromUtf8(c.text);
    switch (c.kind) {
        case FormKind::Panel: {
            auto* panel = new QFrame(parent);
            SetPanelBevel(panel, c.bevels);
            return panel;
        }
        case FormKind::PageControl:
            return MakePageControl(c, parent);
        case FormKind::TabSheet:
            return MakeTabSheet(c, built);
        case FormKind::ReadoutPanel: {
            auto* panel = new ReadoutPanel(parent, c.bevels.width);
            panel->setAlignment(ToQAlignment(c.alignment));
            panel->setText(text);
            return panel;
        }
        case FormKind::Label:
            return MakeLabel(c, parent);
        case FormKind::Edit:
            return new QLineEdit(text, parent);
        case FormKind::Memo: {
            auto* memo = new QPlainTextEdit(parent);
            memo->setPlainText(text);
            return memo;
        }
        case FormKind::Button:
            return new QPushButton(text, parent);
        case FormKind::Form:
        case FormKind::Timer:
            break;
    }
    throw std::logic_error(std::string("form component of no widget: ") + c.name);
}

// Set up only: the window starts it once its construction is done.
QTimer* MakeTimer(const FormComponent& c, const BuiltComponents& built) {
    auto* timer = new QTimer(Built<QWidget>(built, c.parent));
    timer->setObjectName(QString::fromUtf8(c.name));
    timer->setInterval(c.interval_ms);
    return timer;
}

// What every widget takes from its row: its name, look, place and states.
void FinishWidget(QWidget* widget, const FormComponent& c) {
    widget->setObjectName(QString::fromUtf8(c.name));
    ApplyLook(widget, c);
    if (c.kind != FormKind::Form && c.kind != FormKind::TabSheet) Place(widget, c);
    if (c.kind == FormKind::ReadoutPanel) widget->setFixedSize(widget->size());
    if (!c.visible && c.kind != FormKind::TabSheet) widget->setVisible(false);
    if (!c.enabled) widget->setEnabled(false);
}

// The aligned children of each parent, stacked by a layout of their parent in table
// order: a client-aligned one takes the room the bottom-aligned ones leave.
void LayOutAligned(const BuiltComponents& built) {
    std::map<std::string_view, std::vector<const FormComponent*>> aligned;  // by parent
    for (const FormComponent& c : FormComponents()) {
        if (c.kind != FormKind::Timer && c.align != FormAlign::None) aligned[c.parent].push_back(&c);
    }
    for (const auto& [parent_name, children] : aligned) {
        auto* box = new QVBoxLayout(Built<QWidget>(built, parent_name));
        box->setSizeConstraint(QLayout::SetNoConstraint);
        box->setContentsMargins(0, 0, 0, 0);
        box->setSpacing(0);
        for (const FormComponent* c : children)
            box->addWidget(Built<QWidget>(built, c->name), c->align == FormAlign::Client ? 1 : 0);
    }
}

}  // namespace

TVIMK_Form::TVIMK_Form(QWidget* parent) : QWidget(parent) {
    BuiltComponents built;
    for (const FormComponent& c : FormComponents()) {
        if (c.kind == FormKind::Timer) {
            built[c.name] = MakeTimer(c, built);
            continue;
        }
        QWidget* widget = c.kind == FormKind::Form ? SetUpWindow(c) : MakeWidget(c, built);
        FinishWidget(widget, c);
        built[c.name] = widget;
    }
    LayOutAligned(built);
    BindComponents(built);

    // The window's size last, so its layout places the bars at once.
    const FormComponent& window = FormComponents().front();
    resize(window.place.width, window.place.height);
    if (layout() != nullptr) layout()->activate();
}

QWidget* TVIMK_Form::SetUpWindow(const FormComponent& c) {
    setWindowTitle(QString::fromUtf8(c.text));
    // The 3-D colours every bevel of the form is drawn in.
    QPalette pal = palette();
    pal.setColor(QPalette::Light, ToQColor(clBtnHighlight));
    pal.setColor(QPalette::Dark, ToQColor(clBtnShadow));
    setPalette(pal);
    return this;
}

void TVIMK_Form::BindComponents(const std::map<std::string_view, QObject*>& built) {
    Panel1 = Built<QFrame>(built, "Panel1");
    PageControl1 = Built<QTabWidget>(built, "PageControl1");
    TabSheet1 = Built<QWidget>(built, "TabSheet1");
    TabSheet2 = Built<QWidget>(built, "TabSheet2");
    TabSheet3 = Built<QWidget>(built, "TabSheet3");
    TabSheet4 = Built<QWidget>(built, "TabSheet4");
    pnlInj = Built<QLabel>(built, "pnlInj");
    Label4 = Built<QLabel>(built, "Label4");
    pnlInjHour = Built<QLabel>(built, "pnlInjHour");
    Label5 = Built<QLabel>(built, "Label5");
    pnlTime = Built<QLabel>(built, "pnlTime");
    lbl_TotalTime = Built<QLabel>(built, "lbl_TotalTime");
    pnlRPM = Built<QLabel>(built, "pnlRPM");
    Label8 = Built<QLabel>(built, "Label8");
    pnlSpeed = Built<QLabel>(built, "pnlSpeed");
    Label6 = Built<QLabel>(built, "Label6");
    pnlCur = Built<QLabel>(built, "pnlCur");
    Label7 = Built<QLabel>(built, "Label7");
    pnlVolFull = Built<QLabel>(built, "pnlVolFull");
    lbl_TotalFuel = Built<QLabel>(built, "lbl_TotalFuel");
    pnlTrip = Built<QLabel>(built, "pnlTrip");
    lbl_TotalTrip = Built<QLabel>(built, "lbl_TotalTrip");
    pnlAvSpeed = Built<QLabel>(built, "pnlAvSpeed");
    Label12 = Built<QLabel>(built, "Label12");
    pnlFullComp = Built<QLabel>(built, "pnlFullComp");
    lblComp = Built<QLabel>(built, "lblComp");
    pnlPrevFullComp = Built<QLabel>(built, "pnlPrevFullComp");
    Label14 = Built<QLabel>(built, "Label14");
    Edit1 = Built<QLineEdit>(built, "Edit1");
    Edit2 = Built<QLineEdit>(built, "Edit2");
    Edit3 = Built<QLineEdit>(built, "Edit3");
    Label1 = Built<QLabel>(built, "Label1");
    Label2 = Built<QLabel>(built, "Label2");
    Label3 = Built<QLabel>(built, "Label3");
    Memo1 = Built<QPlainTextEdit>(built, "Memo1");
    Panel2 = Built<QFrame>(built, "Panel2");
    lblStatus = Built<QLabel>(built, "lblStatus");
    Button1 = Built<QPushButton>(built, "Button1");
    Button2 = Built<QPushButton>(built, "Button2");
    Timer1 = Built<QTimer>(built, "Timer1");
}

TVIMK_Form::~TVIMK_Form() = default;
