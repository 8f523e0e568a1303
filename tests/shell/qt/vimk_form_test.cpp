// The main window's form: every component built as its entry in the form table says
// (kind, parent, place, text, colours, font, bevel, visibility), and the design's own
// figures, so a wrong entry cannot pass; the hidden settings page; the two bars
// following a resized window; the readout bevels as they are drawn and the panels'
// painting against Qt's own; and the readout texts.

#include "shell/qt/vimk_form.h"

#include "tests/shell/qt/same_pixels.h"
#include "ui/form_table.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>

#include <qdrawutil.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

const QColor kBlack(0, 0, 0);
const QColor kYellow(0xFF, 0xFF, 0x00);
const QColor kLime(0x00, 0xFF, 0x00);
const QColor kDarkGrey(0x40, 0x40, 0x40);  // the dark 3-D shadow colour

class FormTest : public ::testing::Test {
  protected:
    void SetUp() override {
        form.show();
        QApplication::processEvents();
    }
    TVIMK_Form form;
};

QString TextOf(const QWidget* w) {
    if (auto* label = qobject_cast<const QLabel*>(w)) return label->text();
    if (auto* button = qobject_cast<const QPushButton*>(w)) return button->text();
    if (auto* edit = qobject_cast<const QLineEdit*>(w)) return edit->text();
    if (auto* memo = qobject_cast<const QPlainTextEdit*>(w)) return memo->toPlainText();
    return QString();
}

// The colour as the table gives it: red in the lowest byte.
QColor ToQColor(TColor colour) { return QColor(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF); }

// The Qt class each kind of component is built as.
const char* QtClass(FormKind kind) {
    switch (kind) {
        case FormKind::Form: return "TVIMK_Form";
        case FormKind::Panel: return "QFrame";
        case FormKind::PageControl: return "QTabWidget";
        case FormKind::TabSheet: return "QWidget";
        case FormKind::ReadoutPanel: return "QLabel";
        case FormKind::Label: return "QLabel";
        case FormKind::Edit: return "QLineEdit";
        case FormKind::Memo: return "QPlainTextEdit";
        case FormKind::Button: return "QPushButton";
        case FormKind::Timer: return "QTimer";
    }
    return "";
}

