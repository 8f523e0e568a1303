/*
 * Draws at kScale times the requested size on an in-memory bitmap and averages the result down
 * onto the caller's device context. A paint runs Begin, drawing calls, End; target_ is non-null
 * only between the two, and KeepBackdrop and the drawing calls check it. Pen, brush and font size
 * live in the base class's state, and the Changed methods turn them into GDI objects selected into
 * big_. GDI and the code here both work on the same bitmap memory, so GDI's queued drawing must be
 * flushed before pixels are read.
 */
#include "shell/win32/gdi_canvas.h"

#include "platform/windows/wide_text.h"

#include <algorithm>
#include <utility>

namespace {

// Font sizes are points at the design's 96 pixels per inch.
int PixelsOfPoints(int points) { return MulDiv(points, 96, 72); }

// A coordinate of the screen on the enlarged surface: the middle of its block.
int Big(int v) { return v * GdiCanvas::kScale + GdiCanvas::kScale / 2; }

// The bitmap owns the memory that bits points to: deleting the bitmap ends the pointer's life too.
struct Dib {
    HBITMAP bitmap = nullptr;
    std::uint32_t* bits = nullptr;
};

// Both fields stay null when creation fails; on success the caller must delete the bitmap.
Dib MakeDib(int width, int height) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    // Row 0 comes first in memory, so row y starts at bits + y * width. With 32-bit pixels the
    // rows have no padding, which lets the whole surface be walked as one array.
    info.bmiHeader.biHeight = -height;  // top-down
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    Dib dib;
    dib.bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    dib.bits = static_cast<std::uint32_t*>(bits);
    return dib;
}

}  // namespace

GdiCanvas::GdiCanvas(std::wstring face) : face_(std::move(face)) {}

// A paint still bound is finished first, so its device context must still be valid here.
// FreeSurfaces then takes the fonts out of big_ before they are deleted.
GdiCanvas::~GdiCanvas() {
    End();
    FreeSurfaces();
    for (const MadeFont& made : fonts_) DeleteObject(made.font);
    if (measure_dc_ != nullptr) DeleteDC(measure_dc_);
}

// The face never changes, so points and scale identify a font. Handles stay valid until the
// destructor, so a font selected into big_ never has to be replaced before it is freed.
HFONT GdiCanvas::Font(int points, int scale) {
    for (const MadeFont& made : fonts_) {
        if (made.points == points && made.scale == scale) return made.font;
    }
    // The negative height asks for character height, not cell height: 9 points are 12 pixels, so
    // -36 at scale 3.
    const HFONT font = CreateFontW(-PixelsOfPoints(points) * scale, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE,
                                   RUSSIAN_CHARSET, OUT_TT_PRECIS, CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY,
                                   DEFAULT_PITCH | FF_SWISS, face_.c_str());
    fonts_.push_back({points, scale, font});
    return font;
}

bool GdiCanvas::MakeSurfaces(HDC dc, int width, int height) {
    if (big_ != nullptr && width == width_ && height == height_) return true;
    FreeSurfaces();
    const Dib big = MakeDib(width * kScale, height * kScale);
    const Dib small = MakeDib(width, height);
    big_ = CreateCompatibleDC(dc);
    small_ = CreateCompatibleDC(dc);
    // All four objects or none: a partial set is released and the canvas stays as FreeSurfaces
    // left it, so Begin binds nothing.
    if (big.bitmap == nullptr || small.bitmap == nullptr || big_ == nullptr || small_ == nullptr) {
        if (big.bitmap != nullptr) DeleteObject(big.bitmap);
        if (small.bitmap != nullptr) DeleteObject(small.bitmap);
        if (big_ != nullptr) DeleteDC(big_);
        if (small_ != nullptr) DeleteDC(small_);
        big_ = small_ = nullptr;
        return false;
    }
    width_ = width;
    height_ = height;
    big_bitmap_ = big.bitmap;
    big_bits_ = big.bits;
    big_old_bitmap_ = SelectObject(big_, big_bitmap_);
    small_bitmap_ = small.bitmap;
    small_bits_ = small.bits;
    small_old_bitmap_ = SelectObject(small_, small_bitmap_);
    SetBkMode(big_, TRANSPARENT);
    return true;
}

