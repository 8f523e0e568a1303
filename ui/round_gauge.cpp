/*
 * Turns scale values into angles and angles into canvas pixels to draw a dial and its needle.
 * DrawDial derives the angle mapping from the fields and stores it, and DrawNeedle reads it to
 * land on the same scale. Points stay doubles until a canvas call truncates them to whole pixels.
 */
#include "ui/round_gauge.h"

#include <charconv>
#include <cmath>
#include <numbers>

namespace {

constexpr double kPi = std::numbers::pi;

// The decimal integer of x truncated toward zero; any finite double prints. to_chars
// writes the same digits in every locale.
std::string TruncatedText(double x) {
    char text[400];
    const auto written = std::to_chars(text, text + sizeof text, std::trunc(x) + 0.0,  // + 0.0 drops a minus zero
                                       std::chars_format::fixed, 0);
    return std::string(text, written.ptr);
}

}  // namespace

PolarXY PolarOffset(std::int32_t rho, double theta) {
    return {rho * std::cos(theta), rho * std::sin(theta)};
}

// The initialisers follow the declaration order in the class, cy before cx, while callers pass cx
// first.
TRoundGauge::TRoundGauge(std::int32_t cx, std::int32_t cy, std::int32_t radius,
                         std::int32_t startAngle, std::int32_t maxValue, std::int32_t majorStep,
                         std::int32_t minorStep, TGaugeCanvas& canvas, TColor scaleColor,
                         TColor needleColor, TColor bezelColor)
    : cy(cy),
      cx(cx),
      radius(radius),
      startAngle(startAngle),
      maxValue(maxValue),
      majorStep(majorStep),
      minorStep(minorStep),
      canvas(canvas),
      scaleColor(scaleColor),
      needleColor(needleColor),
      bezelColor(bezelColor) {}

// With cx = cy = 100, rho = 90 and theta = -pi/2 the result is about (100, 190), below the centre.
PolarXY TRoundGauge::At(std::int32_t rho, double theta) const {
    const PolarXY offset = PolarOffset(rho, theta);
    return {cx - offset.x, cy - offset.y};
}

void TRoundGauge::LineOut(std::int32_t from_rho, std::int32_t to_rho, double theta) {
    const PolarXY from = At(from_rho, theta);
    const PolarXY to = At(to_rho, theta);
    canvas.Line(static_cast<int>(from.x), static_cast<int>(from.y), static_cast<int>(to.x),
                static_cast<int>(to.y));
}

void TRoundGauge::TextCentred(const std::string& text, std::int32_t rho, double theta) {
    const PolarXY p = At(rho, theta);
    const int half_width = canvas.TextWidth(text) / 2;
    const int half_height = canvas.TextHeight(text) / 2;
    canvas.TextOut(static_cast<int>(p.x - half_width), static_cast<int>(p.y - half_height), text);
}

void TRoundGauge::DrawDial() {
    canvas.SetPenColor(bezelColor);
    canvas.SetPenWidth(3);
    canvas.SetBrushColor(clBlack);
    canvas.SetBrushStyle(TBrushStyle::bsSolid);
    canvas.Ellipse(cx - radius, cy - radius, cx + radius, cy + radius);
    canvas.Ellipse(cx - 20, cy - 20, cx + 20, cy + 20);

    if (!caption.empty()) {
        canvas.SetFontColor(scaleColor);
        canvas.SetFontSize(12);
        // The angle comes to pi/2, straight up.
        TextCentred(caption, radius / 3, -kPi / 2 + kPi);
    }

    startRad = startAngle * kPi / 180;
    // The scale leaves a gap of startAngle on both sides of straight down. With startAngle 45 and
    // maxValue 8000 it spans 270 degrees, so v = 4000 gives theta = pi/2, the top.
    radPerUnit = (2 * kPi - 2 * startAngle * kPi / 180) / maxValue;

    const TColor red_zone = scaleColor & 0xFF;
    // tickStep must be positive or the loop never ends, and majorStep and minorStep must not be
    // zero because both divide v.
    for (std::int32_t v = 0; v <= maxValue; v += tickStep) {
        const TColor c = (redLine != 0 && v >= redLine) ? red_zone : scaleColor;
        canvas.SetPenColor(c);
        const double theta = -kPi / 2 + (startRad + v * radPerUnit);
        // Tested before minorStep, so a multiple of both gets the long tick. With steps 1000 and
        // 500, 1500 is medium and 1600 short.
        const bool major = v % majorStep == 0;
        int length = 20;
        if (major) {
            length = 30;
            canvas.SetPenWidth(3);
        } else if (v % minorStep != 0) {
            length = 10;
            canvas.SetPenWidth(1);
        } else {
            canvas.SetPenWidth(2);
        }
        LineOut(radius, radius - length, theta);

        if (major) {
            const std::string number = TruncatedText(static_cast<double>(v) / labelDivisor);
            canvas.SetFontSize(labelFontSize);
            const int h0 = canvas.TextHeight("0");
            canvas.SetFontColor(c);
            // A solid brush would make the canvas fill a box behind each number. The style stays
            // clear afterwards, so the readout has no box either.
            canvas.SetBrushStyle(TBrushStyle::bsClear);
            // Moves the number inwards past the 30 px tick by two thirds of a digit's height.
            TextCentred(number, radius - (2 * h0) / 3 - 30, theta);
        }
    }
}

// The readout goes first so that the needle is drawn over it. The pen width is not set here, so
// the needle takes the one last set on the canvas.
void TRoundGauge::DrawNeedle() {
    canvas.SetFontColor(scaleColor);
    canvas.SetFontSize(18);
    TextCentred(TruncatedText(value), (2 * radius) / 3, -kPi / 2);

    const double theta = -kPi / 2 + (value * radPerUnit + startRad);
    canvas.SetPenColor(needleColor);
    const PolarXY tip = At(radius - 10, theta);
    canvas.Line(cx, cy, static_cast<int>(tip.x), static_cast<int>(tip.y));
}
