#pragma once
// Subsystem: the round gauge.
// The gauge canvas on a GDI device context. The canvas outlives the paints: pen,
// brush and font state stay from one paint to the next, and each paint binds the
// device context of the moment. Unbound, drawing does nothing and text is measured
// on the screen.
//
// GDI draws without antialiasing, so each paint draws, in the order of the calls,
// into a surface kScale times the size, which End shrinks onto the bound context by
// averaging each kScale x kScale block. Texts are measured at the real size, as the
// gauge lays them out, and written at kScale times it.
//
// What stays the same from paint to paint (the dials) can be kept as a backdrop:
// KeepBackdrop takes the surface as drawn so far with the canvas's state, and a
// later Begin of the same size and background starts from it instead of an empty
// surface, so only what changes is drawn again. The surfaces stay allocated from
// one paint to the next; the backdrop is kept as runs of one colour.

#include "ui/gauge_canvas.h"

#include <windows.h>
#undef TextOut

#include <cstdint>
#include <string>
#include <vector>

class GdiCanvas : public TStatefulCanvas {
public:
    // face: the font family of every text (the size is the gauge's).
    explicit GdiCanvas(std::wstring face);
    ~GdiCanvas() override;
    GdiCanvas(const GdiCanvas&) = delete;
    GdiCanvas& operator=(const GdiCanvas&) = delete;

    // Binds dc, whose area (0, 0)-(width, height) is painted over, until End. The
    // surface starts as the backdrop kept for this size and background, with the
    // canvas's state as it was kept, or else filled with the background.
    void Begin(HDC dc, int width, int height, COLORREF background);
    void End();

    // Whether this paint started from a backdrop.
    bool FromBackdrop() const { return from_backdrop_; }
    // Keeps the surface as drawn so far in this paint, and the state, as the backdrop.
    void KeepBackdrop();
    // The next paint starts from an empty surface.
    void ForgetBackdrop();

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
    void PenChanged() override;
    void BrushChanged() override;
    void FontSizeChanged() override;

    std::wstring face_;
    bool MakeSurfaces(HDC dc, int width, int height);
    void FreeSurfaces();

    // The bound paint.
    HDC target_ = nullptr;
    bool from_backdrop_ = false;
    // The surfaces of the last size: the enlarged one and the one shrunk onto the
    // target, both 32-bit top-down.
    int width_ = 0;
    int height_ = 0;
    HDC big_ = nullptr;
    HBITMAP big_bitmap_ = nullptr;
    HGDIOBJ big_old_bitmap_ = nullptr;
    std::uint32_t* big_bits_ = nullptr;
    HDC small_ = nullptr;
    HBITMAP small_bitmap_ = nullptr;
    HGDIOBJ small_old_bitmap_ = nullptr;
    std::uint32_t* small_bits_ = nullptr;
    HPEN pen_ = nullptr;
    HBRUSH brush_ = nullptr;

    // The backdrop: the enlarged surface's pixels as runs of one colour (the dials
    // are mostly the page's black, so a few hundred KB instead of 8 MB), for its
    // size and background.
    struct Run {
        std::uint32_t length;
        std::uint32_t pixel;
    };
    std::vector<Run> backdrop_;
    int backdrop_width_ = 0;
    int backdrop_height_ = 0;
    COLORREF backdrop_background_ = 0;
    TCanvasState backdrop_state_{};

    struct MadeFont {
        int points;
        int scale;
        HFONT font;
    };
    std::vector<MadeFont> fonts_;  // made once each
    HDC measure_dc_ = nullptr;  // for texts measured while no paint is bound
};