void GdiCanvas::FreeSurfaces() {
    // Stock objects replace the canvas's own pen, brush and font, because GDI objects must not be
    // deleted while selected into a device context.
    if (big_ != nullptr) {
        SelectObject(big_, GetStockObject(BLACK_PEN));
        SelectObject(big_, GetStockObject(NULL_BRUSH));
        SelectObject(big_, GetStockObject(SYSTEM_FONT));
        SelectObject(big_, big_old_bitmap_);
        DeleteDC(big_);
        DeleteObject(big_bitmap_);
    }
    if (small_ != nullptr) {
        SelectObject(small_, small_old_bitmap_);
        DeleteDC(small_);
        DeleteObject(small_bitmap_);
    }
    if (pen_ != nullptr) DeleteObject(pen_);
    if (brush_ != nullptr) DeleteObject(brush_);
    big_ = small_ = nullptr;
    big_bitmap_ = small_bitmap_ = nullptr;
    big_bits_ = small_bits_ = nullptr;
    pen_ = nullptr;
    brush_ = nullptr;
    width_ = height_ = 0;
}

// An unfinished earlier paint is first completed onto its own context. On a null context, an empty
// size or failed surfaces the canvas stays unbound.
void GdiCanvas::Begin(HDC dc, int width, int height, COLORREF background) {
    End();
    if (dc == nullptr || width <= 0 || height <= 0 || !MakeSurfaces(dc, width, height)) return;
    target_ = dc;
    // The size must match because the runs add up to exactly that surface's pixels; on a smaller
    // one the fill would run past its end.
    from_backdrop_ = !backdrop_.empty() && backdrop_width_ == width && backdrop_height_ == height &&
                     backdrop_background_ == background;
    if (from_backdrop_) {
        std::uint32_t* out = big_bits_;
        for (const Run& run : backdrop_) out = std::fill_n(out, run.length, run.pixel);
        TakeState(backdrop_state_);
    } else {
        const RECT all{0, 0, width * kScale, height * kScale};
        const HBRUSH ground = CreateSolidBrush(background);
        FillRect(big_, &all, ground);
        DeleteObject(ground);
        backdrop_background_ = background;
    }
    // The surfaces may be new, holding none of the canvas's objects, and the state may just have
    // come from the backdrop, so all three are selected again.
    PenChanged();
    BrushChanged();
    SelectObject(big_, Font(State().font_points, kScale));
}

void GdiCanvas::KeepBackdrop() {
    if (target_ == nullptr) return;
    GdiFlush();
    backdrop_.clear();
    const std::uint32_t* const end = big_bits_ + static_cast<std::size_t>(width_) * kScale * height_ * kScale;
    // Runs continue across row ends: pixels A A A B are kept as {3, A}, {1, B}.
    for (const std::uint32_t* p = big_bits_; p != end;) {
        const std::uint32_t* q = p;
        while (q != end && *q == *p) ++q;
        backdrop_.push_back({static_cast<std::uint32_t>(q - p), *p});
        p = q;
    }
    backdrop_.shrink_to_fit();
    backdrop_width_ = width_;
    backdrop_height_ = height_;
    backdrop_state_ = State();
}

void GdiCanvas::ForgetBackdrop() {
    backdrop_.clear();
    backdrop_.shrink_to_fit();
}

void GdiCanvas::End() {
    if (target_ == nullptr) return;
    // Queued GDI calls must reach the bitmap before its pixels are read directly.
    GdiFlush();
    // Each block of kScale x kScale pixels becomes the average of its colours.
    const int big_width = width_ * kScale;
    constexpr unsigned kCount = kScale * kScale;
    for (int y = 0; y < height_; ++y) {
        const std::uint32_t* rows = big_bits_ + static_cast<std::size_t>(y * kScale) * big_width;
        std::uint32_t* out = small_bits_ + static_cast<std::size_t>(y) * width_;
        for (int x = 0; x < width_; ++x) {
            unsigned r = 0, g = 0, b = 0;
            for (int dy = 0; dy < kScale; ++dy) {
                const std::uint32_t* row = rows + static_cast<std::size_t>(dy) * big_width + x * kScale;
                for (int dx = 0; dx < kScale; ++dx) {
                    const std::uint32_t p = row[dx];
                    b += p & 0xFF;
                    g += (p >> 8) & 0xFF;
                    r += (p >> 16) & 0xFF;
                }
            }
            // Blue is the lowest byte, and the division rounds down: 4 white pixels on black in a
            // block of 9 give 1020 / 9 = 113 per channel.
            out[x] = (b / kCount) | ((g / kCount) << 8) | ((r / kCount) << 16);
        }
    }
    BitBlt(target_, 0, 0, width_, height_, small_, 0, 0, SRCCOPY);
    // Makes a second End do nothing.
    target_ = nullptr;
    from_backdrop_ = false;
}