// Every entry of the form table against the component built from it.
TEST_F(FormTest, EveryComponentAsItsTableEntry) {
    for (const FormComponent& c : FormComponents()) {
        SCOPED_TRACE(c.name);
        const QString name = QString::fromUtf8(c.name);
        QObject* object = &form;
        if (c.kind != FormKind::Form) {
            const QList<QObject*> found = form.findChildren<QObject*>(name);
            ASSERT_EQ(found.size(), 1) << "components of that name";
            object = found.front();
        }
        EXPECT_EQ(object->objectName(), name);
        EXPECT_TRUE(object->inherits(QtClass(c.kind))) << object->metaObject()->className();

        if (auto* timer = qobject_cast<QTimer*>(object)) {
            EXPECT_EQ(timer->parent(), &form);
            EXPECT_EQ(timer->interval(), c.interval_ms);
            continue;
        }
        auto* w = qobject_cast<QWidget*>(object);
        ASSERT_NE(w, nullptr);

        // Parent, and for a page its tab, in table order among its page control's.
        if (c.kind == FormKind::TabSheet) {
            auto* pages = form.findChild<QTabWidget*>(QString::fromUtf8(c.parent));
            ASSERT_NE(pages, nullptr);
            int earlier_pages = 0;
            for (const FormComponent& other : FormComponents()) {
                if (&other == &c) break;
                if (other.kind == FormKind::TabSheet && std::string_view(other.parent) == c.parent)
                    ++earlier_pages;
            }
            const int tab = pages->indexOf(w);
            EXPECT_EQ(tab, earlier_pages);
            EXPECT_EQ(pages->tabText(tab), QString::fromUtf8(c.text));
            EXPECT_EQ(pages->tabBar()->isTabVisible(tab), c.tab_visible);
        } else if (c.kind != FormKind::Form) {
            ASSERT_NE(w->parentWidget(), nullptr);
            EXPECT_EQ(w->parentWidget()->objectName(), QString::fromUtf8(c.parent));
            EXPECT_EQ(w->isHidden(), !c.visible);
        }
        EXPECT_EQ(w->isEnabledTo(w->parentWidget()), c.enabled);

        // Place: pages are placed by their page control, the window by the screen.
        if (c.kind == FormKind::Form) {
            EXPECT_EQ(w->size(), QSize(c.place.width, c.place.height));
        } else if (c.kind != FormKind::TabSheet) {
            EXPECT_EQ(w->pos(), QPoint(c.place.left, c.place.top));
            if (c.place.width == 0) {
                EXPECT_GE(w->width(), w->sizeHint().width());  // wide enough for its text
            } else {
                EXPECT_EQ(w->width(), c.place.width);
            }
            if (c.place.height == 0) {
                EXPECT_GE(w->height(), w->sizeHint().height());
            } else {
                EXPECT_EQ(w->height(), c.place.height);
            }
        }

        // Texts.
        if (c.kind == FormKind::Form) {
            EXPECT_EQ(w->windowTitle(), QString::fromUtf8(c.text));
        } else if (c.kind != FormKind::TabSheet && c.kind != FormKind::PageControl &&
                   c.kind != FormKind::Panel) {
            EXPECT_EQ(TextOf(w), QString::fromUtf8(c.text));
        }
        if (auto* label = qobject_cast<QLabel*>(w)) {
            const Qt::Alignment horizontal = label->alignment() & Qt::AlignHorizontal_Mask;
            EXPECT_EQ(horizontal, c.alignment == FormTextAlign::Centre ? Qt::AlignHCenter
                                                                        : Qt::AlignLeft);
        }

        // Bevels: a panel draws its outer one as its frame; a readout is framed as a
        // raised panel (it paints its lowered inner bevel itself); a label has none.
        if (auto* frame = qobject_cast<QFrame*>(w);
            frame != nullptr && c.kind != FormKind::Edit && c.kind != FormKind::Memo) {
            if (c.bevels.outer == FormBevel::None) {
                EXPECT_EQ(frame->frameShape(), QFrame::NoFrame);
            } else {
                EXPECT_EQ(frame->frameShape(), QFrame::Panel);
                EXPECT_EQ(frame->frameShadow(),
                          c.bevels.outer == FormBevel::Raised ? QFrame::Raised : QFrame::Sunken);
                EXPECT_EQ(frame->lineWidth(), c.bevels.width);
            }
        }

        // Font and colours, the entry's own or inherited.
        const FormFont font = ResolvedFont(c);
        EXPECT_EQ(w->font().family(), QString::fromUtf8(font.name));
        EXPECT_EQ(w->font().pixelSize(), font.pixels);
        EXPECT_EQ(w->font().bold(), font.bold);
        // A memo paints its field and text on its viewport.
        const QWidget* face = w;
        if (auto* area = qobject_cast<const QAbstractScrollArea*>(w)) face = area->viewport();
        if (c.kind != FormKind::Button) {  // buttons keep the system's face and text
            EXPECT_EQ(face->palette().color(face->foregroundRole()), ToQColor(font.colour));
        }
        switch (c.kind) {
            case FormKind::Form:
            case FormKind::Panel:
            case FormKind::ReadoutPanel:
            case FormKind::Edit:
            case FormKind::Memo:
                // Paints its own ground (an edit always does).
                EXPECT_TRUE(face->autoFillBackground() || c.kind == FormKind::Edit);
                EXPECT_EQ(face->palette().color(face->backgroundRole()),
                          ToQColor(ResolvedColour(c)));
                break;
            case FormKind::Button:
                break;
            default:  // shows its parent
                EXPECT_FALSE(w->autoFillBackground());
                break;
        }

        // A plain label lies beneath every sibling that is not one.
        if (c.kind == FormKind::Label) {
            const QObjectList& stack = w->parentWidget()->children();  // bottom first
            for (const QObject* sibling : stack) {
                if (!sibling->isWidgetType()) continue;
                const FormComponent* other =
                    FindFormComponent(sibling->objectName().toStdString());
                ASSERT_NE(other, nullptr) << sibling->objectName().toStdString();
                if (other->kind == FormKind::Label) continue;
                EXPECT_LT(stack.indexOf(w), stack.indexOf(sibling))
                    << "beneath " << other->name;
            }
        }
    }
}

