#pragma once
// Subsystem: the round gauge.
// The page of the two dials: vehicle speed on the left, engine speed on the
// right, both on the canvas of pbGauges and sized from it once, at creation.
// The window binds pbGauges.OnPaint to pbGaugesPaint.
//
// The dials never change once the gauges are made: the paint box keeps them as
// its backdrop, drawn on the first paint (and again after a resize), and every
// paint draws only the needles and their readouts over them. The gauges stand
// apart on the page, so the picture is the one the dial-needle-dial-needle order
// of DrawGauges gives.

#include "trip/trip_accumulator.h"
#include "shell/qt/paint_box.h"
#include "ui/gauge_pair.h"
#include "ui/round_gauge.h"

void CreateGauges(TPaintBox& pbGauges, TRoundGauge*& rpmGauge, TRoundGauge*& speedGauge);
void pbGaugesPaint(TRoundGauge& rpmGauge, TRoundGauge& speedGauge);
