// QTableWidget stands in for a string grid with one fixed row and column. Qt has
// no fixed cells and one grid style for all cells, so a delegate paints what the
// grid looks like: fixed cells dark grey with lines on all sides, value cells
// black with only horizontal lines between rows. Fixed cells hold items that
// cannot be selected.

#include "shell/qt/stats_table.h"

#include "shell/qt/qpainter_canvas.h"

#include <QEvent>
#include <QHeaderView>
#include <QPainter>
#include <QSignalBlocker>
#include <QStyledItemDelegate>
#include <QTableWidget>

#include <string>
#include <vector>

namespace {

const QColor kFixedColor = ToQColor(cl3DDkShadow);
const QColor kFixedLineColor = ToQColor(clBlack);
const QColor kLineColor(0xC0, 0xC0, 0xC0);

constexpr int kDefaultColWidth = 90;
constexpr int kDefaultRowHeight = 35;

bool IsFixed(int row, int column) { return row == 0 || column == 0; }

class StatsCellDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const bool fixed = IsFixed(index.row(), index.column());
        if (fixed) painter->fillRect(option.rect, kFixedColor);
        QStyledItemDelegate::paint(painter, option, index);
        painter->save();
        const QRect r = option.rect;
        painter->setPen(fixed ? kFixedLineColor : kLineColor);
        painter->drawLine(r.bottomLeft(), r.bottomRight());
        if (fixed) painter->drawLine(r.topRight(), r.bottomRight());
        painter->restore();
    }
};

// Keeps the grid covering its parent, as a client-aligned control does.
class FillParent : public QObject {
public:
    FillParent(QWidget* child, QWidget* parent) : QObject(child), child_(child) {
        parent->installEventFilter(this);
        child_->setGeometry(parent->rect());
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Resize) {
            child_->setGeometry(static_cast<QWidget*>(watched)->rect());
        }
        return false;
    }

private:
    QWidget* child_;
};

// A cell outside the grid's current size is not written.
void WriteCell(QTableWidget* sg1, int row, int column, const std::string& text) {
    if (row >= sg1->rowCount() || column >= sg1->columnCount()) return;
    QTableWidgetItem* item = sg1->item(row, column);
    if (item == nullptr) {
        item = new QTableWidgetItem;
        item->setFlags(IsFixed(row, column) ? Qt::ItemIsEnabled
                                            : Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        sg1->setItem(row, column, item);
    }
    item->setText(QString::fromStdString(text));
}

}  // namespace

QTableWidget* CreateStatsGrid(QWidget* parent) {
    auto* sg1 = new QTableWidget(6, 6, parent);
    sg1->setObjectName("sg1");
    new FillParent(sg1, parent);

    QPalette palette = sg1->palette();
    palette.setColor(QPalette::Base, ToQColor(clBlack));
    palette.setColor(QPalette::Window, ToQColor(clBlack));
    palette.setColor(QPalette::Text, ToQColor(clYellow));
    sg1->setPalette(palette);

    sg1->horizontalHeader()->hide();
    sg1->verticalHeader()->hide();
    for (QHeaderView* header : {sg1->horizontalHeader(), sg1->verticalHeader()}) {
        header->setMinimumSectionSize(1);
        header->setSectionResizeMode(QHeaderView::Fixed);
    }
    sg1->horizontalHeader()->setDefaultSectionSize(kDefaultColWidth);
    sg1->verticalHeader()->setDefaultSectionSize(kDefaultRowHeight);

    sg1->setShowGrid(false);
    sg1->setItemDelegate(new StatsCellDelegate(sg1));
    sg1->setWordWrap(false);
    sg1->setTextElideMode(Qt::ElideNone);  // a long header is cut at the cell edge, not elided
    sg1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    sg1->setSelectionMode(QAbstractItemView::SingleSelection);
    sg1->setSelectionBehavior(QAbstractItemView::SelectItems);

    WriteCell(sg1, 0, 0, std::string());
    return sg1;
}

void SetUpStatsTable(QTableWidget* sg1) {
    for (int column = 1; column <= kStatsValueColumns; ++column)
        WriteCell(sg1, 0, column, kStatsColumnHeaders[column - 1]);
    sg1->setColumnCount(kStatsGridColumns);

    // Rows beyond the grid's size do not exist yet: their headers wait until the
    // grid has them, where a string grid would have kept the texts beyond its size.
    std::vector<std::pair<int, const char*>> waiting;
    for (int row = 1; row <= kStatsValueRows; ++row) {
        if (row < sg1->rowCount()) {
            WriteCell(sg1, row, 0, kStatsRowHeaders[row - 1]);
        } else {
            waiting.emplace_back(row, kStatsRowHeaders[row - 1]);
        }
    }
    sg1->setRowCount(kStatsGridRows);
    for (const auto& [row, text] : waiting) WriteCell(sg1, row, 0, text);

    sg1->setColumnWidth(0, kStatsHeaderColumnWidth);
    sg1->setRowHeight(0, sg1->verticalHeader()->defaultSectionSize());
}

void ShowStatsTableTexts(QTableWidget* sg1, const StatsTableTexts& texts) {
    // A grid that is not on screen (its page is not the current one) keeps every
    // text, but its model tells nobody: the view would only note a region of a
    // hidden viewport to repaint, which it paints whole when it is shown anyway.
    // On the readouts page that is most of what a sample costs the grid.
    const QSignalBlocker quiet_while_hidden(sg1->isVisible() ? nullptr : sg1->model());
    ForEachStatsValueCell(texts, [sg1](int column, int row, const std::string& text) {
        WriteCell(sg1, row, column, text);
    });
}
