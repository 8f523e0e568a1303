#pragma once
// Subsystem: the statistics table.
// A string grid with one fixed row and one fixed column, as the statistics table
// sg1 shows it: cells black, fixed cells dark grey with lines on all sides, value
// cells with horizontal lines between rows only, texts in the grid's font. Cells
// keep their texts whatever the grid's size, as a string grid does, so a text
// written beyond the present row count shows once the grid has that row.

#include <windows.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

class StatsGrid {
public:
    // The grid as the window's resource has it: 6 x 6 cells of 90 x 35.
    StatsGrid(HWND window, HFONT font, COLORREF text, COLORREF cells, COLORREF fixed_cells);

    HWND Handle() const { return window_; }

    int ColCount() const { return static_cast<int>(widths_.size()); }
    int RowCount() const { return static_cast<int>(heights_.size()); }
    void SetColCount(int count);
    void SetRowCount(int count);
    void SetColWidth(int column, int width);
    void SetRowHeight(int row, int height);
    int DefaultRowHeight() const { return kDefaultRowHeight; }

    void SetCell(int column, int row, const std::string& text);
    std::string Cell(int column, int row) const;

    // Draws the whole grid into dc over (0, 0)-(width, height).
    void Paint(HDC dc, int width, int height) const;

    static constexpr int kDefaultColWidth = 90;
    static constexpr int kDefaultRowHeight = 35;

private:
    HWND window_;
    HFONT font_;
    COLORREF text_;
    COLORREF cells_;
    COLORREF fixed_cells_;
    std::vector<int> widths_;
    std::vector<int> heights_;
    std::map<std::pair<int, int>, std::wstring> texts_;  // (column, row)
};
