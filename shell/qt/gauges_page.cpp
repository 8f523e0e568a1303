/*
 * Creation switches on the paint box's kept backdrop, and painting uses it when both gauges share
 * one QPainterCanvas.
 */
#include "shell/qt/gauges_page.h"

void CreateGauges(TPaintBox& pbGauges, TRoundGauge*& rpmGauge, TRoundGauge*& speedGauge) {
    MakeGauges(pbGauges.width(), pbGauges.height(), pbGauges.Canvas(), rpmGauge, speedGauge);
    pbGauges.Canvas().ForgetBackdrop();
    pbGauges.SetKeepsBackdrop(true);
}

void pbGaugesPaint(TRoundGauge& rpmGauge, TRoundGauge& speedGauge) {
    // Both gauges of the page draw on its paint box's canvas.
    auto* canvas = dynamic_cast<QPainterCanvas*>(&rpmGauge.canvas);
    // With separate canvases one backdrop cannot serve both, so the dials are drawn again too.
    if (canvas != nullptr && &speedGauge.canvas == canvas) {
        DrawGaugesOverDials(*canvas, rpmGauge, speedGauge);
    } else {
        DrawGauges(rpmGauge, speedGauge);
    }
}
