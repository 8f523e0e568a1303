#pragma once
// Subsystem: the main window.
// A shaded bevel drawn as filled one-pixel strips: the same pixels as Qt's
// qDrawShadePanel without a fill, at a fraction of the cost, since every strip
// is a plain rectangle fill rather than a line through the stroker. The readouts
// draw two of them on every refresh.

#include <QColor>
#include <QRect>

class QPainter;

// Draws `width` nested lines inside r: top and left in top_left, then bottom and
// right in bottom_right, with the corners mitred as qDrawShadePanel draws them.
// r is at least 2 * width wide and high.
void DrawShadeBevel(QPainter& painter, const QRect& r, const QColor& top_left,
                    const QColor& bottom_right, int width);
