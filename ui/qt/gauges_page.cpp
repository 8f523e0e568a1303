/*
 * Passes the paint box's size and canvas on to the toolkit-independent functions for the gauge
 * pair.
 */
#include "ui/qt/gauges_page.h"

void CreateGauges(TPaintBox& pbGauges, TRoundGauge*& rpmGauge, TRoundGauge*& speedGauge) {
    MakeGauges(pbGauges.width(), pbGauges.height(), pbGauges.Canvas(), rpmGauge, speedGauge);
}

void pbGaugesPaint(TRoundGauge& rpmGauge, TRoundGauge& speedGauge) { DrawGauges(rpmGauge, speedGauge); }
