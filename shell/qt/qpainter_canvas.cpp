#include "shell/qt/qpainter_canvas.h"

#include <QFontMetrics>
#include <QPen>
#include <QString>

QColor ToQColor(TColor color) { return QColor(RedOf(color), GreenOf(color), BlueOf(color)); }

void QPainterCanvas::Bind(QPainter& painter) {
    painter_ = &painter;
    font_.setPointSize(font_points_);
    painter_->setRenderHint(QPainter::Antialiasing, true);
    painter_->setRenderHint(QPainter::TextAntialiasing, true);
    painter_->setFont(font_);
    ApplyPen();
    ApplyBrush();
}

void QPainterCanvas::Begin(QPainter& painter, const QFont& face) {
    from_backdrop_ = false;
    target_ = nullptr;
    font_ = face;
    Bind(painter);
}

void QPainterCanvas::BeginOverBackdrop(QPainter& painter, const QFont& face, QSize size, qreal ratio,
                                       const QColor& ground, int dpi) {
    font_ = face;
    const QSize pixels = size * ratio;
    if (!backdrop_.isNull() && backdrop_.size() == pixels && backdrop_.devicePixelRatio() == ratio &&
        backdrop_ground_ == ground) {
        painter.drawImage(0, 0, backdrop_);
        from_backdrop_ = true;
        target_ = nullptr;
        Restore(backdrop_state_);
        Bind(painter);
        return;
    }
    from_backdrop_ = false;
    backdrop_ = QImage();
    fresh_ = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    fresh_.setDevicePixelRatio(ratio);
    // The surface's resolution, so the gauges' point sizes come out the same.
    const int dots_per_metre = qRound(dpi / 0.0254);
    fresh_.setDotsPerMeterX(dots_per_metre);
    fresh_.setDotsPerMeterY(dots_per_metre);
    fresh_.fill(ground);
    backdrop_ground_ = ground;
    target_ = &painter;
    fresh_painter_.begin(&fresh_);
    Bind(fresh_painter_);
}

void QPainterCanvas::LayDownFresh() {
    fresh_painter_.end();
    target_->drawImage(0, 0, fresh_);
}

void QPainterCanvas::KeepBackdrop() {
    if (target_ == nullptr) return;
    LayDownFresh();
    backdrop_ = fresh_;
    fresh_ = QImage();
    backdrop_state_ = Saved();
    QPainter& painter = *target_;
    target_ = nullptr;
    Bind(painter);
}

void QPainterCanvas::ForgetBackdrop() { backdrop_ = QImage(); }

void QPainterCanvas::End() {
    if (target_ != nullptr) {
        LayDownFresh();
        fresh_ = QImage();
        target_ = nullptr;
    }
    painter_ = nullptr;
}

QPainterCanvas::State QPainterCanvas::Saved() const {
    return {font_points_, font_color_, pen_color_, pen_width_, brush_color_, brush_style_};
}

void QPainterCanvas::Restore(const State& state) {
    font_points_ = state.font_points;
    font_color_ = state.font_color;
    pen_color_ = state.pen_color;
    pen_width_ = state.pen_width;
    brush_color_ = state.brush_color;
    brush_style_ = state.brush_style;
}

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
    font_.setPointSize(points);
    if (painter_ != nullptr) painter_->setFont(font_);
}

void QPainterCanvas::SetFontColor(TColor color) { font_color_ = color; }

void QPainterCanvas::Ellipse(int x1, int y1, int x2, int y2) {
    if (painter_ == nullptr) return;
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
    painter_->drawText(QPoint(x, y + metrics.ascent()), q);
    ApplyPen();
}

int QPainterCanvas::TextWidth(const std::string& text) {
    const QString q = QString::fromStdString(text);
    if (painter_ != nullptr) return painter_->fontMetrics().horizontalAdvance(q);
    return QFontMetrics(font_).horizontalAdvance(q);
}

int QPainterCanvas::TextHeight(const std::string& text) {
    (void)text;  // one line: the font's height, as the dial's layout measures it
    if (painter_ != nullptr) return painter_->fontMetrics().height();
    return QFontMetrics(font_).height();
}
