#pragma once
// Subsystem: the round gauge.
// The drawing surface a round gauge paints on: the few operations of a canvas it
// needs, with pen, brush and font state kept between calls as a canvas keeps it.
// The program paints through a QPainter behind this interface; a test records.

#include "ui/colour.h"

#include <string>

enum class TBrushStyle { bsSolid, bsClear };

class TGaugeCanvas {
public:
    virtual ~TGaugeCanvas() = default;

    virtual void SetPenColor(TColor color) = 0;
    virtual void SetPenWidth(int width) = 0;
    virtual void SetBrushColor(TColor color) = 0;
    virtual void SetBrushStyle(TBrushStyle style) = 0;
    virtual void SetFontSize(int points) = 0;
    virtual void SetFontColor(TColor color) = 0;

    // The ellipse inscribed in the box (x1, y1)-(x2, y2): outlined with the pen,
    // filled with the brush.
    virtual void Ellipse(int x1, int y1, int x2, int y2) = 0;
    virtual void Line(int x1, int y1, int x2, int y2) = 0;
    // Text (UTF-8) with its top-left corner at (x, y) in the font colour; a solid
    // brush fills the text's box first.
    virtual void TextOut(int x, int y, const std::string& text) = 0;
    // Size of the text in pixels in the current font.
    virtual int TextWidth(const std::string& text) = 0;
    virtual int TextHeight(const std::string& text) = 0;
};
