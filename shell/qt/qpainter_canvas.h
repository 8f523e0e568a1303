#pragma once
// Subsystem: the round gauge.
// The gauge canvas on a QPainter. The canvas outlives the painters: pen, brush
// and font state stay from one paint to the next, and each paint binds the
// painter of the moment. Unbound, drawing does nothing and text is measured
// for the screen.

#include "ui/gauge_canvas.h"

#include <QFont>
#include <QImage>
#include <QPainter>

//
// A paint may also start from a kept backdrop (BeginOverBackdrop): where one of
// the same size, pixel ratio and ground is kept, it is laid down first and the
// paint draws over it; otherwise the paint draws on a fresh picture of that
// ground until KeepBackdrop keeps it (with the canvas's state) and lays it down,
// and what follows draws on the painter itself. So what never changes is drawn
// once, and the picture is the one a whole paint on that ground gives.
class QPainterCanvas : public TStatefulCanvas {
public:
    // Binds painter until End; face gives the font family (size set by the gauge).
    void Begin(QPainter& painter, const QFont& face);
    // As Begin, for a surface of `size` logical pixels at `ratio` device pixels
    // each, filled with `ground`, starting from the kept backdrop where it fits.
    void BeginOverBackdrop(QPainter& painter, const QFont& face, QSize size, qreal ratio,
                           const QColor& ground, int dpi);
    void End();
    // Whether this paint started from the kept backdrop.
    bool FromBackdrop() const { return from_backdrop_; }
    // Keeps the picture as drawn so far in this paint, and the state, as the
    // backdrop; nothing outside a BeginOverBackdrop paint that drew afresh.
    void KeepBackdrop();
    // The next paint draws afresh.
    void ForgetBackdrop();

    void Ellipse(int x1, int y1, int x2, int y2) override;
    void Line(int x1, int y1, int x2, int y2) override;
    void TextOut(int x, int y, const std::string& text) override;
    int TextWidth(const std::string& text) override;
    int TextHeight(const std::string& text) override;

private:
    void PenChanged() override;
    void BrushChanged() override;
    void FontSizeChanged() override;
    // Binds the painter of the moment and applies the state to it.
    void Bind(QPainter& painter);
    // Ends drawing on the fresh picture and lays it down on the target.
    void LayDownFresh();

    QPainter* painter_ = nullptr;
    QPainter* target_ = nullptr;  // the surface's painter while the fresh picture is drawn
    QImage fresh_;
    QPainter fresh_painter_;
    QImage backdrop_;
    QColor backdrop_ground_;
    TCanvasState backdrop_state_{};
    bool from_backdrop_ = false;
    QFont font_;
};

QColor ToQColor(TColor color);
