// The gauges page painted over the dials kept from the first paint gives, pixel for
// pixel, the picture of a whole paint in the design's order, for needles anywhere
// on their scales; a paint of another size draws its dials anew.

#include "ui/gauge_pair.h"
#include "shell/win32/gauge_pair_paint.h"
#include "shell/win32/gdi_canvas.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

constexpr COLORREF kPage = RGB(0, 0, 0);

// A memory context with a 32-bit picture of the size to paint on.
class Picture {
public:
    Picture(int width, int height) : width_(width), height_(height), dc_(CreateCompatibleDC(nullptr)) {
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = width;
        info.bmiHeader.biHeight = -height;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        void* bits = nullptr;
        bitmap_ = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        bits_ = static_cast<std::uint32_t*>(bits);
        old_ = SelectObject(dc_, bitmap_);
    }
    ~Picture() {
        SelectObject(dc_, old_);
        DeleteObject(bitmap_);
        DeleteDC(dc_);
    }
    HDC Dc() const { return dc_; }
    bool Valid() const { return dc_ != nullptr && bits_ != nullptr; }
    std::vector<std::uint32_t> Pixels() const {
        GdiFlush();
        return {bits_, bits_ + static_cast<std::size_t>(width_) * height_};
    }

private:
    int width_, height_;
    HDC dc_;
    HBITMAP bitmap_ = nullptr;
    HGDIOBJ old_ = nullptr;
    std::uint32_t* bits_ = nullptr;
};

struct Gauges {
    explicit Gauges(GdiCanvas& canvas) { MakeGauges(kDesignGaugesWidth, kDesignGaugesHeight, canvas, rpm, speed); }
    ~Gauges() { DestroyGauges(rpm, speed); }
    void Set(double rpm_value, double speed_value) {
        rpm->value = rpm_value;
        speed->value = speed_value;
    }
    TRoundGauge* rpm = nullptr;
    TRoundGauge* speed = nullptr;
};

// One whole paint in the design's order on a canvas of its own.
std::vector<std::uint32_t> WholePaint(double rpm_value, double speed_value) {
    GdiCanvas canvas(L"Arial Narrow");
    Gauges gauges(canvas);
    gauges.Set(rpm_value, speed_value);
    Picture picture(kDesignGaugesWidth, kDesignGaugesHeight);
    canvas.Begin(picture.Dc(), kDesignGaugesWidth, kDesignGaugesHeight, kPage);
    DrawGauges(*gauges.rpm, *gauges.speed);
    canvas.End();
    return picture.Pixels();
}

TEST(GaugesOverDials, EveryPaintAfterTheFirstIsTheWholePaintsPicture) {
    GdiCanvas canvas(L"Arial Narrow");
    Gauges gauges(canvas);
    Picture picture(kDesignGaugesWidth, kDesignGaugesHeight);
    ASSERT_TRUE(picture.Valid());
    const struct {
        double rpm, speed;
    } values[] = {{850, 0}, {0, 0}, {2950.7, 87.5}, {5600, 12}, {6000, 180}, {7200, 250}, {850, 0}};
    for (const auto& v : values) {
        SCOPED_TRACE(::testing::Message() << v.rpm << " rpm, " << v.speed << " km/h");
        gauges.Set(v.rpm, v.speed);
        canvas.Begin(picture.Dc(), kDesignGaugesWidth, kDesignGaugesHeight, kPage);
        const bool from_dials = canvas.FromBackdrop();
        DrawGaugesOverDials(canvas, *gauges.rpm, *gauges.speed);
        canvas.End();
        EXPECT_EQ(from_dials, &v != &values[0]) << "only the first paint draws the dials";
        EXPECT_TRUE(picture.Pixels() == WholePaint(v.rpm, v.speed)) << "the picture differs";
    }

    // Another size, or the dials forgotten: drawn anew.
    Picture smaller(kDesignGaugesWidth - 10, kDesignGaugesHeight);
    canvas.Begin(smaller.Dc(), kDesignGaugesWidth - 10, kDesignGaugesHeight, kPage);
    EXPECT_FALSE(canvas.FromBackdrop());
    canvas.End();
    canvas.ForgetBackdrop();
    canvas.Begin(picture.Dc(), kDesignGaugesWidth, kDesignGaugesHeight, kPage);
    EXPECT_FALSE(canvas.FromBackdrop());
    canvas.End();
}

}  // namespace
