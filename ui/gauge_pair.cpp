/*
 * Creates, draws and deletes the two gauges through pointers the caller holds. MakeGauges
 * overwrites those pointers, so DestroyGauges must run before a second creation.
 */
#include "ui/gauge_pair.h"

void MakeGauges(int W, int H, TGaugeCanvas& canvas, TRoundGauge*& rpmGauge, TRoundGauge*& speedGauge) {
    // Integer division: 786 x 300 gives 588, 150 and 145 here, and 196, 150 and 145 for
    // speedGauge.
    rpmGauge = new TRoundGauge((W / 4) * 3, H / 2, H / 2 - 5, 45, 6000, 1000, 500, canvas, clWhite, clRed, clGray);
    rpmGauge->redLine = 5500;
    rpmGauge->caption = "x1000об/мин";
    rpmGauge->tickStep = 100;
    rpmGauge->labelDivisor = 1000;
    rpmGauge->labelFontSize = 22;

    speedGauge = new TRoundGauge(W / 4, H / 2, H / 2 - 5, 45, 180, 20, 10, canvas, clWhite, clRed, clGray);
    speedGauge->caption = "км/ч";
    speedGauge->tickStep = 5;
    speedGauge->labelFontSize = 17;
}

void DestroyGauges(TRoundGauge*& rpmGauge, TRoundGauge*& speedGauge) {
    delete rpmGauge;
    rpmGauge = nullptr;
    delete speedGauge;
    speedGauge = nullptr;
}

void DrawGauges(TRoundGauge& rpmGauge, TRoundGauge& speedGauge) {
    rpmGauge.DrawDial();
    rpmGauge.DrawNeedle();
    speedGauge.DrawDial();
    speedGauge.DrawNeedle();
}
