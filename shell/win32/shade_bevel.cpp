/*
 * Builds the frame from strips one pixel thick, staggered from layer to layer so that the two
 * colours meet on a diagonal at the top right and bottom left corners.
 */
#include "shell/win32/shade_bevel.h"

void DrawShadeBevel(HDC dc, const RECT& r, COLORREF top_left, COLORREF bottom_right, int width) {
    const int x = r.left, y = r.top, w = r.right - r.left, h = r.bottom - r.top;
    if (w <= 0 || h <= 0 || width <= 0) return;
    // A strip from (x1, y1) to (x2, y2) inclusive; nothing when it is empty.
    auto strip = [dc](int x1, int y1, int x2, int y2, COLORREF colour) {
        if (x2 < x1 || y2 < y1) return;
        SetDCBrushColor(dc, colour);
        const RECT box{x1, y1, x2 + 1, y2 + 1};
        FillRect(dc, &box, static_cast<HBRUSH>(GetStockObject(DC_BRUSH)));
    };
    for (int i = 0; i < width; ++i) strip(x, y + i, x + w - 2 - i, y + i, top_left);                // top
    for (int i = 0; i < width; ++i) strip(x + i, y + width - i, x + i, y + h - 2, top_left);        // left
    // Has to follow the left strips, which it overlaps: for a 10 by 10 box at (0, 0) with width 2,
    // row 8 repaints column 1.
    for (int i = 0; i < width; ++i) strip(x + i, y + h - 1 - i, x + w - 1, y + h - 1 - i, bottom_right);  // bottom
    for (int i = 0; i < width; ++i) strip(x + w - 1 - i, y + i, x + w - 1 - i, y + h - width - 1, bottom_right);  // right
}
