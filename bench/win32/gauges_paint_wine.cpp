// Cost of one paint of the gauges page on GDI at the design size (786 x 300): over
// the dials kept from the first paint, as the window paints, and whole (the dials
// drawn every time), each averaged over a run of paints with the needles moving.
// A plain program: Google Benchmark has no build for this toolchain. See
// gauges_paint_wine.sh.

#include "ui/gauge_pair.h"
#include "shell/win32/gauge_pair_paint.h"
#include "shell/win32/gdi_canvas.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>

namespace {

double NowMs() {
    LARGE_INTEGER frequency, count;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&count);
    return 1000.0 * static_cast<double>(count.QuadPart) / static_cast<double>(frequency.QuadPart);
}

}  // namespace

int main(int argc, char** argv) {
    const int paints = argc > 1 ? std::atoi(argv[1]) : 100;
    if (paints <= 0) {
        std::fprintf(stderr, "usage: gauges_paint_wine [PAINTS]\n");
        return 2;
    }
    const HDC screen = GetDC(nullptr);
    const HDC dc = CreateCompatibleDC(screen);
    const HBITMAP bitmap = CreateCompatibleBitmap(screen, kDesignGaugesWidth, kDesignGaugesHeight);
    SelectObject(dc, bitmap);
    GdiCanvas canvas(L"Arial Narrow");
    TRoundGauge* rpm = nullptr;
    TRoundGauge* speed = nullptr;
    MakeGauges(kDesignGaugesWidth, kDesignGaugesHeight, canvas, rpm, speed);

    const auto run = [&](bool keep_dials) {
        const double start = NowMs();
        for (int i = 0; i < paints; ++i) {
            rpm->value = 800 + (i * 53) % 5200;
            speed->value = (i * 7) % 180;
            if (!keep_dials) canvas.ForgetBackdrop();
            canvas.Begin(dc, kDesignGaugesWidth, kDesignGaugesHeight, RGB(0, 0, 0));
            if (keep_dials) {
                DrawGaugesOverDials(canvas, *rpm, *speed);
            } else {
                DrawGauges(*rpm, *speed);
            }
            canvas.End();
        }
        return (NowMs() - start) / paints;
    };
    const double over_dials = run(true);
    const double whole = run(false);
    std::printf("one paint over the kept dials %.2f ms, whole %.2f ms (%d paints each)\n", over_dials, whole, paints);
    DestroyGauges(rpm, speed);
    return 0;
}
