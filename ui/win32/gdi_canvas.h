#pragma once
// The gauge canvas on a GDI device context. The canvas outlives the paints: pen,
// brush and font state stay from one paint to the next, and each paint binds the
// device context of the moment. Unbound, drawing does nothing and text is measured
// on the screen.
//
// GDI draws without antialiasing, so each paint draws, in the order of the calls,
// into a surface kScale times the size, which End shrinks onto the bound context by
// averaging each kScale x kScale block. Texts are measured at the real size, as the
// gauge lays them out, and written at kScale times it.

#include "ui/gauge_canvas.h"

#include <windows.h>
#undef TextOut

#include <cstdint>
#include <string>
#include <vector>

class GdiCanvas : public TGaugeCanvas {
public:
    // face: the font family of every text (the size is the gauge's).
    explicit GdiCanvas(std::wstring face);
    ~GdiCanvas() override;
    GdiCanvas(const GdiCanvas&) = delete;
    GdiCanvas& operator=(const GdiCanvas&) = delete;

    // Binds dc, whose area (0, 0)-(width, height) is painted over, until End.
    void Begin(HDC dc, int width, int height, COLORREF background);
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

    static constexpr int kScale = 3;

private:
    // The font of that size for the screen (scale 1) or the enlarged surface.
    HFONT Font(int points, int scale);
    SIZE Measure(const std::string& text);
    void SelectPen();
    void SelectBrush();

    std::wstring face_;
    int font_points_ = 8;
    TColor font_color_ = clBlack;
    TColor pen_color_ = clBlack;
    int pen_width_ = 1;
    TColor brush_color_ = clWhite;
    TBrushStyle brush_style_ = TBrushStyle::bsSolid;

    // The bound paint.
    HDC target_ = nullptr;
    int width_ = 0;
    int height_ = 0;
    HDC big_ = nullptr;  // the enlarged surface, 32-bit top-down
    HBITMAP big_bitmap_ = nullptr;
    HGDIOBJ big_old_bitmap_ = nullptr;
    std::uint32_t* big_bits_ = nullptr;
    HPEN pen_ = nullptr;
    HBRUSH brush_ = nullptr;

    struct MadeFont {
        int points;
        int scale;
        HFONT font;
    };
    std::vector<MadeFont> fonts_;  // made once each
    HDC measure_dc_ = nullptr;  // for texts measured while no paint is bound
};