// Each of the window's members is the component of its name.
#define MEMBER(name) {form.name, #name}
TEST_F(FormTest, MembersAreTheComponentsOfTheirNames) {
    const std::pair<const QObject*, const char*> members[] = {
        MEMBER(Panel1),     MEMBER(PageControl1),  MEMBER(TabSheet1),     MEMBER(TabSheet2),
        MEMBER(TabSheet3),  MEMBER(TabSheet4),     MEMBER(pnlInj),        MEMBER(Label4),
        MEMBER(pnlInjHour), MEMBER(Label5),        MEMBER(pnlTime),       MEMBER(lbl_TotalTime),
        MEMBER(pnlRPM),     MEMBER(Label8),        MEMBER(pnlSpeed),      MEMBER(Label6),
        MEMBER(pnlCur),     MEMBER(Label7),        MEMBER(pnlVolFull),    MEMBER(lbl_TotalFuel),
        MEMBER(pnlTrip),    MEMBER(lbl_TotalTrip), MEMBER(pnlAvSpeed),    MEMBER(Label12),
        MEMBER(pnlFullComp), MEMBER(lblComp),      MEMBER(pnlPrevFullComp), MEMBER(Label14),
        MEMBER(Edit1),      MEMBER(Edit2),         MEMBER(Edit3),         MEMBER(Label1),
        MEMBER(Label2),     MEMBER(Label3),        MEMBER(Memo1),         MEMBER(Panel2),
        MEMBER(lblStatus),  MEMBER(Button1),       MEMBER(Button2),       MEMBER(Timer1),
    };
    for (const auto& [member, name] : members) {
        SCOPED_TRACE(name);
        ASSERT_NE(member, nullptr);
        EXPECT_EQ(member->objectName(), QLatin1String(name));
        EXPECT_NE(FindFormComponent(name), nullptr);
    }
}
#undef MEMBER

TEST_F(FormTest, WindowIsBlackResizableAndTitledCaption) {
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Caption"));
    EXPECT_EQ(form.size(), QSize(794, 405));
    EXPECT_EQ(form.palette().color(QPalette::Window), kBlack);
    EXPECT_EQ(form.palette().color(QPalette::WindowText), kYellow);
    for (const QWidget* bar : {form.Panel1, form.Panel2}) {
        EXPECT_EQ(bar->palette().color(QPalette::Window), kBlack) << bar->objectName().toStdString();
    }
    EXPECT_EQ(form.font().family(), QStringLiteral("Arial Narrow"));
    EXPECT_EQ(form.font().pixelSize(), 22);
    EXPECT_FALSE(form.font().bold());

    // A larger window: the bottom bar stays at the bottom with its height, the page
    // control fills the rest; the readouts keep their places.
    form.resize(1000, 500);
    QApplication::processEvents();
    EXPECT_EQ(form.size(), QSize(1000, 500));
    EXPECT_EQ(form.Panel2->geometry(), QRect(0, 439, 1000, 61));
    EXPECT_EQ(form.Panel1->geometry(), QRect(0, 0, 1000, 439));
    EXPECT_EQ(form.PageControl1->geometry(), QRect(0, 0, 1000, 439));
    EXPECT_EQ(form.pnlRPM->pos(), QPoint(278, 24));
    EXPECT_EQ(form.Button2->pos(), QPoint(472, 8));
}

