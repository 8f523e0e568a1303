#pragma once
// The two round gauges of the page "Приборы", on any toolkit's canvas: made to the
// paint surface's size at the moment of creation, drawn on its every paint.

#include "ui/round_gauge.h"

// rpmGauge on the right, then speedGauge on the left, for a surface of width x height.
void MakeGauges(int width, int height, TGaugeCanvas& canvas, TRoundGauge*& rpmGauge, TRoundGauge*& speedGauge);
void DestroyGauges(TRoundGauge*& rpmGauge, TRoundGauge*& speedGauge);
void DrawGauges(TRoundGauge& rpmGauge, TRoundGauge& speedGauge);
