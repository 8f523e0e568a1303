/*
 * Draws both dials and then both needles, skipping the dials whenever FromBackdrop returns true.
 */
#include "ui/win32/gauge_pair_paint.h"

void DrawGaugesOverDials(GdiCanvas& canvas, TRoundGauge& rpmGauge, TRoundGauge& speedGauge) {
    if (!canvas.FromBackdrop()) {
        rpmGauge.DrawDial();
        speedGauge.DrawDial();
        canvas.KeepBackdrop();
    }
    // When the dials are skipped, the needles rely on the startRad and radPerUnit stored by an
    // earlier DrawDial.
    rpmGauge.DrawNeedle();
    speedGauge.DrawNeedle();
}
