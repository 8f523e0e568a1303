// The dials as drawn through a recording canvas: bezel, ticks, numbers, caption,
// readout and needle of the two instances at the design size (786 x 300: centres
// (196, 150) and (588, 150), radius 145).

#include "ui/round_gauge.h"

#include "tests/ui/recording_canvas.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

namespace {

// The numbers are the centre, the radius, the angle of the zero from straight down, the maximum,
// and the steps of long and medium ticks. DrawDial and DrawNeedle take no canvas, as the gauge
// draws on the one given here, so the canvas has to outlive it. No red line is set, and the tests
// expect a scale without red.
std::unique_ptr<TRoundGauge> SpeedGauge(TGaugeCanvas& canvas) {
    auto g = std::make_unique<TRoundGauge>(196, 150, 145, 45, 180, 20, 10, canvas, clWhite, clRed,
                                           clGray);
    g->caption = "км/ч";
    g->tickStep = 5;
    g->labelFontSize = 17;
    return g;
}

std::unique_ptr<TRoundGauge> RpmGauge(TGaugeCanvas& canvas) {
    auto g = std::make_unique<TRoundGauge>(588, 150, 145, 45, 6000, 1000, 500, canvas, clWhite,
                                           clRed, clGray);
    g->redLine = 5500;
    g->caption = "x1000об/мин";
    g->tickStep = 100;
    // Numbers are divided by this before drawing, so the tick at 3000 reads "3", matching the
    // x1000 in the caption.
    g->labelDivisor = 1000;
    g->labelFontSize = 22;
    return g;
}

// Direction of (x, y) seen from the centre, in degrees clockwise from straight
// down: down-left 45, left 90, up 180, right 270, down-right 315.
double ScreenDegrees(const TRoundGauge& g, double x, double y) {
    // Screen y grows downwards, so the arguments are swapped and x negated to count clockwise from
    // straight down. Left gives 90, right gives -90 and becomes 270 below. Straight up gives
    // atan2(-0.0, negative), which is -180, and also ends as 180.
    double d = std::atan2(-(x - g.cx), y - g.cy) * 180 / std::numbers::pi;
    return d < 0 ? d + 360 : d;
}

double Distance(double x1, double y1, double x2, double y2) {
    return std::hypot(x2 - x1, y2 - y1);
}

// Dividing by 2.0 keeps the half pixel of boxes with an odd width or height.
double CentreX(const DrawnShape& s) { return (s.x1 + s.x2) / 2.0; }
double CentreY(const DrawnShape& s) { return (s.y1 + s.y2) / 2.0; }

// What a dial should show, written down apart from the gauge's own settings. The function pointer
// lets each row build a new gauge on a new canvas, so no pen or font carries over from one dial to
// the next.
struct Dial {
    const char* legend;
    std::unique_ptr<TRoundGauge> (*make)(TGaugeCanvas&);
    int tick_step;                     // scale units between ticks
    // The maximum divided by the step, plus one for the zero: 180 / 5 + 1 = 37 and 6000 / 100 + 1
    // = 61.
    size_t ticks;                      // from zero to the maximum, both included
    std::vector<std::string> numbers;  // at the long ticks, from zero on
    int red_from;                      // first red value; 0: none
    int label_points;
};

const Dial kDials[] = {
    {"speed: a tick every 5 km/h, numbered every 20, no red zone", SpeedGauge, 5, 37,
     {"0", "20", "40", "60", "80", "100", "120", "140", "160", "180"}, 0, 17},
    {"engine speed: a tick every 100 rpm, thousands numbered, red from 5500", RpmGauge, 100, 61,
     {"0", "1", "2", "3", "4", "5", "6"}, 5500, 22},
};

}  // namespace

