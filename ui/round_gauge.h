#pragma once
// Subsystem: the round gauge.
// An analogue dial with a digital readout and a needle, drawn completely from its
// fields on every paint. Angles: a point at distance r in direction theta lies at
// (cx - r cos theta, cy - r sin theta), y growing downwards, so -pi/2 points
// straight down and growing values turn clockwise.

#include "ui/gauge_canvas.h"

#include <cstdint>
#include <string>

struct PolarXY {
    double x;
    double y;
};
// The two products rho cos theta and rho sin theta.
PolarXY PolarOffset(std::int32_t rho, double theta);

class TRoundGauge {
public:
    TRoundGauge(std::int32_t cx, std::int32_t cy, std::int32_t radius, std::int32_t startAngle,
                std::int32_t maxValue, std::int32_t majorStep, std::int32_t minorStep,
                TGaugeCanvas& canvas, TColor scaleColor, TColor needleColor, TColor bezelColor);

    // Bezel, hub, caption, ticks and numbers; stores startRad and radPerUnit.
    void DrawDial();
    // Readout and needle for value; only after DrawDial of the same paint.
    void DrawNeedle();

    std::int32_t cy;          // px
    std::int32_t cx;          // px
    std::int32_t radius;      // px, of the bezel
    std::int32_t startAngle;  // degrees from straight down to the scale's zero
    std::int32_t maxValue;    // scale value at the end of the scale
    std::int32_t majorStep;   // long, numbered ticks at its multiples
    std::int32_t minorStep;   // medium ticks at its other multiples
    TGaugeCanvas& canvas;     // not owned
    double startRad = 0;
    double radPerUnit = 0;
    TColor scaleColor;
    TColor needleColor;
    TColor bezelColor;
    double value = 0;
    std::int32_t redLine = 0;  // first red scale value; 0: no red zone
    std::int32_t tickStep = 1;
    std::int32_t labelDivisor = 1;
    std::int32_t labelFontSize = 14;  // points
    std::string caption;              // drawn above the hub; empty: none

private:
    // The point at distance rho in direction theta, exact.
    PolarXY At(std::int32_t rho, double theta) const;
    void LineOut(std::int32_t from_rho, std::int32_t to_rho, double theta);
    void TextCentred(const std::string& text, std::int32_t rho, double theta);
};
