/*
 * Keeps the cell texts in a map keyed by (column, row) and the grid's size as two vectors of pixel
 * widths and heights, whose lengths are the column and row counts. The setters change these and
 * ask Windows for a repaint; the drawing itself happens when Paint is called with a device
 * context. Texts are UTF-8 at the interface and wide strings inside.
 */
#include "shell/win32/stats_grid.h"

#include "platform/windows/wide_text.h"

namespace {

constexpr COLORREF kFixedLineColour = RGB(0x00, 0x00, 0x00);
constexpr COLORREF kLineColour = RGB(0xC0, 0xC0, 0xC0);
constexpr int kTextIndent = 4;  // px between a cell's left edge and its text

void Fill(HDC dc, const RECT& r, COLORREF colour) {
    SetDCBrushColor(dc, colour);
    FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(DC_BRUSH)));
}

}  // namespace

StatsGrid::StatsGrid(HWND window, HFONT font, COLORREF text, COLORREF cells, COLORREF fixed_cells)
    : window_(window),
      font_(font),
      text_(text),
      cells_(cells),
      fixed_cells_(fixed_cells),
      widths_(6, kDefaultColWidth),
      heights_(6, kDefaultRowHeight) {}

// A negative count is taken as 0. Shrinking drops the widths of the columns cut off, so they come
// back with the default width if the grid grows again.
void StatsGrid::SetColCount(int count) {
    widths_.resize(static_cast<std::size_t>(count < 0 ? 0 : count), kDefaultColWidth);
    InvalidateRect(window_, nullptr, FALSE);
}

void StatsGrid::SetRowCount(int count) {
    heights_.resize(static_cast<std::size_t>(count < 0 ? 0 : count), kDefaultRowHeight);
    InvalidateRect(window_, nullptr, FALSE);
}

void StatsGrid::SetColWidth(int column, int width) {
    if (column < 0 || column >= ColCount()) return;
    widths_[static_cast<std::size_t>(column)] = width;
    InvalidateRect(window_, nullptr, FALSE);
}

void StatsGrid::SetRowHeight(int row, int height) {
    if (row < 0 || row >= RowCount()) return;
    heights_[static_cast<std::size_t>(row)] = height;
    InvalidateRect(window_, nullptr, FALSE);
}

void StatsGrid::SetCell(int column, int row, const std::string& text) {
    std::wstring wide = WideText(text);
    auto& cell = texts_[{column, row}];
    // An unchanged text ends here without a repaint, so the whole table can be written again
    // cheaply.
    if (cell == wide) return;
    cell = std::move(wide);
    if (column < ColCount() && row < RowCount()) InvalidateRect(window_, nullptr, FALSE);
}

std::string StatsGrid::Cell(int column, int row) const {
    const auto found = texts_.find({column, row});
    return found == texts_.end() ? std::string() : Utf8Text(found->second);
}

void StatsGrid::Paint(HDC dc, int width, int height) const {
    const RECT all{0, 0, width, height};
    Fill(dc, all, cells_);
    const HGDIOBJ old_font = SelectObject(dc, font_);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, text_);
    int top = 0;
    for (int row = 0; row < RowCount() && top < height; ++row) {
        const int row_height = heights_[static_cast<std::size_t>(row)];
        int left = 0;
        // Stops at the first column that starts beyond the edge: with width 200 and columns of 90,
        // those at 0, 90 and 180 are drawn.
        for (int column = 0; column < ColCount() && left < width; ++column) {
            const int column_width = widths_[static_cast<std::size_t>(column)];
            const RECT cell{left, top, left + column_width, top + row_height};
            const bool fixed = row == 0 || column == 0;
            if (fixed) Fill(dc, cell, fixed_cells_);
            const auto text = texts_.find({column, row});
            if (text != texts_.end() && !text->second.empty()) {
                // A text too long for its cell is cut at the cell's edge.
                RECT box{cell.left + kTextIndent, cell.top, cell.right - 1, cell.bottom - 1};
                DrawTextW(dc, text->second.c_str(), static_cast<int>(text->second.size()), &box,
                          DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
            }
            const COLORREF line = fixed ? kFixedLineColour : kLineColour;
            // The lines lie inside the cell, on its last row and column of pixels, and are drawn
            // after the fill and the text so that neither covers them.
            Fill(dc, RECT{cell.left, cell.bottom - 1, cell.right, cell.bottom}, line);
            if (fixed) Fill(dc, RECT{cell.right - 1, cell.top, cell.right, cell.bottom}, line);
            left += column_width;
        }
        top += row_height;
    }
    SelectObject(dc, old_font);
}