TEST_F(FormTest, PagesTabsAndTimer) {
    QTabBar* tabs = form.PageControl1->tabBar();
    struct Row {
        QWidget* page;
        const char* caption;
        bool tab_visible;
        bool enabled;
    } rows[] = {
        {form.TabSheet1, "Текущие", true, true},
        {form.TabSheet2, "TabSheet2", false, false},  // never shown
        {form.TabSheet3, "Таблица", true, true},
        {form.TabSheet4, "Приборы", true, true},
    };
    int index = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.page->objectName().toStdString());
        const int tab = form.PageControl1->indexOf(row.page);
        EXPECT_EQ(tab, index++);  // the resource's order
        EXPECT_EQ(form.PageControl1->tabText(tab), QString::fromUtf8(row.caption));
        EXPECT_EQ(tabs->isTabVisible(tab), row.tab_visible);
        EXPECT_EQ(row.page->isEnabled(), row.enabled);
    }
    EXPECT_EQ(form.PageControl1->currentWidget(), form.TabSheet1);

    for (QWidget* w : std::vector<QWidget*>{form.Edit1, form.Edit2, form.Edit3, form.Label1,
                                            form.Label2, form.Label3, form.Memo1}) {
        SCOPED_TRACE(w->objectName().toStdString());
        EXPECT_TRUE(w->isHidden());
        EXPECT_FALSE(w->isEnabled());  // on the disabled page
    }
    // Even made current, the hidden page shows nothing.
    form.PageControl1->setCurrentWidget(form.TabSheet2);
    for (QWidget* w : std::vector<QWidget*>{form.Edit1, form.Label1, form.Memo1}) {
        EXPECT_FALSE(w->isVisible()) << w->objectName().toStdString();
    }

    EXPECT_EQ(form.Timer1->interval(), 250);
    EXPECT_FALSE(form.Timer1->isActive());  // the window starts it
    EXPECT_FALSE(form.Timer1->isSingleShot());
}

TEST_F(FormTest, ReadoutPageFitsAndCaptionsStayReadable) {
    // Each caption above its panel; its text must not run into that panel. The design's
    // captions touch the panel above them by a pixel row: the panel lies over the label.
    struct Pair {
        const QLabel* caption;
        const QLabel* panel;
    } pairs[] = {
        {form.Label4, form.pnlInj},         {form.Label5, form.pnlInjHour},
        {form.lbl_TotalTime, form.pnlTime}, {form.Label8, form.pnlRPM},
        {form.Label6, form.pnlSpeed},       {form.Label7, form.pnlCur},
        {form.lbl_TotalFuel, form.pnlVolFull}, {form.lbl_TotalTrip, form.pnlTrip},
        {form.Label12, form.pnlAvSpeed},    {form.lblComp, form.pnlFullComp},
        {form.Label14, form.pnlPrevFullComp},
    };
    const QRect page = form.TabSheet1->rect();
    const QObjectList& stack = form.TabSheet1->children();  // bottom first
    for (const Pair& pair : pairs) {
        SCOPED_TRACE(pair.panel->objectName().toStdString());
        EXPECT_TRUE(page.contains(pair.panel->geometry()))
            << "page " << page.width() << "x" << page.height();
        EXPECT_LT(pair.caption->geometry().bottom(), pair.panel->geometry().top());
        for (const Pair& other : pairs) {
            if (!pair.caption->geometry().intersects(other.panel->geometry())) continue;
            EXPECT_LT(stack.indexOf(pair.caption), stack.indexOf(other.panel))
                << pair.caption->objectName().toStdString() << " over "
                << other.panel->objectName().toStdString();
        }
    }
}

// The readout page of the design, row by row: each caption 27 px above its panel,
// the first two columns' captions at their panels' left, the third's 11 px right of it.
TEST_F(FormTest, ReadoutsAsDesigned) {
    const QColor yellow = kYellow, lime = kLime;
    struct Row {
        const QLabel* panel;
        QPoint place;
        QColor text_colour;
        const char* first_text;  // until the first refresh
        const QLabel* caption;
        const char* caption_text;
    } rows[] = {
        {form.pnlInj, {13, 24}, yellow, "", form.Label4, "Время впрыска"},
        {form.pnlInjHour, {13, 100}, yellow, "Panel1", form.Label5, "Часовой расход"},
        {form.pnlTime, {13, 176}, yellow, "", form.lbl_TotalTime, "Время в пути"},
        {form.pnlRPM, {278, 24}, lime, "Panel1", form.Label8, "Обороты"},
        {form.pnlSpeed, {278, 100}, lime, "Panel1", form.Label6, "Скорость"},
        {form.pnlCur, {278, 176}, lime, "Panel1", form.Label7, "Расход моментальный"},
        {form.pnlVolFull, {278, 252}, yellow, "Panel1", form.lbl_TotalFuel, "Потрачено топлива"},
        {form.pnlTrip, {541, 24}, yellow, "Panel1", form.lbl_TotalTrip, "Путь"},
        {form.pnlAvSpeed, {541, 101}, yellow, "Panel1", form.Label12, "Средняя скорость"},
        {form.pnlFullComp, {541, 176}, yellow, "Panel1", form.lblComp, "Средний расход"},
        {form.pnlPrevFullComp, {541, 252}, yellow, "pnlPrevFullComp", form.Label14,
         "На остатке бака"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.panel->objectName().toStdString());
        EXPECT_EQ(row.panel->geometry(), QRect(row.place, QSize(220, 50)));
        EXPECT_EQ(row.panel->text(), QString::fromUtf8(row.first_text));
        EXPECT_EQ(row.panel->palette().color(QPalette::WindowText), row.text_colour);
        EXPECT_EQ(row.panel->palette().color(QPalette::Window), kDarkGrey);
        EXPECT_EQ(row.panel->font().family(), QStringLiteral("Arial"));
        EXPECT_EQ(row.panel->font().pixelSize(), 29);
        EXPECT_TRUE(row.panel->font().bold());
        EXPECT_EQ(row.panel->alignment() & Qt::AlignCenter, Qt::AlignCenter);

        EXPECT_EQ(row.caption->text(), QString::fromUtf8(row.caption_text));
        const int offset = row.place.x() == 541 ? 11 : 0;
        EXPECT_EQ(row.caption->pos(), row.place + QPoint(offset, -27));
        EXPECT_EQ(row.caption->palette().color(QPalette::WindowText), kYellow);
        EXPECT_EQ(row.caption->font().family(), QStringLiteral("Arial Narrow"));
        EXPECT_EQ(row.caption->font().pixelSize(), 22);
    }
}

