#pragma once
// Subsystem: the round gauge.
// The two round gauges of the page "Приборы", on any toolkit's canvas: made to the
// paint surface's size at the moment of creation, drawn on its every paint.

#include "ui/round_gauge.h"

// The gauges page at the window's design size (794 x 405): the gauges are made to
// it wherever a toolkit's page comes out of another size.
inline constexpr int kDesignGaugesWidth = 786;
inline constexpr int kDesignGaugesHeight = 300;

// rpmGauge on the right, then speedGauge on the left, for a surface of width x height.
void MakeGauges(int width, int height, TGaugeCanvas& canvas, TRoundGauge*& rpmGauge, TRoundGauge*& speedGauge);
void DestroyGauges(TRoundGauge*& rpmGauge, TRoundGauge*& speedGauge);
void DrawGauges(TRoundGauge& rpmGauge, TRoundGauge& speedGauge);

// The paint of a canvas that keeps the dials, which never change once the gauges
// are made, as its backdrop: a paint that started from the kept picture draws only
// the needles and their readouts; one that did not draws the dials and keeps them
// first. The gauges stand apart on the page, so the picture is the one the
// dial-needle-dial-needle order of DrawGauges gives. KeepingCanvas has
// FromBackdrop() (the kept picture was laid down) and KeepBackdrop().
template <typename KeepingCanvas>
void DrawGaugesOverDials(KeepingCanvas& canvas, TRoundGauge& rpmGauge, TRoundGauge& speedGauge) {
    if (!canvas.FromBackdrop()) {
        rpmGauge.DrawDial();
        speedGauge.DrawDial();
        canvas.KeepBackdrop();
    }
    rpmGauge.DrawNeedle();
    speedGauge.DrawNeedle();
}
