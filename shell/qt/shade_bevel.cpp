#include "shell/qt/shade_bevel.h"

#include <QPainter>

void DrawShadeBevel(QPainter& painter, const QRect& r, const QColor& top_left,
                    const QColor& bottom_right, int width) {
    const int x = r.x(), y = r.y(), w = r.width(), h = r.height();
    if (w <= 0 || h <= 0 || width <= 0) return;
    // A strip from (x1, y1) to (x2, y2) inclusive; nothing when it is empty.
    auto strip = [&painter](int x1, int y1, int x2, int y2, const QColor& colour) {
        if (x2 >= x1 && y2 >= y1) painter.fillRect(x1, y1, x2 - x1 + 1, y2 - y1 + 1, colour);
    };
    for (int i = 0; i < width; ++i) strip(x, y + i, x + w - 2 - i, y + i, top_left);            // top
    for (int i = 0; i < width; ++i) strip(x + i, y + width - i, x + i, y + h - 2, top_left);    // left
    for (int i = 0; i < width; ++i) strip(x + i, y + h - 1 - i, x + w - 1, y + h - 1 - i, bottom_right);  // bottom
    for (int i = 0; i < width; ++i) strip(x + w - 1 - i, y + i, x + w - 1 - i, y + h - width - 1, bottom_right);  // right
}
