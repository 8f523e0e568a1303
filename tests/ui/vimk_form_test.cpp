// The main window's form against its layout: every component with its kind, parent,
// place, caption, colours and font; the hidden settings page; the two bars following a
// resized window; the readout bevels as they are drawn and the panels' painting against
// Qt's own; and the readout texts.

#include "ui/qt/vimk_form.h"

#include "tests/ui/same_pixels.h"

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
#include <vector>

namespace {

const QColor kBlack(0, 0, 0);
const QColor kYellow(0xFF, 0xFF, 0x00);
const QColor kLime(0x00, 0xFF, 0x00);
const QColor kDarkGrey(0x40, 0x40, 0x40);  // the dark 3-D shadow colour
// A default QColor is invalid, so isValid() tells "not set" apart from a real black.
const QColor kNone;                        // not set by the form
// Negative, so that a place holding it is still not null: QRect::isNull() is true only when width
// and height are both 0, as in the default {} of the pages.
constexpr int kText = -1;                  // width or height: sized to its text

// GoogleTest builds a new fixture, and so a new form, for each test. A test may therefore resize
// the window, change the current page or overwrite readouts without affecting the next one.
class FormTest : public ::testing::Test {
  protected:
    // The form has to be shown and its pending events handled before a test measures anything,
    // because Qt settles layouts and sizes only then.
    void SetUp() override {
        form.show();
        QApplication::processEvents();
    }
    TVIMK_Form form;
};

// Asks for the concrete class because QWidget has no common text accessor. A widget of another
// kind gives a null string; the table marks those with a null text and does not compare them.
QString TextOf(const QWidget* w) {
    if (auto* label = qobject_cast<const QLabel*>(w)) return label->text();
    if (auto* button = qobject_cast<const QPushButton*>(w)) return button->text();
    if (auto* edit = qobject_cast<const QLineEdit*>(w)) return edit->text();
    if (auto* memo = qobject_cast<const QPlainTextEdit*>(w)) return memo->toPlainText();
    return QString();
}

TEST_F(FormTest, ComponentsAsLaidOut) {
    struct Row {
        QWidget* widget;
        const char* name;
        const char* kind;
        const char* parent;  // a page's parent is the page control it is a tab of
        QRect place;         // empty: a page, placed by its page control
        const char* text;    // nullptr: no caption of its own
        QColor text_colour;  // kNone: the platform's (buttons)
        QColor background;   // kNone: shows its parent
        const char* family;
        int pixels;
        bool bold;
    };
    const char* narrow = "Arial Narrow";
    // The strings are UTF-8 and must go through QString::fromUtf8 when compared, since most
    // captions are Cyrillic. Places are relative to the parent, so the readouts count from the
    // corner of their page and the buttons from the corner of the bottom bar.
    const Row rows[] = {
        {form.Panel1, "Panel1", "QFrame", "VIMK_MainForm", {0, 0, 794, 344}, nullptr, kYellow, kBlack, narrow, 22, false},
        {form.PageControl1, "PageControl1", "QTabWidget", "Panel1", {0, 0, 794, 344}, nullptr, kYellow, kNone, narrow, 22, false},
        {form.TabSheet1, "TabSheet1", "QWidget", "PageControl1", {}, "Текущие", kYellow, kNone, narrow, 22, false},
        {form.TabSheet2, "TabSheet2", "QWidget", "PageControl1", {}, "TabSheet2", kYellow, kNone, narrow, 22, false},
        {form.TabSheet3, "TabSheet3", "QWidget", "PageControl1", {}, "Таблица", kYellow, kNone, narrow, 22, false},
        {form.TabSheet4, "TabSheet4", "QWidget", "PageControl1", {}, "Приборы", kYellow, kNone, narrow, 22, false},
        // the readout page, column by column
        {form.pnlInj, "pnlInj", "QLabel", "TabSheet1", {13, 24, 220, 50}, "", kYellow, kDarkGrey, "Arial", 29, true},
        {form.Label4, "Label4", "QLabel", "TabSheet1", {13, -3, kText, kText}, "Время впрыска", kYellow, kNone, narrow, 22, false},
        {form.pnlInjHour, "pnlInjHour", "QLabel", "TabSheet1", {13, 100, 220, 50}, "Panel1", kYellow, kDarkGrey, "Arial", 29, true},
        {form.Label5, "Label5", "QLabel", "TabSheet1", {13, 73, kText, kText}, "Часовой расход", kYellow, kNone, narrow, 22, false},
        {form.pnlTime, "pnlTime", "QLabel", "TabSheet1", {13, 176, 220, 50}, "", kYellow, kDarkGrey, "Arial", 29, true},
        {form.lbl_TotalTime, "lbl_TotalTime", "QLabel", "TabSheet1", {13, 149, kText, kText}, "Время в пути", kYellow, kNone, narrow, 22, false},
        {form.pnlRPM, "pnlRPM", "QLabel", "TabSheet1", {278, 24, 220, 50}, "Panel1", kLime, kDarkGrey, "Arial", 29, true},
        {form.Label8, "Label8", "QLabel", "TabSheet1", {278, -3, kText, kText}, "Обороты", kYellow, kNone, narrow, 22, false},
        {form.pnlSpeed, "pnlSpeed", "QLabel", "TabSheet1", {278, 100, 220, 50}, "Panel1", kLime, kDarkGrey, "Arial", 29, true},
        {form.Label6, "Label6", "QLabel", "TabSheet1", {278, 73, kText, kText}, "Скорость", kYellow, kNone, narrow, 22, false},
        {form.pnlCur, "pnlCur", "QLabel", "TabSheet1", {278, 176, 220, 50}, "Panel1", kLime, kDarkGrey, "Arial", 29, true},
        {form.Label7, "Label7", "QLabel", "TabSheet1", {278, 149, kText, kText}, "Расход моментальный", kYellow, kNone, narrow, 22, false},
        {form.pnlVolFull, "pnlVolFull", "QLabel", "TabSheet1", {278, 252, 220, 50}, "Panel1", kYellow, kDarkGrey, "Arial", 29, true},
        {form.lbl_TotalFuel, "lbl_TotalFuel", "QLabel", "TabSheet1", {278, 225, kText, kText}, "Потрачено топлива", kYellow, kNone, narrow, 22, false},
        {form.pnlTrip, "pnlTrip", "QLabel", "TabSheet1", {541, 24, 220, 50}, "Panel1", kYellow, kDarkGrey, "Arial", 29, true},
        {form.lbl_TotalTrip, "lbl_TotalTrip", "QLabel", "TabSheet1", {552, -3, kText, kText}, "Путь", kYellow, kNone, narrow, 22, false},
        {form.pnlAvSpeed, "pnlAvSpeed", "QLabel", "TabSheet1", {541, 101, 220, 50}, "Panel1", kYellow, kDarkGrey, "Arial", 29, true},
        {form.Label12, "Label12", "QLabel", "TabSheet1", {552, 74, kText, kText}, "Средняя скорость", kYellow, kNone, narrow, 22, false},
        {form.pnlFullComp, "pnlFullComp", "QLabel", "TabSheet1", {541, 176, 220, 50}, "Panel1", kYellow, kDarkGrey, "Arial", 29, true},
        {form.lblComp, "lblComp", "QLabel", "TabSheet1", {552, 149, kText, kText}, "Средний расход", kYellow, kNone, narrow, 22, false},
        {form.pnlPrevFullComp, "pnlPrevFullComp", "QLabel", "TabSheet1", {541, 252, 220, 50}, "pnlPrevFullComp", kYellow, kDarkGrey, "Arial", 29, true},
        {form.Label14, "Label14", "QLabel", "TabSheet1", {552, 225, kText, kText}, "На остатке бака", kYellow, kNone, narrow, 22, false},
        // the hidden settings page (places not fixed by the layout: only kind and look)
        {form.Edit1, "Edit1", "QLineEdit", "TabSheet2", {}, "60", kYellow, kDarkGrey, narrow, 22, false},
        {form.Edit2, "Edit2", "QLineEdit", "TabSheet2", {}, "1", kYellow, kDarkGrey, narrow, 22, false},
        {form.Edit3, "Edit3", "QLineEdit", "TabSheet2", {}, "1", kYellow, kDarkGrey, narrow, 22, false},
        {form.Label1, "Label1", "QLabel", "TabSheet2", {}, "см3/мин - расход форсунки", kYellow, kNone, narrow, 22, false},
        {form.Label2, "Label2", "QLabel", "TabSheet2", {}, "имп/км - датчик скорости", kYellow, kNone, narrow, 22, false},
        {form.Label3, "Label3", "QLabel", "TabSheet2", {}, "число цилиндров", kYellow, kNone, narrow, 22, false},
        {form.Memo1, "Memo1", "QPlainTextEdit", "TabSheet2", {}, "1\n2\n3\n4\n5\n6\n7\n8\n9\n0", kYellow, kDarkGrey, narrow, 22, false},
        // the bottom bar
        {form.Panel2, "Panel2", "QFrame", "VIMK_MainForm", {0, 344, 794, 61}, nullptr, kYellow, kBlack, narrow, 22, false},
        {form.lblStatus, "lblStatus", "QLabel", "Panel2", {7, 3, kText, kText}, "Status...", kYellow, kNone, narrow, 17, false},
        {form.Button1, "Button1", "QPushButton", "Panel2", {232, 8, 201, 49}, "СБРОС", kNone, kNone, narrow, 22, false},
        {form.Button2, "Button2", "QPushButton", "Panel2", {472, 8, 201, 49}, "ЗАПРАВКА", kNone, kNone, narrow, 22, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QWidget* w = row.widget;
        // The lines below dereference the pointer, so a null one ends the whole test here and the
        // remaining rows go unchecked.
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->objectName(), QString::fromUtf8(row.name));
        // Accepts subclasses too, which lets a readout that paints itself still count as a QLabel.
        EXPECT_TRUE(w->inherits(row.kind)) << w->metaObject()->className();

        // Gives -1 for a widget that is not a page. QTabWidget puts its pages inside an internal
        // stack widget, so parentWidget() of a page is not the tab widget, and membership has to
        // be asked for this way.
        const int tab = form.PageControl1->indexOf(w);
        if (QLatin1String(row.parent) == QLatin1String("PageControl1")) {
            EXPECT_GE(tab, 0);
            EXPECT_EQ(form.PageControl1->tabText(tab), QString::fromUtf8(row.text));
        } else {
            ASSERT_NE(w->parentWidget(), nullptr);
            EXPECT_EQ(w->parentWidget()->objectName(), QLatin1String(row.parent));
            // An empty string is still compared, as for pnlInj, which must start out blank; only a
            // null pointer skips the check.
            if (row.text) {
                EXPECT_EQ(TextOf(w), QString::fromUtf8(row.text));
            }
        }

        // Tests isNull() and not isEmpty(): a place with kText has a negative size and counts as
        // empty, so isEmpty() would skip the position check of the captions as well.
        if (!row.place.isNull()) {
            EXPECT_EQ(w->pos(), row.place.topLeft());
            // The text's size depends on the fonts of the machine, so only a lower bound can be
            // asked for here.
            if (row.place.width() == kText) {  // wide and high enough for its text
                EXPECT_GE(w->width(), w->sizeHint().width());
                EXPECT_GE(w->height(), w->sizeHint().height());
            } else {
                EXPECT_EQ(w->size(), row.place.size());
            }
        }

        if (row.text_colour.isValid()) {
            // The role is asked of the widget because Qt classes do not share one: naming
            // WindowText here would look at the wrong palette entry for a line edit, which draws
            // its text with another role.
            EXPECT_EQ(w->palette().color(w->foregroundRole()), row.text_colour);
        }
        // An edit paints its own field; a memo paints it on its viewport.
        const QWidget* face = w;
        if (auto* area = qobject_cast<const QAbstractScrollArea*>(w)) face = area->viewport();
        // A line edit fills its field while painting, without the autoFillBackground flag, so the
        // flag alone would report it as see-through.
        const bool own_fill = face->autoFillBackground() || w->inherits("QLineEdit");
        if (row.background.isValid()) {
            EXPECT_TRUE(own_fill);
            EXPECT_EQ(face->palette().color(face->backgroundRole()), row.background);
        } else if (!w->inherits("QPushButton")) {
            EXPECT_FALSE(own_fill);
        }

        // QFont::family() returns the family that was requested, not the one substituted for it,
        // so this holds on a machine without Arial Narrow.
        EXPECT_EQ(w->font().family(), QLatin1String(row.family));
        // pixelSize() is -1 for a font set in points, so this also fails if the form sizes its
        // fonts by points, which would vary with the screen's resolution.
        EXPECT_EQ(w->font().pixelSize(), row.pixels);
        EXPECT_EQ(w->font().bold(), row.bold);
    }
}

TEST_F(FormTest, WindowIsBlackResizableAndTitledCaption) {
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Caption"));
    // The height is the sum of the two bars: 344 for the upper panel and 61 for the bottom one.
    EXPECT_EQ(form.size(), QSize(794, 405));
    EXPECT_EQ(form.palette().color(QPalette::Window), kBlack);
    EXPECT_EQ(form.palette().color(QPalette::WindowText), kYellow);
    EXPECT_EQ(form.font().family(), QStringLiteral("Arial Narrow"));
    EXPECT_EQ(form.font().pixelSize(), 22);
    EXPECT_FALSE(form.font().bold());

    // A larger window: the bottom bar stays at the bottom with its height, the page
    // control fills the rest; the readouts keep their places.
    form.resize(1000, 500);
    // Children are laid out again when the resize is handled, so the geometry below is read only
    // after the events have run.
    QApplication::processEvents();
    EXPECT_EQ(form.size(), QSize(1000, 500));
    // The new height of 500 less the fixed 61 puts the top of the bar at 439, which is also the
    // height left for the upper panel.
    EXPECT_EQ(form.Panel2->geometry(), QRect(0, 439, 1000, 61));
    EXPECT_EQ(form.Panel1->geometry(), QRect(0, 0, 1000, 439));
    EXPECT_EQ(form.PageControl1->geometry(), QRect(0, 0, 1000, 439));
    EXPECT_EQ(form.pnlRPM->pos(), QPoint(278, 24));
    EXPECT_EQ(form.Button2->pos(), QPoint(472, 8));
}

// The hidden page remains in the tab widget and keeps index 1, so the pages after it are still
// found at 2 and 3. Hiding its tab and disabling the page are separate settings, and both are
// checked.
TEST_F(FormTest, PagesTabsAndTimer) {
    QTabBar* tabs = form.PageControl1->tabBar();
    struct Row {
        QWidget* page;
        bool tab_visible;
        bool enabled;
    } rows[] = {
        {form.TabSheet1, true, true},
        {form.TabSheet2, false, false},  // never shown
        {form.TabSheet3, true, true},
        {form.TabSheet4, true, true},
    };
    int index = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.page->objectName().toStdString());
        EXPECT_EQ(form.PageControl1->indexOf(row.page), index++);  // the resource's order
        EXPECT_EQ(tabs->isTabVisible(form.PageControl1->indexOf(row.page)), row.tab_visible);
        EXPECT_EQ(row.page->isEnabled(), row.enabled);
    }
    EXPECT_EQ(form.PageControl1->currentWidget(), form.TabSheet1);

    for (QWidget* w : std::vector<QWidget*>{form.Edit1, form.Edit2, form.Edit3, form.Label1,
                                            form.Label2, form.Label3, form.Memo1}) {
        SCOPED_TRACE(w->objectName().toStdString());
        // isHidden() reports the widget's own hidden state. Checking !isVisible() here would prove
        // nothing, because a widget on a page that is not current is invisible anyway.
        EXPECT_TRUE(w->isHidden());
        EXPECT_FALSE(w->isEnabled());  // on the disabled page
    }
    // Even made current, the hidden page shows nothing.
    form.PageControl1->setCurrentWidget(form.TabSheet2);
    for (QWidget* w : std::vector<QWidget*>{form.Edit1, form.Label1, form.Memo1}) {
        EXPECT_FALSE(w->isVisible()) << w->objectName().toStdString();
    }

    // In milliseconds: once started, the timer fires four times a second.
    EXPECT_EQ(form.Timer1->interval(), 250);
    EXPECT_FALSE(form.Timer1->isActive());  // the window starts it
    EXPECT_FALSE(form.Timer1->isSingleShot());
}

