// The statistics grid: its settings after set-up, the texts of a refresh in the
// column order Total, Traffic, Trip, Tank, Current under both separators, and
// how its cells look on the screen.

#include "shell/qt/stats_table.h"

#include "tests/shell/qt/qt_app.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QHeaderView>
#include <QImage>
#include <QScreen>
#include <QScrollBar>
#include <QTableWidget>

#include <algorithm>
#include <string>

namespace {

// The page owns the grid as its child, so sg1_ is never deleted here. Each test starts with a grid
// that is set up but not yet refreshed.
class StatsTable : public ::testing::Test {
protected:
    static void SetUpTestSuite() { TestApplication(); }

    void SetUp() override {
        page_.setFont(WindowFont());
        page_.resize(786, 300);
        sg1_ = CreateStatsGrid(&page_);
        SetUpStatsTable(sg1_);
    }

    // A cell without an item reads as an empty string, so a check for "" passes both for a missing
    // item and for an item with no text.
    std::string Text(int row, int column) const {
        const QTableWidgetItem* item = sg1_->item(row, column);
        return item == nullptr ? std::string() : item->text().toStdString();
    }

    QWidget page_;
    QTableWidget* sg1_ = nullptr;
};

std::string Comma(std::string s) {
    std::replace(s.begin(), s.end(), '.', ',');
    return s;
}

}  // namespace