TEST(RoundGauge, ScaleTicksNumbersAndRedZone) {
    for (const Dial& dial : kDials) {
        SCOPED_TRACE(dial.legend);
        RecordingCanvas canvas;
        auto g = dial.make(canvas);
        g->DrawDial();

        // Ticks run clockwise over 270 degrees from 45 degrees right of straight down
        // (the zero, down-left) to 45 degrees left of it (the maximum, down-right).
        const std::vector<DrawnShape> ticks = canvas.Of(DrawnShape::kLine);
        // Counting lines also proves that DrawDial leaves the needle to DrawNeedle, as a needle
        // would be one line more. Fatal, because the index gives each tick its value and the ticks
        // must come in order from zero.
        ASSERT_EQ(ticks.size(), dial.ticks);
        for (size_t i = 0; i < ticks.size(); ++i) {
            const DrawnShape& t = ticks[i];
            const int v = static_cast<int>(i) * dial.tick_step;
            SCOPED_TRACE("tick at " + std::to_string(v));
            // 90 on the speed dial gives 45 + 270 * 90 / 180 = 180, straight up. The tolerance
            // allows for whole-pixel ends: one pixel at radius 145 is about 0.4 degrees.
            const double expected_deg = 45.0 + 270.0 * v / g->maxValue;
            EXPECT_NEAR(ScreenDegrees(*g, t.x1, t.y1), expected_deg, 1.0);
            EXPECT_NEAR(Distance(g->cx, g->cy, t.x1, t.y1), 145, 1.5);  // starts on the bezel
            // The long tick is tested first because a value can be a multiple of both steps: 40
            // km/h divides by 20 and by 10 and must be long.
            const bool major = v % g->majorStep == 0;
            const bool medium = !major && v % g->minorStep == 0;
            const int length = major ? 30 : medium ? 20 : 10;
            EXPECT_NEAR(Distance(t.x1, t.y1, t.x2, t.y2), length, 1.5);
            EXPECT_EQ(t.pen_width, major ? 3 : medium ? 2 : 1);
            const bool red = dial.red_from != 0 && v >= dial.red_from;
            EXPECT_EQ(t.pen_color, red ? clRed : clWhite);
        }

        // Numbers at the long ticks, inside the scale, without background.
        std::vector<DrawnShape> numbers;
        // The font size separates the scale numbers, 17 or 22 points, from the caption at 12.
        for (const DrawnShape& s : canvas.Of(DrawnShape::kText)) {
            if (s.font_points == dial.label_points) numbers.push_back(s);
        }
        ASSERT_EQ(numbers.size(), dial.numbers.size());
        const int h0 = dial.label_points + 4;  // the recording canvas's height of "0"
        // The middle of a number lies inside the long tick's end by two thirds of the text height,
        // in whole numbers: at 17 points the height is 21 and the distance 145 - 14 - 30 = 101, at
        // 22 points 145 - 17 - 30 = 98.
        const int label_rho = 145 - (2 * h0) / 3 - 30;
        for (size_t i = 0; i < numbers.size(); ++i) {
            const DrawnShape& n = numbers[i];
            const int v = static_cast<int>(i) * g->majorStep;
            SCOPED_TRACE("number at " + std::to_string(v));
            EXPECT_EQ(n.text, dial.numbers[i]);
            EXPECT_NEAR(ScreenDegrees(*g, CentreX(n), CentreY(n)), 45.0 + 270.0 * v / g->maxValue,
                        1.5);
            EXPECT_NEAR(Distance(g->cx, g->cy, CentreX(n), CentreY(n)), label_rho, 1.5);
            // The red line itself counts as red. Of the numbers only the 6 is affected, as 5000
            // lies below 5500.
            const bool red = dial.red_from != 0 && v >= dial.red_from;
            EXPECT_EQ(n.font_color, red ? clRed : clWhite);
            // With a solid brush the text's background box could paint over ticks close to the
            // number.
            EXPECT_EQ(n.brush_style, TBrushStyle::bsClear);
        }
    }
}

TEST(RoundGauge, BezelHubAndCaption) {
    struct Row {
        const char* legend;
        std::unique_ptr<TRoundGauge> (*make)(TGaugeCanvas&);
        int cx;
        const char* caption;
    } rows[] = {
        {"speed dial, left", SpeedGauge, 196, "км/ч"},
        {"engine-speed dial, right", RpmGauge, 588, "x1000об/мин"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.legend);
        RecordingCanvas canvas;
        row.make(canvas)->DrawDial();

        // A black disc with a 3-pixel grey outline, then the hub of radius 20.
        const std::vector<DrawnShape> ellipses = canvas.Of(DrawnShape::kEllipse);
        ASSERT_EQ(ellipses.size(), 2u);
        // The order matters as well as the boxes: the disc is filled, so a hub drawn before it
        // would be covered. Both are centred on y = 150, hence 5 to 295 and 130 to 170.
        const int boxes[2][4] = {{row.cx - 145, 5, row.cx + 145, 295},
                                 {row.cx - 20, 130, row.cx + 20, 170}};
        for (int i = 0; i < 2; ++i) {
            const DrawnShape& e = ellipses[i];
            EXPECT_EQ((std::vector<int>{e.x1, e.y1, e.x2, e.y2}),
                      (std::vector<int>(boxes[i], boxes[i] + 4)));
            EXPECT_EQ(e.pen_color, clGray);
            EXPECT_EQ(e.pen_width, 3);
            EXPECT_EQ(e.brush_color, clBlack);
            EXPECT_EQ(e.brush_style, TBrushStyle::bsSolid);
        }

        // The caption: 12 points, white on black, centred a third of the radius
        // (48 pixels) straight above the centre.
        const std::vector<DrawnShape> texts = canvas.Of(DrawnShape::kText);
        ASSERT_FALSE(texts.empty());
        // Relies on the caption being drawn before the scale numbers.
        const DrawnShape& caption = texts.front();
        EXPECT_EQ(caption.text, row.caption);
        EXPECT_EQ(caption.font_points, 12);
        EXPECT_EQ(caption.font_color, clWhite);
        EXPECT_EQ(caption.brush_style, TBrushStyle::bsSolid);
        EXPECT_EQ(caption.brush_color, clBlack);
        EXPECT_NEAR(CentreX(caption), row.cx, 1.0);
        // 150 - 145 / 3 = 102, with the third cut to 48.
        EXPECT_NEAR(CentreY(caption), 102, 1.0);
    }
}

