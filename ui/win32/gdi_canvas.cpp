/*
 * Carries out the gauge's drawing calls with GDI on an enlarged memory bitmap and copies the
 * averaged result to the target when the paint ends. Setters remember their value and, apart from
 * the font colour, select the matching GDI object at once if a paint is bound; Begin selects the
 * remembered ones again. A non-null big_ marks a bound paint, and the drawing methods return early
 * without it. Pen, brush and bitmap last until End, fonts and the measuring context until the
 * destructor.
 */
#include "ui/win32/gdi_canvas.h"

#include "ui/win32/wide_text.h"

#include <algorithm>
#include <utility>

namespace {

// Font sizes are points at the design's 96 pixels per inch.
int PixelsOfPoints(int points) { return MulDiv(points, 96, 72); }

// A coordinate of the screen on the enlarged surface: the middle of its block.
int Big(int v) { return v * GdiCanvas::kScale + GdiCanvas::kScale / 2; }

// bits points into memory that belongs to the bitmap and is gone once the bitmap is deleted.
struct Dib {
    HBITMAP bitmap = nullptr;
    std::uint32_t* bits = nullptr;
};

// The caller must delete the bitmap, which is null on failure. Rows of 32-bit pixels need no
// padding, so pixel (x, y) is bits[y * width + x].
Dib MakeDib(int width, int height) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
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

GdiCanvas::~GdiCanvas() {
    // Has to come before the fonts are deleted, since an open paint still has one of them
    // selected.
    End();
    for (const MadeFont& made : fonts_) DeleteObject(made.font);
    if (measure_dc_ != nullptr) DeleteDC(measure_dc_);
}

// Looks for an existing font before making one; fonts_ keeps ownership, so callers must not delete
// the result. 12 points are 16 pixels, or 48 at scale 3; the minus sign asks for character height
// instead of cell height.
HFONT GdiCanvas::Font(int points, int scale) {
    for (const MadeFont& made : fonts_) {
        if (made.points == points && made.scale == scale) return made.font;
    }
    const HFONT font = CreateFontW(-PixelsOfPoints(points) * scale, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE,
                                   RUSSIAN_CHARSET, OUT_TT_PRECIS, CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY,
                                   DEFAULT_PITCH | FF_SWISS, face_.c_str());
    fonts_.push_back({points, scale, font});
    return font;
}

void GdiCanvas::Begin(HDC dc, int width, int height, COLORREF background) {
    // A paint still open is finished onto its own target first.
    End();
    if (dc == nullptr || width <= 0 || height <= 0) return;
    const Dib dib = MakeDib(width * kScale, height * kScale);
    if (dib.bitmap == nullptr) return;
    big_ = CreateCompatibleDC(dc);
    if (big_ == nullptr) {
        // End returns at once while big_ is null, so the bitmap must be released here.
        DeleteObject(dib.bitmap);
        return;
    }
    target_ = dc;
    width_ = width;
    height_ = height;
    big_bitmap_ = dib.bitmap;
    big_bits_ = dib.bits;
    // The original bitmap is kept because End must put it back before deleting ours.
    big_old_bitmap_ = SelectObject(big_, big_bitmap_);
    const RECT all{0, 0, width * kScale, height * kScale};
    const HBRUSH ground = CreateSolidBrush(background);
    FillRect(big_, &all, ground);
    DeleteObject(ground);
    SetBkMode(big_, TRANSPARENT);
    // A new device context starts with stock objects, so the settings left from earlier paints are
    // selected again.
    SelectPen();
    SelectBrush();
    SelectObject(big_, Font(font_points_, kScale));
}

void GdiCanvas::End() {
    if (big_ == nullptr) return;
    // GDI may batch drawing calls; they must be completed before the pixels are read directly
    // through big_bits_.
    GdiFlush();
    // Each block of kScale x kScale pixels becomes the average of its colours.
    const Dib small = MakeDib(width_, height_);
    // If the small bitmap cannot be made, nothing is copied but the cleanup below still runs.
    if (small.bitmap != nullptr) {
        const int big_width = width_ * kScale;
        constexpr unsigned kCount = kScale * kScale;
        for (int y = 0; y < height_; ++y) {
            for (int x = 0; x < width_; ++x) {
                unsigned r = 0, g = 0, b = 0;
                for (int dy = 0; dy < kScale; ++dy) {
                    const std::uint32_t* row = big_bits_ + static_cast<std::size_t>(y * kScale + dy) * big_width;
                    for (int dx = 0; dx < kScale; ++dx) {
                        // Blue is in the lowest byte here, the reverse of COLORREF, where red is.
                        const std::uint32_t p = row[x * kScale + dx];
                        b += p & 0xFF;
                        g += (p >> 8) & 0xFF;
                        r += (p >> 16) & 0xFF;
                    }
                }
                // Division truncates: a block with 3 white pixels out of 9 on black gives 765 / 9
                // = 85 per channel.
                small.bits[static_cast<std::size_t>(y) * width_ + x] =
                    (b / kCount) | ((g / kCount) << 8) | ((r / kCount) << 16);
            }
        }
        const HDC small_dc = CreateCompatibleDC(target_);
        if (small_dc != nullptr) {
            const HGDIOBJ old = SelectObject(small_dc, small.bitmap);
            BitBlt(target_, 0, 0, width_, height_, small_dc, 0, 0, SRCCOPY);
            SelectObject(small_dc, old);
            DeleteDC(small_dc);
        }
        DeleteObject(small.bitmap);
    }
    // GDI objects must not be deleted while selected, so stock objects and the original bitmap
    // replace ours first.
    SelectObject(big_, GetStockObject(BLACK_PEN));
    SelectObject(big_, GetStockObject(NULL_BRUSH));
    SelectObject(big_, GetStockObject(SYSTEM_FONT));
    SelectObject(big_, big_old_bitmap_);
    DeleteDC(big_);
    DeleteObject(big_bitmap_);
    if (pen_ != nullptr) DeleteObject(pen_);
    if (brush_ != nullptr) DeleteObject(brush_);
    // Null handles turn a repeated End into a no-op and keep the next SelectPen and SelectBrush
    // from deleting dead objects.
    big_ = nullptr;
    big_bitmap_ = nullptr;
    big_bits_ = nullptr;
    pen_ = nullptr;
    brush_ = nullptr;
    target_ = nullptr;
}

void GdiCanvas::SelectPen() {
    if (big_ == nullptr) return;
    // Wide pens end round, as the dial's ticks were designed with.
    LOGBRUSH colour{BS_SOLID, static_cast<COLORREF>(pen_color_), 0};
    // The width grows with the surface: 3 becomes 9, and anything below 1 counts as 1.
    const HPEN pen = ExtCreatePen(PS_GEOMETRIC | PS_SOLID | PS_ENDCAP_ROUND | PS_JOIN_ROUND,
                                  static_cast<DWORD>(std::max(pen_width_, 1) * kScale), &colour, 0, nullptr);
    if (pen == nullptr) return;
    // The new pen is selected before the old one is deleted; if creation failed, the old one stays
    // in use.
    SelectObject(big_, pen);
    if (pen_ != nullptr) DeleteObject(pen_);
    pen_ = pen;
}

void GdiCanvas::SelectBrush() {
    if (big_ == nullptr) return;
    if (brush_style_ == TBrushStyle::bsClear) {
        // brush_ is kept though no longer selected; the next solid brush or End deletes it.
        SelectObject(big_, GetStockObject(NULL_BRUSH));
        return;
    }
    const HBRUSH brush = CreateSolidBrush(static_cast<COLORREF>(brush_color_));
    if (brush == nullptr) return;
    SelectObject(big_, brush);
    if (brush_ != nullptr) DeleteObject(brush_);
    brush_ = brush;
}

void GdiCanvas::SetPenColor(TColor color) {
    pen_color_ = color;
    SelectPen();
}

void GdiCanvas::SetPenWidth(int width) {
    pen_width_ = width;
    SelectPen();
}

void GdiCanvas::SetBrushColor(TColor color) {
    brush_color_ = color;
    SelectBrush();
}

void GdiCanvas::SetBrushStyle(TBrushStyle style) {
    brush_style_ = style;
    SelectBrush();
}

void GdiCanvas::SetFontSize(int points) {
    font_points_ = points;
    if (big_ != nullptr) SelectObject(big_, Font(font_points_, kScale));
}

// Nothing to select here: TextOut applies the colour with each text.
void GdiCanvas::SetFontColor(TColor color) { font_color_ = color; }

// The selected pen draws the outline and the selected brush fills the inside. Coordinate 10
// becomes 31, the middle of big pixels 30 to 32.
void GdiCanvas::Ellipse(int x1, int y1, int x2, int y2) {
    if (big_ == nullptr) return;
    ::Ellipse(big_, Big(x1), Big(y1), Big(x2), Big(y2));
}

void GdiCanvas::Line(int x1, int y1, int x2, int y2) {
    if (big_ == nullptr) return;
    MoveToEx(big_, Big(x1), Big(y1), nullptr);
    LineTo(big_, Big(x2), Big(y2));
}

void GdiCanvas::TextOut(int x, int y, const std::string& text) {
    if (big_ == nullptr) return;
    const std::wstring wide = WideText(text);
    // The background mode is transparent, so a solid brush's box behind the text is filled by
    // hand.
    if (brush_style_ == TBrushStyle::bsSolid) {
        const SIZE size = Measure(text);
        const RECT box{x * kScale, y * kScale, (x + size.cx) * kScale, (y + size.cy) * kScale};
        const HBRUSH fill = CreateSolidBrush(static_cast<COLORREF>(brush_color_));
        FillRect(big_, &box, fill);
        DeleteObject(fill);
    }
    SetTextColor(big_, static_cast<COLORREF>(font_color_));
    // x and y are the text's top left corner, so they are scaled without Big's half-block shift.
    TextOutW(big_, x * kScale, y * kScale, wide.c_str(), static_cast<int>(wide.size()));
}

SIZE GdiCanvas::Measure(const std::string& text) {
    // Made on first use and independent of big_, so measuring also works between paints; if it
    // fails, the size is 0 by 0.
    if (measure_dc_ == nullptr) measure_dc_ = CreateCompatibleDC(nullptr);
    SIZE size{0, 0};
    if (measure_dc_ == nullptr) return size;
    const HGDIOBJ old = SelectObject(measure_dc_, Font(font_points_, 1));
    const std::wstring wide = WideText(text);
    GetTextExtentPoint32W(measure_dc_, wide.c_str(), static_cast<int>(wide.size()), &size);
    TEXTMETRICW metrics{};
    // One line: the font's height, as the dial's layout measures it.
    if (GetTextMetricsW(measure_dc_, &metrics)) size.cy = metrics.tmHeight;
    // Frees the cached font from this context, which the destructor deletes only after the fonts.
    SelectObject(measure_dc_, old);
    return size;
}

int GdiCanvas::TextWidth(const std::string& text) { return Measure(text).cx; }

// Measure normally replaces the height with the font's own, so it does not depend on the
// characters.
int GdiCanvas::TextHeight(const std::string& text) { return Measure(text).cy; }
