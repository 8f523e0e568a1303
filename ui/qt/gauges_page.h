#pragma once
// The page of the two dials: vehicle speed on the left, engine speed on the
// right, both on the canvas of pbGauges and sized from it once, at creation.
// The window binds pbGauges.OnPaint to pbGaugesPaint.

#include "trip/trip_accumulator.h"
#include "ui/qt/paint_box.h"
#include "ui/gauge_pair.h"
#include "ui/round_gauge.h"

void CreateGauges(TPaintBox& pbGauges, TRoundGauge*& rpmGauge, TRoundGauge*& speedGauge);
void pbGaugesPaint(TRoundGauge& rpmGauge, TRoundGauge& speedGauge);