TEST(RoundGauge, EmptyCaptionDrawsNothingAboveTheHub) {
    RecordingCanvas canvas;
    auto g = SpeedGauge(canvas);
    g->caption.clear();
    g->DrawDial();
    for (const DrawnShape& text : canvas.Of(DrawnShape::kText)) {
        EXPECT_EQ(text.font_points, 17) << text.text;  // scale numbers only
        // The area around (196, 102) where the caption would be. The limit of 60 keeps out the
        // numbers 80 and 100, which lie within 30 pixels of the middle too, but at a height of
        // about 52.
        const bool above_hub = std::abs(CentreX(text) - 196) < 30 && CentreY(text) > 60 &&
                               CentreY(text) < 130;
        EXPECT_FALSE(above_hub) << text.text;
    }
}

TEST(RoundGauge, NeedleFollowsTheExactValue) {
    struct Row {
        const char* legend;
        std::unique_ptr<TRoundGauge> (*make)(TGaugeCanvas&);
        double value;
        double degrees;  // clockwise from straight down
        // The exact end of the needle with its fractions cut off: 5500 rpm points to about (712.7,
        // 201.7), given as 712 and 201. The length is 135, ten less than the radius.
        int tip_x, tip_y;
    } rows[] = {
        {"0 km/h rests on the zero, down-left", SpeedGauge, 0, 45, 100, 245},
        {"90 km/h, half the scale, points straight up", SpeedGauge, 90, 180, 196, 15},
        {"200 km/h goes 30 degrees past the end (315) into the gap", SpeedGauge, 200, 345, 230,
         280},
        {"3000 rpm, half the scale, points straight up", RpmGauge, 3000, 180, 588, 15},
        {"5500 rpm points at the first red tick", RpmGauge, 5500, 292.5, 712, 201},
        {"a fraction moves the needle: 90.5 km/h is past straight up", SpeedGauge, 90.5, 180.75,
         197, 15},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.legend);
        RecordingCanvas canvas;
        auto g = row.make(canvas);
        g->value = row.value;
        g->DrawDial();
        // Drops the dial's shapes but not the canvas's pen, brush and font, so the one line left
        // is the needle, drawn with whatever state the dial left behind.
        canvas.shapes.clear();
        g->DrawNeedle();

        const std::vector<DrawnShape> lines = canvas.Of(DrawnShape::kLine);
        ASSERT_EQ(lines.size(), 1u);
        const DrawnShape& needle = lines.front();
        EXPECT_EQ(needle.x1, g->cx);
        EXPECT_EQ(needle.y1, g->cy);
        EXPECT_EQ(needle.x2, row.tip_x);
        EXPECT_EQ(needle.y2, row.tip_y);
        // The value is not limited to the scale: 200 km/h gives 45 + 270 * 200 / 180 = 345.
        EXPECT_NEAR(ScreenDegrees(*g, needle.x2, needle.y2), row.degrees, 1.0);
        EXPECT_NEAR(Distance(needle.x1, needle.y1, needle.x2, needle.y2), 135, 1.5);
        EXPECT_EQ(needle.pen_color, clRed);
        // Not set by the needle: kept from the last tick, the long one at the maximum.
        EXPECT_EQ(needle.pen_width, 3);
    }
}

TEST(RoundGauge, ReadoutShowsTheValueTruncated) {
    struct Row {
        const char* legend;
        double value;
        const char* text;
    } rows[] = {
        {"before any sample", 0, "0"},
        {"a fraction is cut off, not rounded", 2999.9, "2999"},
        {"just below a whole number", 89.99, "89"},
        {"above the scale: not limited", 200, "200"},
        {"a fraction below zero reads 0, not -0", -0.5, "0"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.legend);
        RecordingCanvas canvas;
        auto g = SpeedGauge(canvas);
        g->value = row.value;
        // The dial is drawn first, as in real use, so the font size, colour and clear brush
        // checked below hold after the dial's own settings.
        g->DrawDial();
        canvas.shapes.clear();
        g->DrawNeedle();

        const std::vector<DrawnShape> texts = canvas.Of(DrawnShape::kText);
        ASSERT_EQ(texts.size(), 1u);
        const DrawnShape& readout = texts.front();
        EXPECT_EQ(readout.text, row.text);
        EXPECT_EQ(readout.font_points, 18);
        EXPECT_EQ(readout.font_color, clWhite);
        EXPECT_EQ(readout.brush_style, TBrushStyle::bsClear);
        // Centred two thirds of the radius (96 pixels) below the centre, in the gap.
        EXPECT_NEAR(CentreX(readout), 196, 1.0);
        // 150 + 2 * 145 / 3 = 246, with the two thirds cut to 96.
        EXPECT_NEAR(CentreY(readout), 246, 1.0);
    }
}