TEST_F(FormTest, BarAndSettingsPageAsDesigned) {
    struct Row {
        const QWidget* widget;
        const char* text;
        QRect place;  // the size where the design gives one; the place on the bar
    } rows[] = {
        {form.lblStatus, "Status...", {7, 3, 0, 0}},
        {form.Button1, "СБРОС", {232, 8, 201, 49}},
        {form.Button2, "ЗАПРАВКА", {472, 8, 201, 49}},
        {form.Edit1, "60", {}},
        {form.Edit2, "1", {}},
        {form.Edit3, "1", {}},
        {form.Label1, "см3/мин - расход форсунки", {}},
        {form.Label2, "имп/км - датчик скорости", {}},
        {form.Label3, "число цилиндров", {}},
        {form.Memo1, "1\n2\n3\n4\n5\n6\n7\n8\n9\n0", {0, 0, 26, 26}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.widget->objectName().toStdString());
        EXPECT_EQ(TextOf(row.widget), QString::fromUtf8(row.text));
        if (row.place.width() > 0) {
            EXPECT_EQ(row.widget->size(), row.place.size());
        }
        if (row.widget->parentWidget() == form.Panel2) {
            EXPECT_EQ(row.widget->pos(), row.place.topLeft());
        }
    }
    EXPECT_EQ(form.lblStatus->font().pixelSize(), 17);
    EXPECT_EQ(form.lblStatus->font().family(), QStringLiteral("Arial Narrow"));
    EXPECT_EQ(form.lblStatus->palette().color(QPalette::WindowText), kYellow);
    EXPECT_EQ(form.Panel2->geometry(), QRect(0, 344, 794, 61));
    EXPECT_EQ(form.Panel1->geometry(), QRect(0, 0, 794, 344));
}

TEST_F(FormTest, ReadoutBevelsAsDrawn) {
    // Each readout: a raised outer bevel (light top, dark bottom), a lowered inner one
    // (dark top, light bottom), each 2 px, and the dark grey face between.
    const QImage image = form.grab().toImage();
    const QColor light = form.palette().color(QPalette::Light);
    const QColor dark = form.palette().color(QPalette::Dark);
    ASSERT_NE(light, dark);
    const QLabel* panels[] = {form.pnlInj,     form.pnlInjHour, form.pnlTime,    form.pnlRPM,
                              form.pnlSpeed,   form.pnlCur,     form.pnlVolFull, form.pnlTrip,
                              form.pnlAvSpeed, form.pnlFullComp, form.pnlPrevFullComp};
    for (const QLabel* panel : panels) {
        SCOPED_TRACE(panel->objectName().toStdString());
        const QPoint at = panel->mapTo(&form, QPoint(0, 0)) * image.devicePixelRatio();
        const int x = at.x() + 110;
        struct Probe {
            const char* where;
            int y;
            QColor colour;
        } probes[] = {
            {"outer top", 0, light},  {"outer top, inner line", 1, light},
            {"inner top", 2, dark},   {"inner top, inner line", 3, dark},
            {"face", 5, kDarkGrey},   {"inner bottom", 47, light},
            {"outer bottom", 49, dark},
        };
        for (const Probe& p : probes) {
            EXPECT_EQ(image.pixelColor(x, at.y() + p.y), p.colour) << p.where;
        }
    }
}

