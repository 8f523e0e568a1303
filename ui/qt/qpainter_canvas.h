#pragma once
// The gauge canvas on a QPainter. The canvas outlives the painters: pen, brush
// and font state stay from one paint to the next, and each paint binds the
// painter of the moment. Unbound, drawing does nothing and text is measured
// for the screen.

#include "ui/gauge_canvas.h"

#include <QFont>
#include <QPainter>

class QPainterCanvas : public TGaugeCanvas {
public:
    // Binds painter until End; face gives the font family (size set by the gauge).
    void Begin(QPainter& painter, const QFont& face);
    void End();

    void SetPenColor(TColor color) override;
    void SetPenWidth(int width) override;
    void SetBrushColor(TColor color) override;
    void SetBrushStyle(TBrushStyle style) override;
    void SetFontSize(int points) override;
    void SetFontColor(TColor color) override;

    void Ellipse(int x1, int y1, int x2, int y2) override;
    void Line(int x1, int y1, int x2, int y2) override;
    void TextOut(int x, int y, const std::string& text) override;
    int TextWidth(const std::string& text) override;
    int TextHeight(const std::string& text) override;

private:
    void ApplyPen();
    void ApplyBrush();

    QPainter* painter_ = nullptr;
    QFont font_;
    int font_points_ = 8;
    TColor font_color_ = clBlack;
    TColor pen_color_ = clBlack;
    int pen_width_ = 1;
    TColor brush_color_ = clWhite;
    TBrushStyle brush_style_ = TBrushStyle::bsSolid;
};

QColor ToQColor(TColor color);