TEST_F(StatsTable, SetUpGivesHeadersSizesAndBehaviour) {
    EXPECT_EQ(sg1_->objectName(), "sg1");
    EXPECT_EQ(sg1_->parentWidget(), &page_);
    EXPECT_EQ(sg1_->geometry(), page_.rect());
    // Shown before it is resized, because Qt sends a visible widget its resize event at once but
    // puts it off for a hidden one.
    page_.show();
    page_.resize(900, 400);  // keeps filling the page
    EXPECT_EQ(sg1_->geometry(), page_.rect());
    // Back to the design size, which the scroll bar checks below rely on.
    page_.resize(786, 300);

    ASSERT_EQ(sg1_->columnCount(), 6);
    ASSERT_EQ(sg1_->rowCount(), 8);
    EXPECT_EQ(sg1_->columnWidth(0), 300);
    for (int c = 1; c < 6; ++c) EXPECT_EQ(sg1_->columnWidth(c), 90) << c;
    for (int r = 0; r < 8; ++r) EXPECT_EQ(sg1_->rowHeight(r), 35) << r;

    const char* columns[] = {"", "Всего", "В пробках", "Путь", "После заправки", "Текущие"};
    for (int c = 0; c < 6; ++c) EXPECT_EQ(Text(0, c), columns[c]);
    // Rows 6 and 7 are written before the grid has them, and still show.
    const char* rows[] = {"", "Потрачено топлива", "Расход топлива (л/ч)",
                          "Расход топлива (л/100км)", "Стоимость (р)", "Скорость (км/ч)",
                          "Путь (км)", "Время"};
    for (int r = 0; r < 8; ++r) EXPECT_EQ(Text(r, 0), rows[r]);
    // Before the first refresh the value cells are empty.
    for (int r = 1; r < 8; ++r) {
        for (int c = 1; c < 6; ++c) EXPECT_EQ(Text(r, c), "") << r << "," << c;
    }

    EXPECT_EQ(sg1_->editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_EQ(sg1_->selectionMode(), QAbstractItemView::SingleSelection);
    EXPECT_EQ(sg1_->selectionBehavior(), QAbstractItemView::SelectItems);
    EXPECT_FALSE(sg1_->horizontalHeader()->isVisible());
    EXPECT_FALSE(sg1_->verticalHeader()->isVisible());
    // Header cells cannot be selected.
    EXPECT_FALSE(sg1_->item(0, 3)->flags() & Qt::ItemIsSelectable);
    EXPECT_FALSE(sg1_->item(7, 0)->flags() & Qt::ItemIsSelectable);

    // At the design size every cell fits: no scroll bars.
    QCoreApplication::processEvents();
    // The columns take 300 + 5 * 90 = 750 of 786 pixels and the rows 8 * 35 = 280 of 300. Events
    // are processed first so that pending layout work cannot leave the bars in an outdated state.
    EXPECT_FALSE(sg1_->horizontalScrollBar()->isVisible());
    EXPECT_FALSE(sg1_->verticalScrollBar()->isVisible());
}

TEST_F(StatsTable, RefreshWritesEachAccumulatorInItsColumn) {
    // The first figure ends up in the distance row and the third, in hours, in the time row: 0.25
    // shows as 00:15:00.
    TripAccumulator current{12.5, 0, 0.25};
    TripAccumulator trip{250, 0, 3.5};
    TripAccumulator total{12345.67, 0, 100};
    TripAccumulator traffic{0, 0, 0};
    TripAccumulator tank{480.04, 0, 25.5};
    TripStats s_current(current), s_trip(trip), s_total(total), s_traffic(traffic), s_tank(tank);
    // The derived figures are set by hand, so the test covers rounding and placement and not the
    // arithmetic behind them. Nearly all differ between columns, which makes a misplaced one show.
    s_total.fuel = 1.5;
    s_total.flow = 0.015;
    s_total.consumption = 0.0121505;
    s_total.cost = 1.5 * 22;
    s_total.avg_speed = 123.4567;
    s_trip.fuel = 20.0006;
    s_trip.flow = 5.7143;
    s_trip.consumption = 8.0002;
    s_trip.cost = 440.011;
    s_trip.avg_speed = 71.4286;
    s_tank.fuel = 33.6;
    s_tank.cost = 739.2;
    s_tank.flow = 1.3176;
    s_tank.consumption = 6.99942;
    s_tank.avg_speed = 18.8251;
    s_current.fuel = 0.0004;
    s_current.cost = 0.005;
    s_current.flow = 0.96;
    s_current.consumption = 0.64;
    s_current.avg_speed = 50;
    // Traffic: nothing yet; zero time and distance give zeros, not errors.

    struct Column {
        const char* legend;
        int column;
        const char* rows[7];  // rows 1 to 7, with a point
    } columns[] = {
        {"Total: 1.5 l at 22 costs 33.00; 100 h wraps to 04:00:00", 1,
         {"1.500", "0.0", "0.0", "33.00", "123.5", "12345.7", "04:00:00"}},
        {"Traffic: all zero", 2, {"0.000", "0.0", "0.0", "0.00", "0.0", "0.0", "00:00:00"}},
        {"Trip", 3, {"20.001", "5.7", "8.0", "440.01", "71.4", "250.0", "03:30:00"}},
        {"Tank: 25.5 h shows 01:30:00", 4,
         {"33.600", "1.3", "7.0", "739.20", "18.8", "480.0", "01:30:00"}},
        {"Current: a half rounds away from zero (0.005 -> 0.01)", 5,
         {"0.000", "1.0", "0.6", "0.01", "50.0", "12.5", "00:15:00"}},
    };
    // The last pair uses a point for the time beside a decimal comma, so code that mixed up the
    // two separators would fail.
    struct Separators {
        char decimal;
        char time;
    } separators[] = {{'.', ':'}, {',', ':'}, {',', '.'}};
    for (const Separators& sep : separators) {
        // The arguments run current, trip, total, traffic, tank, which is not the column order.
        // They share one type, so a wrong order would compile and show up only in the cells. Later
        // rounds also prove that a refresh replaces the earlier texts.
        ShowStatsTableTexts(sg1_, MakeStatsTableTexts(s_current, s_trip, s_total, s_traffic,
                                                      s_tank, sep.decimal, sep.time));
        for (const Column& col : columns) {
            SCOPED_TRACE(std::string(col.legend) + ", separators '" + sep.decimal + "' '" +
                         sep.time + "'");
            for (int r = 1; r <= 7; ++r) {
                std::string expected = col.rows[r - 1];
                // The expected texts are written with a point and a colon and converted here: with
                // ',' and '.', 33.00 becomes 33,00 and 04:00:00 becomes 04.00.00.
                if (r < 7 && sep.decimal == ',') expected = Comma(expected);
                if (r == 7) std::replace(expected.begin(), expected.end(), ':', sep.time);
                EXPECT_EQ(Text(r, col.column), expected) << "row " << r;
            }
        }
    }
    // The headers stay as they were.
    EXPECT_EQ(Text(0, 1), "Всего");
    EXPECT_EQ(Text(7, 0), "Время");
}

TEST_F(StatsTable, CellsLookLikeTheGrid) {
    TripAccumulator acc{1, 0, 1};
    TripStats stats(acc);
    ShowStatsTableTexts(sg1_, MakeStatsTableTexts(stats, stats, stats, stats, stats, '.', ':'));
    page_.show();
    // The viewport is grabbed, not the grid, because visualRect answers in viewport coordinates;
    // the rectangles then index the image directly.
    const QImage image = sg1_->viewport()->grab().toImage();
    const QRect corner = sg1_->visualRect(sg1_->model()->index(0, 0));
    const QRect value = sg1_->visualRect(sg1_->model()->index(3, 1));
    const QRect header = sg1_->visualRect(sg1_->model()->index(3, 0));
    // QRect's right and bottom are the last pixels inside the cell, here left + 89 and top + 34.
    // The line probes look exactly there, so they need this size.
    ASSERT_EQ(value.size(), QSize(90, 35));

    // Colours are compared exactly, so the points keep clear of text: an offset of (-4, 4) from
    // the top right corner is inside the cell but off its lines.
    struct Probe {
        const char* legend;
        QPoint at;
        QColor colour;
    } probes[] = {
        {"the empty corner cell is a fixed cell, dark grey", corner.center(), QColor(0x404040)},
        {"a value cell is black where it has no text", value.topRight() + QPoint(-4, 4),
         Qt::black},
        {"a line runs between value rows", QPoint(value.right() - 4, value.bottom()),
         QColor(0xC0C0C0)},
        {"no line runs between value columns", QPoint(value.right(), value.center().y()),
         Qt::black},
        {"a header cell is dark grey beside its text", header.topRight() + QPoint(-4, 4),
         QColor(0x404040)},
        {"fixed cells have a line on their right", QPoint(header.right(), header.center().y()),
         Qt::black},
    };
    for (const Probe& p : probes) {
        EXPECT_EQ(QColor(image.pixel(p.at)), p.colour)
            << p.legend << ": " << QColor(image.pixel(p.at)).name().toStdString();
    }

    // Texts are yellow.
    bool yellow = false;
    // Where a glyph's strokes fall depends on the font, so the whole cell is searched, without its
    // last column and row, until one pixel is clearly yellow.
    for (int x = value.left(); x < value.right() && !yellow; ++x) {
        for (int y = value.top(); y < value.bottom() && !yellow; ++y) {
            const QRgb c = image.pixel(x, y);
            yellow = qRed(c) > 200 && qGreen(c) > 200 && qBlue(c) < 60;
        }
    }
    EXPECT_TRUE(yellow);
}

// What the window shows of the value cells (its backing store, as the screen has
// it), not a fresh paint of the grid: a grid that missed a change would show the
// old text. (The fixed cells are left out: which one has the focus frame depends
// on how the window got its focus.)
QImage OnScreen(QWidget& page) {
    // Lets pending paints reach the window before the screen is read.
    QCoreApplication::processEvents();
    const auto* grid = page.findChild<QTableWidget*>("sg1");
    // The first and last value cells joined span all the value cells; the result is then moved
    // from viewport to page coordinates, which the grabbed window uses.
    const QRect values = grid->visualRect(grid->model()->index(1, 1))
                             .united(grid->visualRect(grid->model()->index(7, 5)))
                             .translated(grid->viewport()->mapTo(&page, QPoint(0, 0)));
    return page.screen()->grabWindow(page.winId()).toImage().copy(values);
}

TEST(StatsTableOnScreen, TheLatestTextsShowWhetherWrittenWhileShownOrWhileHidden) {
    // This test builds several pages and does not use the fixture, so it must make the application
    // itself before the first widget.
    TestApplication();
    TripAccumulator a{1, 0, 1}, b{250, 0, 3.5};
    const TripStats first(a), second(b);
    const StatsTableTexts texts_a = MakeStatsTableTexts(first, first, first, first, first, '.', ':');
    const StatsTableTexts texts_b = MakeStatsTableTexts(second, second, second, second, second, '.', ':');
    auto grid_on = [](QWidget& page) {
        page.setFont(WindowFont());
        page.resize(786, 300);
        QTableWidget* grid = CreateStatsGrid(&page);
        SetUpStatsTable(grid);
        return grid;
    };

    // The reference: the second texts, written before the first paint.
    QWidget reference;
    ShowStatsTableTexts(grid_on(reference), texts_b);
    reference.show();
    const QImage expected = OnScreen(reference);

    const struct {
        const char* legend;
        bool hidden_while_written;
    } rows[] = {
        {"the first texts painted, the second written while shown", false},
        {"the first texts painted, the second written while the page is hidden, then shown", true},
    };
    for (const auto& row : rows) {
        QWidget page;
        QTableWidget* grid = grid_on(page);
        ShowStatsTableTexts(grid, texts_a);
        page.show();
        const QImage before = OnScreen(page);
        // Without this check, texts that looked alike would let a grid that never repaints pass.
        ASSERT_NE(before, expected) << row.legend << ": the two samples must look different";
        // The order matters: the page is hidden before the write and shown after it, so the change
        // arrives while nothing can be painted.
        if (row.hidden_while_written) page.hide();
        ShowStatsTableTexts(grid, texts_b);
        if (row.hidden_while_written) page.show();
        const QImage after = OnScreen(page);
        // The message tells a missed repaint, where the old picture remains, from a picture that
        // matches neither text.
        EXPECT_EQ(after, expected) << row.legend << (after == before ? " (the old texts)" : " (neither)");
    }
}