// Three rules are checked for each pair: the panel lies wholly on the page, the caption ends above
// its own panel, and a caption that overlaps some panel lies beneath it.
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
    // Siblings are painted in the order of this list, so a higher index covers a lower one.
    // Raising or lowering a widget changes its place in the list.
    const QObjectList& stack = form.TabSheet1->children();  // bottom first
    for (const Pair& pair : pairs) {
        SCOPED_TRACE(pair.panel->objectName().toStdString());
        // Both are in the page's own coordinates. The lowest panel at the right covers x 541 to
        // 760 and y 252 to 301, so the page must be at least 761 by 302, which leaves 42 of the
        // 344 rows for the tab bar and frame.
        EXPECT_TRUE(page.contains(pair.panel->geometry()))
            << "page " << page.width() << "x" << page.height();
        // bottom() is the last row inside the rectangle, so the strict comparison means no shared
        // row. Label5 starts at 73 and its panel at 100, which allows the caption a height of 27
        // px at most.
        EXPECT_LT(pair.caption->geometry().bottom(), pair.panel->geometry().top());
        for (const Pair& other : pairs) {
            // Compared with all the panels, not just its own: pnlInj covers rows 24 to 73 and
            // Label5 starts at 73, so those two share a row. A wide caption could also reach into
            // the next column.
            if (!pair.caption->geometry().intersects(other.panel->geometry())) continue;
            EXPECT_LT(stack.indexOf(pair.caption), stack.indexOf(other.panel))
                << pair.caption->objectName().toStdString() << " over "
                << other.panel->objectName().toStdString();
        }
    }
}

