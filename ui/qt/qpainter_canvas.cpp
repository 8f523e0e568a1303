/*
 * Pen, brush and font settings live in fields and are pushed to a QPainter only while one is
 * bound. Begin replays them all onto the new painter, each setter updates its field first, and End
 * drops the pointer, after which drawing calls return at once.
 */
#include "ui/qt/qpainter_canvas.h"

#include <QFontMetrics>
#include <QPen>
#include <QString>

// Red sits in the lowest byte and blue in the third, so 0x00FFFF becomes (255, 255, 0), yellow.
QColor ToQColor(TColor color) {
    return QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
}

void QPainterCanvas::Begin(QPainter& painter, const QFont& face) {
    painter_ = &painter;
    font_ = face;
    // The size that came with face is replaced by the kept one, since SetFontSize skips an
    // unchanged size and would not restore it.
    font_.setPointSize(font_points_);
    painter_->setRenderHint(QPainter::Antialiasing, true);
    painter_->setRenderHint(QPainter::TextAntialiasing, true);
    painter_->setFont(font_);
    ApplyPen();
    ApplyBrush();
}

void QPainterCanvas::End() { painter_ = nullptr; }

void QPainterCanvas::ApplyPen() {
    if (painter_ == nullptr) return;
    // Wide pens end round, as the dial's ticks were designed with.
    QPen pen(ToQColor(pen_color_), pen_width_, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter_->setPen(pen);
}

void QPainterCanvas::ApplyBrush() {
    if (painter_ == nullptr) return;
    if (brush_style_ == TBrushStyle::bsSolid) {
        painter_->setBrush(ToQColor(brush_color_));
    } else {
        painter_->setBrush(Qt::NoBrush);
    }
}

void QPainterCanvas::SetPenColor(TColor color) {
    pen_color_ = color;
    ApplyPen();
}

void QPainterCanvas::SetPenWidth(int width) {
    pen_width_ = width;
    ApplyPen();
}

void QPainterCanvas::SetBrushColor(TColor color) {
    brush_color_ = color;
    ApplyBrush();
}

void QPainterCanvas::SetBrushStyle(TBrushStyle style) {
    brush_style_ = style;
    ApplyBrush();
}

void QPainterCanvas::SetFontSize(int points) {
    if (points == font_points_) return;
    font_points_ = points;
    // Done even when unbound, because the text measurements then use font_ directly.
    font_.setPointSize(points);
    if (painter_ != nullptr) painter_->setFont(font_);
}

void QPainterCanvas::SetFontColor(TColor color) { font_color_ = color; }

void QPainterCanvas::Ellipse(int x1, int y1, int x2, int y2) {
    if (painter_ == nullptr) return;
    // QRectF takes a width and height, so the second corner is turned into differences.
    painter_->drawEllipse(QRectF(x1, y1, x2 - x1, y2 - y1));
}

void QPainterCanvas::Line(int x1, int y1, int x2, int y2) {
    if (painter_ == nullptr) return;
    painter_->drawLine(QPointF(x1, y1), QPointF(x2, y2));
}

void QPainterCanvas::TextOut(int x, int y, const std::string& text) {
    if (painter_ == nullptr) return;
    const QString q = QString::fromStdString(text);
    const QFontMetrics metrics = painter_->fontMetrics();
    if (brush_style_ == TBrushStyle::bsSolid) {
        painter_->fillRect(QRect(x, y, metrics.horizontalAdvance(q), metrics.height()),
                           ToQColor(brush_color_));
    }
    // The text takes the font colour; the pen stays the line's.
    painter_->setPen(ToQColor(font_color_));
    // drawText places the baseline, so the ascent is added to make y the top of the text.
    painter_->drawText(QPoint(x, y + metrics.ascent()), q);
    // Puts back the line pen that the font colour has just displaced; otherwise later lines would
    // be drawn in the text's colour.
    ApplyPen();
}

int QPainterCanvas::TextWidth(const std::string& text) {
    const QString q = QString::fromStdString(text);
    if (painter_ != nullptr) return painter_->fontMetrics().horizontalAdvance(q);
    return QFontMetrics(font_).horizontalAdvance(q);
}

int QPainterCanvas::TextHeight(const std::string& text) {
    (void)text;  // one line: the font's height, as the dial's layout measures it
    // The painter's metrics follow the device being painted on, so layout and drawing agree during
    // a paint.
    if (painter_ != nullptr) return painter_->fontMetrics().height();
    return QFontMetrics(font_).height();
}
