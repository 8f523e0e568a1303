#pragma once
// Subsystem: the round gauge.
// The gauges page's paint on GDI: the two dials, which never change once the gauges
// are made, are drawn once and kept as the canvas's backdrop; every later paint
// starts from it and draws only the needles and their readouts. The gauges stand
// apart on the page, so the picture is the one the dial-needle-dial-needle order
// of DrawGauges gives.

// DrawGaugesOverDials (ui/gauge_pair.h) between canvas.Begin and canvas.End; the
// gauges draw on `canvas`.

#include "ui/gauge_pair.h"
#include "ui/round_gauge.h"
#include "shell/win32/gdi_canvas.h"
