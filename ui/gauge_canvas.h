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

// The pen, brush and font state as a canvas keeps it between calls.
struct TCanvasState {
    int font_points = 8;
    TColor font_color = clBlack;
    TColor pen_color = clBlack;
    int pen_width = 1;
    TColor brush_color = clWhite;
    TBrushStyle brush_style = TBrushStyle::bsSolid;
};

// A canvas that draws on a toolkit: the state is kept here, whole (a kept backdrop
// keeps it with its picture), and each change is handed to the toolkit through the
// hooks, which look at State().
class TStatefulCanvas : public TGaugeCanvas {
public:
    void SetPenColor(TColor color) final {
        state_.pen_color = color;
        PenChanged();
    }
    void SetPenWidth(int width) final {
        state_.pen_width = width;
        PenChanged();
    }
    void SetBrushColor(TColor color) final {
        state_.brush_color = color;
        BrushChanged();
    }
    void SetBrushStyle(TBrushStyle style) final {
        state_.brush_style = style;
        BrushChanged();
    }
    void SetFontSize(int points) final {
        if (points == state_.font_points) return;
        state_.font_points = points;
        FontSizeChanged();
    }
    void SetFontColor(TColor color) final { state_.font_color = color; }

protected:
    const TCanvasState& State() const { return state_; }
    // Takes a kept state back without handing it on: the canvas binds it afresh.
    void TakeState(const TCanvasState& state) { state_ = state; }

    virtual void PenChanged() = 0;
    virtual void BrushChanged() = 0;
    virtual void FontSizeChanged() = 0;

private:
    TCanvasState state_;
};