TEST_F(FormTest, ReadoutBevelsAsDrawn) {
    // Each readout: a raised outer bevel (light top, dark bottom), a lowered inner one
    // (dark top, light bottom), each 2 px, and the dark grey face between.
    const QImage image = form.grab().toImage();
    const QColor light = form.palette().color(QPalette::Light);
    const QColor dark = form.palette().color(QPalette::Dark);
    // If the palette gave both the same colour, the probes could not tell a raised bevel from a
    // sunken one, so the test stops instead of passing for nothing.
    ASSERT_NE(light, dark);
    const QLabel* panels[] = {form.pnlInj,     form.pnlInjHour, form.pnlTime,    form.pnlRPM,
                              form.pnlSpeed,   form.pnlCur,     form.pnlVolFull, form.pnlTrip,
                              form.pnlAvSpeed, form.pnlFullComp, form.pnlPrevFullComp};
    for (const QLabel* panel : panels) {
        SCOPED_TRACE(panel->objectName().toStdString());
        const QPoint at = panel->mapTo(&form, QPoint(0, 0)) * image.devicePixelRatio();
        // Halfway along the 220 px readout, well away from the left and right bevels, so that one
        // column crosses just the top and bottom edges.
        const int x = at.x() + 110;
        // y counts from the top of the 50 px readout. The outer bevel takes rows 0-1 and 48-49,
        // the inner one rows 2-3 and 46-47, and row 5 is face above the text.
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
    // The base class must paint first: it draws the raised frame and the text, and the sunken
    // panel then goes on top, moved in by the 2 px of the outer bevel. No fill brush is passed, so
    // only the edges are drawn and the text survives.
    void paintEvent(QPaintEvent* event) override {
        QLabel::paintEvent(event);
        QPainter painter(this);
        qDrawShadePanel(&painter, rect().adjusted(2, 2, -2, -2), palette(), /*sunken=*/true, 2);
    }
};

TEST_F(FormTest, ReadoutsLookLikeQtsRaisedLabelWithASunkenPanel) {
    QLabel* panel = form.pnlRPM;
    // A local with a parent: it is destroyed at the end of the test and takes itself off the page,
    // before the fixture destroys the form. It is never shown, which grab() does not need.
    ReferenceReadout reference(panel->parentWidget());  // the same palette to inherit
    // What affects the painting is copied from the real readout, so that a difference in pixels
    // can come only from the way the two paint. The fill flag is set by hand because palette and
    // frame style do not carry it.
    reference.setFrameStyle(panel->frameStyle());
    reference.setLineWidth(panel->lineWidth());
    reference.setContentsMargins(panel->contentsMargins());
    reference.setAlignment(panel->alignment());
    reference.setFont(panel->font());
    reference.setPalette(panel->palette());
    reference.setAutoFillBackground(true);
    reference.resize(panel->size());
    // An ordinary value, an empty text, a negative one, and one too long for the panel, where the
    // text meets the bevels and the order of painting shows.
    for (const char* text : {"850.0 об/мин", "", "-12.3 км", "88888888888888888888"}) {
        SCOPED_TRACE(text);
        panel->setText(QString::fromUtf8(text));
        reference.setText(QString::fromUtf8(text));
        ExpectSamePixels(panel->grab().toImage(), reference.grab().toImage());
    }
}

TEST_F(FormTest, ButtonsAreReadable) {
    for (const QPushButton* button : {form.Button1, form.Button2}) {
        SCOPED_TRACE(button->objectName().toStdString());
        const QColor face = button->palette().color(QPalette::Button);
        const QColor text = button->palette().color(QPalette::ButtonText);
        // Lightness runs from 0 to 255, so the two colours must lie more than half the range
        // apart, whichever of them is the darker.
        EXPECT_GT(std::abs(face.lightness() - text.lightness()), 128);
    }
}

// toStdString() gives UTF-8, the encoding of the expected literals, so the Cyrillic units compare
// byte for byte.
std::string Text(const QLabel* panel) { return panel->text().toStdString(); }

// Changes every point, so an expected text may hold one only as its decimal separator. "12.3 км"
// becomes "12,3 км", while "00:30:00" stays as it is.
std::string Localised(std::string text, char decimal_sep) {
    std::replace(text.begin(), text.end(), '.', decimal_sep);
    return text;
}

// Feeds chosen figures to RefreshReadouts and reads the panels back, once with a point and once
// with a comma. A row checks only the panels it lists; the first lists all eleven.
TEST_F(FormTest, RefreshReadoutsTexts) {
    struct Expect {
        const QLabel* panel;
        const char* text;  // with a point; each point is the decimal separator
    };
    struct Row {
        const char* legend;
        EngineSnapshot s;
        // Set on the statistics directly, so the expected texts do not depend on how TripStats
        // works them out from the snapshot.
        double fuel, consumption, avg_speed;  // of the Trip statistics
        double flow, instant, range;
        std::vector<Expect> expected;
    };
    // Fills the fields that the readouts show and puts odd figures into Total and Current: a panel
    // that read the wrong accumulator would show 99999 or 5 in place of the trip.
    auto snap = [](double rpm, double speed, double inj, double trip_km, double trip_h) {
        EngineSnapshot s;
        s.rpm = rpm;
        s.speed_kmh = speed;
        s.inj_ms = inj;
        s.Trip.trip = trip_km;
        s.Trip.time = trip_h;
        s.Total.trip = 99999;  // the other accumulators must not show
        s.Total.time = 7;
        s.Current.trip = 5;
        return s;
    };
    // The figures in the first row all differ, so two swapped arguments or panels would show. The
    // decimals differ by panel: 1.2346 l is shown with three as 1.235, 54.26 km/h with one as
    // 54.3. A trip of 25.5 h leaves 1.5 h after the whole day and reads 01:30:00.
    const Row rows[] = {
        {"town driving: every panel from its own figure",
         snap(2950, 54.26, 3.1234, 12.345, 0.5), 1.2346, 10.04, 24.69, 2.5, 4.6296, 512.34,
         {{form.pnlInj, "3.123 мс"},
          {form.pnlInjHour, "2.500 л/ч"},
          {form.pnlSpeed, "54.3 км/ч"},
          {form.pnlCur, "4.6 л/100"},
          {form.pnlRPM, "2950.0 об/мин"},
          {form.pnlTrip, "12.3 км"},
          {form.pnlVolFull, "1.235 л"},
          {form.pnlFullComp, "10.0 л/100"},
          {form.pnlAvSpeed, "24.7 км/ч"},
          {form.pnlTime, "00:30:00"},
          {form.pnlPrevFullComp, "512.3 км"}}},
        {"standstill: no instant consumption", snap(850, 0, 1.5, 3, 0.1), 0.2, 6.7, 30, 0.6, 0,
         600,
         {{form.pnlCur, "0.0 л/100"}, {form.pnlSpeed, "0.0 км/ч"}, {form.pnlRPM, "850.0 об/мин"}}},
        {"more fuel used than the tank holds", snap(2000, 60, 2, 900, 12), 61.5, 6.8, 75, 3.1,
         5.2, -125, {{form.pnlPrevFullComp, "-125.0 км"}}},
        {"a trip longer than a day wraps", snap(0, 0, 0, 0, 25.5), 0, 0, 0, 0, 0, 0,
         {{form.pnlTime, "01:30:00"}, {form.pnlInj, "0.000 мс"}}},
        {"1.9 s of driving", snap(0, 0, 0, 0, 1.9 / 3600), 0, 0, 0, 0, 0, 0,
         {{form.pnlTime, "00:00:01"}}},
        {"one million km", snap(0, 0, 0, 1e6, 0), 0, 0, 0, 0, 0, 0,
         {{form.pnlTrip, "1E6 км"}}},
        {"1234567 km", snap(0, 0, 0, 1234567, 0), 0, 0, 0, 0, 0, 0,
         {{form.pnlTrip, "1.23457E6 км"}}},
    };
    for (const char decimal_sep : {'.', ','}) {
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(row.legend) + ", decimal separator " + decimal_sep);
            // Built from the snapshot first, then overwritten: the distance and time stay those of
            // the row, and only the derived figures are replaced.
            TripStats trip(row.s.Trip);
            trip.fuel = row.fuel;
            trip.consumption = row.consumption;
            trip.avg_speed = row.avg_speed;
            trip.flow = 777;  // not a readout
            // Flow, instant consumption and range are neighbouring doubles, so the compiler would
            // accept them in the wrong order; only the texts below can reveal it.
            RefreshReadouts(form, row.s, trip, row.flow, row.instant, row.range, decimal_sep, ':');
            for (const Expect& e : row.expected) {
                EXPECT_EQ(Text(e.panel), Localised(e.text, decimal_sep))
                    << e.panel->objectName().toStdString();
            }
        }
    }
}

// The separators are the reverse of the usual pair, a comma for decimals and a point for the time.
// Mixing them up would give "01,30,00" or "2950.0".
TEST_F(FormTest, RefreshUsesTheTimeSeparatorOnlyForTheTime) {
    EngineSnapshot s;
    s.rpm = 2950;
    s.Trip.time = 1.5;
    TripStats trip(s.Trip);
    RefreshReadouts(form, s, trip, 0, 0, 0, ',', '.');
    EXPECT_EQ(Text(form.pnlTime), "01.30.00");
    EXPECT_EQ(Text(form.pnlRPM), "2950,0 об/мин");
}

}  // namespace

int main(int argc, char** argv) {
    // Must come before QApplication, whose constructor reads the variable to load the platform
    // plugin. The offscreen plugin needs no display; a value already set is kept, so the tests can
    // also be run on a real screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt needs the application object before the first widget, and the fixtures create theirs
    // inside RUN_ALL_TESTS. It takes the options meant for Qt out of argc and argv, and GoogleTest
    // then gets the rest.
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