void GdiCanvas::PenChanged() {
    if (big_ == nullptr) return;
    // Wide pens end round, as the dial's ticks were designed with.
    LOGBRUSH colour{BS_SOLID, static_cast<COLORREF>(State().pen_color), 0};
    const HPEN pen = ExtCreatePen(PS_GEOMETRIC | PS_SOLID | PS_ENDCAP_ROUND | PS_JOIN_ROUND,
                                  static_cast<DWORD>(std::max(State().pen_width, 1) * kScale), &colour, 0, nullptr);
    // On failure the former pen stays selected. Otherwise the new one is selected first, since the
    // old one may be deleted only once it is out of big_.
    if (pen == nullptr) return;
    SelectObject(big_, pen);
    if (pen_ != nullptr) DeleteObject(pen_);
    pen_ = pen;
}

void GdiCanvas::BrushChanged() {
    if (big_ == nullptr) return;
    // brush_ is kept, though no longer selected, until the next solid brush or FreeSurfaces
    // deletes it.
    if (State().brush_style == TBrushStyle::bsClear) {
        SelectObject(big_, GetStockObject(NULL_BRUSH));
        return;
    }
    const HBRUSH brush = CreateSolidBrush(static_cast<COLORREF>(State().brush_color));
    if (brush == nullptr) return;
    SelectObject(big_, brush);
    if (brush_ != nullptr) DeleteObject(brush_);
    brush_ = brush;
}

void GdiCanvas::FontSizeChanged() {
    if (big_ != nullptr) SelectObject(big_, Font(State().font_points, kScale));
}

// Big aims at block centres: coordinate 10 becomes 31, the middle of 30 to 32.
void GdiCanvas::Ellipse(int x1, int y1, int x2, int y2) {
    if (target_ == nullptr) return;
    ::Ellipse(big_, Big(x1), Big(y1), Big(x2), Big(y2));
}

void GdiCanvas::Line(int x1, int y1, int x2, int y2) {
    if (target_ == nullptr) return;
    MoveToEx(big_, Big(x1), Big(y1), nullptr);
    LineTo(big_, Big(x2), Big(y2));
}

void GdiCanvas::TextOut(int x, int y, const std::string& text) {
    if (target_ == nullptr) return;
    const std::wstring wide = WideText(text);
    // The background mode is transparent, so text paints no ground of its own. A 20 x 15 text at
    // (5, 5) fills (15, 15)-(75, 60) on the enlarged surface.
    if (State().brush_style == TBrushStyle::bsSolid) {
        const SIZE size = Measure(text);
        const RECT box{x * kScale, y * kScale, (x + size.cx) * kScale, (y + size.cy) * kScale};
        const HBRUSH fill = CreateSolidBrush(static_cast<COLORREF>(State().brush_color));
        FillRect(big_, &box, fill);
        DeleteObject(fill);
    }
    SetTextColor(big_, static_cast<COLORREF>(State().font_color));
    TextOutW(big_, x * kScale, y * kScale, wide.c_str(), static_cast<int>(wide.size()));
}

// Uses a screen-compatible context of its own, made on first need, so it works without Begin.
// Without that context the size is 0 x 0; empty text has no width but still the line's height.
SIZE GdiCanvas::Measure(const std::string& text) {
    if (measure_dc_ == nullptr) measure_dc_ = CreateCompatibleDC(nullptr);
    SIZE size{0, 0};
    if (measure_dc_ == nullptr) return size;
    const HGDIOBJ old = SelectObject(measure_dc_, Font(State().font_points, 1));
    const std::wstring wide = WideText(text);
    GetTextExtentPoint32W(measure_dc_, wide.c_str(), static_cast<int>(wide.size()), &size);
    TEXTMETRICW metrics{};
    // One line: the font's height, as the dial's layout measures it.
    if (GetTextMetricsW(measure_dc_, &metrics)) size.cy = metrics.tmHeight;
    // Leaves no cached font selected here, since the destructor deletes the fonts before this
    // context.
    SelectObject(measure_dc_, old);
    return size;
}

int GdiCanvas::TextWidth(const std::string& text) { return Measure(text).cx; }

int GdiCanvas::TextHeight(const std::string& text) { return Measure(text).cy; }
