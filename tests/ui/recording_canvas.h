#pragma once
// A gauge canvas that draws nothing and remembers every shape with the pen,
// brush and font it was drawn with. Text is measured as 8 pixels per character
// and the point size plus 4 high, so positions are known without a font.

#include "ui/gauge_canvas.h"

#include <string>
#include <vector>

struct DrawnShape {
    enum Kind { kEllipse, kLine, kText } kind;
    int x1, y1, x2, y2;  // box, ends, or the text's top-left corner and bottom-right
    std::string text;
    TColor pen_color;
    int pen_width;
    TColor brush_color;
    TBrushStyle brush_style;
    int font_points;
    TColor font_color;
};

class RecordingCanvas : public TGaugeCanvas {
public:
    std::vector<DrawnShape> shapes;

    void SetPenColor(TColor color) override { pen_color_ = color; }
    void SetPenWidth(int width) override { pen_width_ = width; }
    void SetBrushColor(TColor color) override { brush_color_ = color; }
    void SetBrushStyle(TBrushStyle style) override { brush_style_ = style; }
    void SetFontSize(int points) override { font_points_ = points; }
    void SetFontColor(TColor color) override { font_color_ = color; }

    void Ellipse(int x1, int y1, int x2, int y2) override {
        Add(DrawnShape::kEllipse, x1, y1, x2, y2, "");
    }
    void Line(int x1, int y1, int x2, int y2) override {
        Add(DrawnShape::kLine, x1, y1, x2, y2, "");
    }
    void TextOut(int x, int y, const std::string& text) override {
        Add(DrawnShape::kText, x, y, x + TextWidth(text), y + TextHeight(text), text);
    }
    int TextWidth(const std::string& text) override {
        int characters = 0;
        for (unsigned char byte : text) characters += (byte & 0xC0) != 0x80;
        return 8 * characters;
    }
    int TextHeight(const std::string&) override { return font_points_ + 4; }

    std::vector<DrawnShape> Of(DrawnShape::Kind kind) const {
        std::vector<DrawnShape> out;
        for (const DrawnShape& s : shapes) {
            if (s.kind == kind) out.push_back(s);
        }
        return out;
    }

private:
    void Add(DrawnShape::Kind kind, int x1, int y1, int x2, int y2, const std::string& text) {
        shapes.push_back({kind, x1, y1, x2, y2, text, pen_color_, pen_width_, brush_color_,
                          brush_style_, font_points_, font_color_});
    }

    TColor pen_color_ = clBlack;
    int pen_width_ = 1;
    TColor brush_color_ = clWhite;
    TBrushStyle brush_style_ = TBrushStyle::bsSolid;
    int font_points_ = 8;
    TColor font_color_ = clBlack;
};
