/*
 * Turns the gauge's drawing calls into QPainter calls, straight on the surface or, when no kept
 * backdrop fits, on an off-screen image first. painter_ is where drawing goes now; target_ is set
 * only while that image is being drawn. A paint runs Begin or BeginOverBackdrop, then the drawing,
 * with KeepBackdrop after its unchanging part, then End. The backdrop and its saved state outlive
 * the paint.
 */
#include "shell/qt/qpainter_canvas.h"

#include <QFontMetrics>
#include <QPen>
#include <QString>

QColor ToQColor(TColor color) { return QColor(RedOf(color), GreenOf(color), BlueOf(color)); }

void QPainterCanvas::Bind(QPainter& painter) {
    painter_ = &painter;
    // The face brings its own size, so the state's size replaces it before the painter gets the
    // font.
    font_.setPointSize(State().font_points);
    painter_->setRenderHint(QPainter::Antialiasing, true);
    painter_->setRenderHint(QPainter::TextAntialiasing, true);
    painter_->setFont(font_);
    PenChanged();
    BrushChanged();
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
    // In device pixels: 200 x 100 at ratio 1.5 gives 300 x 150.
    const QSize pixels = size * ratio;
    if (!backdrop_.isNull() && backdrop_.size() == pixels && backdrop_.devicePixelRatio() == ratio &&
        backdrop_ground_ == ground) {
        painter.drawImage(0, 0, backdrop_);
        from_backdrop_ = true;
        target_ = nullptr;
        // Before Bind, which reads the state: drawing goes on with the pen, brush and font as they
        // stood when the backdrop was kept.
        TakeState(backdrop_state_);
        Bind(painter);
        return;
    }
    from_backdrop_ = false;
    backdrop_ = QImage();
    fresh_ = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    fresh_.setDevicePixelRatio(ratio);
    // The surface's resolution, so the gauges' point sizes come out the same.
    const int dots_per_metre = qRound(dpi / 0.0254);
    // At 96 dpi, 96 / 0.0254 rounds to 3780.
    fresh_.setDotsPerMeterX(dots_per_metre);
    fresh_.setDotsPerMeterY(dots_per_metre);
    fresh_.fill(ground);
    backdrop_ground_ = ground;
    target_ = &painter;
    fresh_painter_.begin(&fresh_);
    Bind(fresh_painter_);
}

void QPainterCanvas::LayDownFresh() {
    // An image must not be destroyed under an active painter, and both callers release fresh_
    // next.
    fresh_painter_.end();
    target_->drawImage(0, 0, fresh_);
}

void QPainterCanvas::KeepBackdrop() {
    if (target_ == nullptr) return;
    LayDownFresh();
    backdrop_ = fresh_;
    fresh_ = QImage();
    backdrop_state_ = State();
    QPainter& painter = *target_;
    target_ = nullptr;
    // The surface's painter has had nothing from the canvas in this paint, so the whole state is
    // applied to it here.
    Bind(painter);
}

void QPainterCanvas::ForgetBackdrop() { backdrop_ = QImage(); }

void QPainterCanvas::End() {
    // Without a KeepBackdrop the picture has yet to reach the surface; it is then dropped, and the
    // next paint draws afresh.
    if (target_ != nullptr) {
        LayDownFresh();
        fresh_ = QImage();
        target_ = nullptr;
    }
    painter_ = nullptr;
}

void QPainterCanvas::PenChanged() {
    // A change made while unbound stays in the state, and the next Bind applies it.
    if (painter_ == nullptr) return;
    // Wide pens end round, as the dial's ticks were designed with.
    QPen pen(ToQColor(State().pen_color), State().pen_width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter_->setPen(pen);
}

void QPainterCanvas::BrushChanged() {
    if (painter_ == nullptr) return;
    if (State().brush_style == TBrushStyle::bsSolid) {
        painter_->setBrush(ToQColor(State().brush_color));
    } else {
        painter_->setBrush(Qt::NoBrush);
    }
}

void QPainterCanvas::FontSizeChanged() {
    font_.setPointSize(State().font_points);
    if (painter_ != nullptr) painter_->setFont(font_);
}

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
    if (State().brush_style == TBrushStyle::bsSolid) {
        painter_->fillRect(QRect(x, y, metrics.horizontalAdvance(q), metrics.height()),
                           ToQColor(State().brush_color));
    }
    // The text takes the font colour; the pen stays the line's.
    painter_->setPen(ToQColor(State().font_color));
    // y is the text's top, but drawText takes the baseline: y 20 with ascent 12 draws at 32.
    painter_->drawText(QPoint(x, y + metrics.ascent()), q);
    PenChanged();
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