// The readouts paint themselves; they must look exactly like a raised label panel
// of Qt's with a sunken shade panel drawn just inside it, whatever the text.
class ReferenceReadout : public QLabel {
  public:
    using QLabel::QLabel;

  protected:
    void paintEvent(QPaintEvent* event) override {
        QLabel::paintEvent(event);
        QPainter painter(this);
        qDrawShadePanel(&painter, rect().adjusted(2, 2, -2, -2), palette(), /*sunken=*/true, 2);
    }
};

TEST_F(FormTest, ReadoutsLookLikeQtsRaisedLabelWithASunkenPanel) {
    QLabel* panel = form.pnlRPM;
    ReferenceReadout reference(panel->parentWidget());  // the same palette to inherit
    reference.setFrameStyle(panel->frameStyle());
    reference.setLineWidth(panel->lineWidth());
    reference.setContentsMargins(panel->contentsMargins());
    reference.setAlignment(panel->alignment());
    reference.setFont(panel->font());
    reference.setPalette(panel->palette());
    reference.setAutoFillBackground(true);
    reference.resize(panel->size());
    for (const char* text : {"850.0 об/мин", "", "-12.3 км", "88888888888888888888"}) {
        SCOPED_TRACE(text);
        panel->setText(QString::fromUtf8(text));
        reference.setText(QString::fromUtf8(text));
        ExpectSamePixels(panel->grab().toImage(), reference.grab().toImage());
    }
}

// Paints of every widget and layout requests of every widget, counted.
class PaintsAndLayouts : public QObject {
  public:
    explicit PaintsAndLayouts(QWidget* root) {
        root->installEventFilter(this);
        for (QWidget* w : root->findChildren<QWidget*>()) w->installEventFilter(this);
    }
    std::vector<QString> painted;
    int layout_requests = 0;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) painted.push_back(watched->objectName());
        if (event->type() == QEvent::LayoutRequest) ++layout_requests;
        return false;
    }
};

// A tick that writes the readouts: a panel whose text is the same is neither
// painted nor touched; one with a new text is painted alone, within its bevel,
// and nothing is laid out again, also for a text longer than the panel.
TEST_F(FormTest, ANewReadoutTextRepaintsItsPanelAloneAndLaysOutNothing) {
    form.pnlRPM->setText(QStringLiteral("850 об/мин"));
    form.pnlSpeed->setText(QStringLiteral("0 км/ч"));
    // The window's own first layout, asked for when it was shown, done.
    QApplication::processEvents();
    QApplication::sendPostedEvents();
    QApplication::processEvents();
    const struct {
        const char* legend;
        const char* rpm;
        std::vector<QString> painted;
    } cases[] = {
        {"the same text", "850 об/мин", {}},
        {"a new text", "900 об/мин", {QStringLiteral("pnlRPM")}},
        {"a text wider than the panel", "88888888888888888888888888 об/мин", {QStringLiteral("pnlRPM")}},
        {"that text again", "88888888888888888888888888 об/мин", {}},
        {"empty", "", {QStringLiteral("pnlRPM")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.legend);
        PaintsAndLayouts seen(&form);
        form.pnlRPM->setText(QString::fromUtf8(c.rpm));
        form.pnlSpeed->setText(QStringLiteral("0 км/ч"));
        QApplication::processEvents();
        EXPECT_EQ(seen.painted, c.painted);
        EXPECT_EQ(seen.layout_requests, 0);
    }
}

TEST_F(FormTest, ButtonsAreReadable) {
    for (const QPushButton* button : {form.Button1, form.Button2}) {
        SCOPED_TRACE(button->objectName().toStdString());
        const QColor face = button->palette().color(QPalette::Button);
        const QColor text = button->palette().color(QPalette::ButtonText);
        EXPECT_GT(std::abs(face.lightness() - text.lightness()), 128);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
