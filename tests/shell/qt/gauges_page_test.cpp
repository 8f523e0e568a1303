// The gauges page: the two dials CreateGauges makes from the paint box's size,
// the values copied into them, and what a paint of pbGauges puts on the screen.

#include "shell/qt/gauges_page.h"

#include "tests/shell/qt/qt_app.h"
#include "tests/shell/qt/same_pixels.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPalette>
#include <QWidget>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace {

// The box is a child of page_, which deletes it. The gauges are not owned that way and refer to
// the box's canvas, so TearDown destroys them while the page and box still exist. A test that
// keeps its gauges in locals leaves these two members null.
class GaugesPage : public ::testing::Test {
protected:
    // Qt needs a QApplication before any QWidget, and page_ is one, so it is made before the first
    // fixture object is constructed.
    static void SetUpTestSuite() { TestApplication(); }

    // A black page like the window's, with pbGauges covering it.
    void MakePage(int width, int height) {
        page_.setFont(WindowFont());
        QPalette palette = page_.palette();
        palette.setColor(QPalette::Window, Qt::black);
        page_.setPalette(palette);
        page_.setAutoFillBackground(true);
        page_.resize(width, height);
        pbGauges_ = new TPaintBox(&page_);
        // The box shares the page's origin and size, so a pixel in a grab of the page has the same
        // coordinates on the box.
        pbGauges_->setGeometry(0, 0, width, height);
    }

    void TearDown() override { DestroyGauges(rpmGauge_, speedGauge_); }

    QWidget page_;
    TPaintBox* pbGauges_ = nullptr;
    TRoundGauge* rpmGauge_ = nullptr;
    TRoundGauge* speedGauge_ = nullptr;
};

// The figures that vary from dial to dial or size to size; ExpectGauge itself holds those common
// to both. Rows fill the fields by position.
struct Expected {
    int cx, cy, radius, maxValue, majorStep, minorStep, redLine, tickStep, labelDivisor,
        labelFontSize;
    const char* caption;
};

void ExpectGauge(const TRoundGauge& g, const Expected& e) {
    EXPECT_EQ(g.cx, e.cx);
    EXPECT_EQ(g.cy, e.cy);
    EXPECT_EQ(g.radius, e.radius);
    EXPECT_EQ(g.startAngle, 45);
    EXPECT_EQ(g.maxValue, e.maxValue);
    EXPECT_EQ(g.majorStep, e.majorStep);
    EXPECT_EQ(g.minorStep, e.minorStep);
    EXPECT_EQ(g.scaleColor, clWhite);
    EXPECT_EQ(g.needleColor, clRed);
    EXPECT_EQ(g.bezelColor, clGray);
    EXPECT_EQ(g.redLine, e.redLine);
    EXPECT_EQ(g.tickStep, e.tickStep);
    EXPECT_EQ(g.labelDivisor, e.labelDivisor);
    EXPECT_EQ(g.labelFontSize, e.labelFontSize);
    EXPECT_EQ(g.caption, e.caption);
    EXPECT_EQ(g.value, 0);
}

bool IsRed(QRgb c) { return qRed(c) > 180 && qGreen(c) < 90 && qBlue(c) < 90; }
bool IsWhite(QRgb c) { return qRed(c) > 200 && qGreen(c) > 200 && qBlue(c) > 200; }
bool IsGrey(QRgb c) {
    return qRed(c) > 90 && qRed(c) < 170 && std::abs(qRed(c) - qGreen(c)) < 16 &&
           std::abs(qRed(c) - qBlue(c)) < 16;
}
bool IsBlack(QRgb c) { return qRed(c) < 30 && qGreen(c) < 30 && qBlue(c) < 30; }

// Any pixel within `reach` of (x, y) that passes the test.
bool Near(const QImage& image, int x, int y, int reach, bool (*test)(QRgb)) {
    // Searches a square of side 2 * reach + 1: reach 0 tests one pixel, reach 8 tests 17 x 17.
    // Bounds are not checked, so the whole square must lie inside the image.
    for (int dy = -reach; dy <= reach; ++dy) {
        for (int dx = -reach; dx <= reach; ++dx) {
            if (test(image.pixel(x + dx, y + dy))) return true;
        }
    }
    return false;
}

// The pixel at distance rho from a dial's centre, `degrees` clockwise from straight down.
QPoint OnDial(int cx, int cy, double rho, double degrees) {
    // Screen y grows downwards, so 0 degrees gives (cx, cy + rho) and 90 degrees gives (cx - rho,
    // cy), to the left. The casts cut off the fraction: centre (588, 150), rho 80 and 292.5
    // degrees give (661, 180).
    const double a = degrees * std::numbers::pi / 180;
    return QPoint(static_cast<int>(cx - rho * std::sin(a)), static_cast<int>(cy + rho * std::cos(a)));
}

}  // namespace

TEST_F(GaugesPage, CreatesBothDialsFromThePaintBoxSize) {
    // The centres stand at one and three times the whole quarter of the width: 786 / 4 is 196, and
    // 3 * 196 is 588, where 786 * 3 / 4 would give 589. The height is halved the same way, 201 / 2
    // being 100, and the radius is 5 less than that half.
    struct Row {
        const char* legend;
        int width, height;
        Expected speed, rpm;
    } rows[] = {
        {"design size 786 x 300", 786, 300,
         {196, 150, 145, 180, 20, 10, 0, 5, 1, 17, "км/ч"},
         {588, 150, 145, 6000, 1000, 500, 5500, 100, 1000, 22, "x1000об/мин"}},
        {"odd size 401 x 201: integer halves and quarters", 401, 201,
         {100, 100, 95, 180, 20, 10, 0, 5, 1, 17, "км/ч"},
         {300, 100, 95, 6000, 1000, 500, 5500, 100, 1000, 22, "x1000об/мин"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.legend);
        TPaintBox pbGauges;
        pbGauges.resize(row.width, row.height);
        TRoundGauge* rpm = nullptr;
        TRoundGauge* speed = nullptr;
        // The rpm gauge comes first. Both arguments have the same type, so a swap would still
        // compile; the differing figures of the two dials reveal it.
        CreateGauges(pbGauges, rpm, speed);
        ASSERT_NE(rpm, nullptr);
        ASSERT_NE(speed, nullptr);
        ExpectGauge(*speed, row.speed);
        ExpectGauge(*rpm, row.rpm);
        // Addresses are compared: each gauge refers to the box's own canvas, so the box must
        // outlive both gauges.
        EXPECT_EQ(&speed->canvas, &pbGauges.Canvas());
        EXPECT_EQ(&rpm->canvas, &pbGauges.Canvas());

        // Resizing later moves nothing: the geometry is the one of creation.
        pbGauges.resize(row.width * 2, row.height * 2);
        EXPECT_EQ(speed->cx, row.speed.cx);
        EXPECT_EQ(rpm->radius, row.rpm.radius);

        DestroyGauges(rpm, speed);
        EXPECT_EQ(rpm, nullptr);
        EXPECT_EQ(speed, nullptr);
    }
}

TEST_F(GaugesPage, RenderedDialsAtTheDesignSize) {
    MakePage(786, 300);
    CreateGauges(*pbGauges_, rpmGauge_, speedGauge_);
    // The gauges are looked up when the paint runs, so the values set below reach the picture, and
    // both must exist by then.
    pbGauges_->OnPaint = [this] { pbGaugesPaint(*rpmGauge_, *speedGauge_); };
    rpmGauge_->value = 5500;
    speedGauge_->value = 90;
    page_.show();
    const QImage image = page_.grab().toImage();
    // The probes count in image pixels, so a scaled or smaller grab has to stop the test here.
    ASSERT_EQ(image.size(), QSize(786, 300));

    // A value stands at 45 + 270 * value / maxValue degrees: 5500 of 6000 gives 292.5, 5000 gives
    // 270, and 90 of 180 gives 180, straight up. Numbers get a reach of 8 because a glyph's
    // strokes need not cross its centre. The bezel is met at 196 - 145 = 51.
    struct Probe {
        const char* legend;
        QPoint at;
        int reach;  // pixels around `at` searched
        bool (*test)(QRgb);
    } probes[] = {
        {"the 6000 rpm tick, middle of its length, is red", OnDial(588, 150, 130, 315), 1, IsRed},
        {"the 5500 rpm tick is red", OnDial(588, 150, 135, 292.5), 1, IsRed},
        {"the 5000 rpm tick is white", OnDial(588, 150, 130, 270), 1, IsWhite},
        {"the number 0 of the speed dial is white", OnDial(196, 150, 98, 45), 8, IsWhite},
        {"the number 6 of the engine-speed dial is red", OnDial(588, 150, 93, 315), 8, IsRed},
        {"the 90 km/h needle points straight up", QPoint(196, 40), 1, IsRed},
        {"the 5500 rpm needle crosses the dial", OnDial(588, 150, 80, 292.5), 1, IsRed},
        {"the speed readout is white, below the centre", QPoint(196, 246), 8, IsWhite},
        {"the bezel's outline is grey", QPoint(51, 150), 1, IsGrey},
        {"the hub's outline is grey", QPoint(196 - 20, 150), 1, IsGrey},
        {"the dial is black between hub and numbers", QPoint(250, 170), 0, IsBlack},
        {"the page shows black between the dials", QPoint(393, 150), 0, IsBlack},
    };
    for (const Probe& p : probes) {
        EXPECT_TRUE(Near(image, p.at.x(), p.at.y(), p.reach, p.test))
            << p.legend << " at " << p.at.x() << "," << p.at.y() << ": "
            << QColor(image.pixel(p.at)).name().toStdString();
    }
}

// A page of its own, painted whole on every paint in the dial-needle-dial-needle order.
QImage WholePaint(int width, int height, double rpm, double speed) {
    QWidget page;
    page.setFont(WindowFont());
    QPalette palette = page.palette();
    palette.setColor(QPalette::Window, Qt::black);
    page.setPalette(palette);
    page.setAutoFillBackground(true);
    page.resize(width, height);
    auto* box = new TPaintBox(&page);
    box->setGeometry(0, 0, width, height);
    TRoundGauge* rpmGauge = nullptr;
    TRoundGauge* speedGauge = nullptr;
    // The gauges take the design size even when the box is wider, because those of the page keep
    // the geometry they were created with. Taking the box's width here would move the dials in the
    // resized rows and break the comparison.
    MakeGauges(kDesignGaugesWidth, kDesignGaugesHeight, box->Canvas(), rpmGauge, speedGauge);
    rpmGauge->value = rpm;
    speedGauge->value = speed;
    box->OnPaint = [&] { DrawGauges(*rpmGauge, *speedGauge); };
    page.show();
    QImage image = page.grab().toImage();
    DestroyGauges(rpmGauge, speedGauge);
    return image;
}

// The page's paints over the kept dials give, pixel for pixel, the picture of a
// whole paint, for needles anywhere on their scales and beyond; only the first
// paint draws the dials, and a resized box draws them anew at its new size.
TEST_F(GaugesPage, EveryPaintOverTheKeptDialsIsTheWholePaintsPicture) {
    MakePage(kDesignGaugesWidth, kDesignGaugesHeight);
    CreateGauges(*pbGauges_, rpmGauge_, speedGauge_);
    // Gets one entry per paint, telling whether that paint started from the kept dials.
    std::vector<bool> from_dials;
    pbGauges_->OnPaint = [this, &from_dials] {
        pbGaugesPaint(*rpmGauge_, *speedGauge_);
        from_dials.push_back(pbGauges_->Canvas().FromBackdrop());
    };
    page_.show();
    // The rows run in order on one page, and each flag depends on the row before: the kept dials
    // serve until the width changes, and the last row reuses those drawn by the resized one.
    const struct {
        const char* legend;
        int width;
        double rpm, speed;
        bool from_dials;
    } paints[] = {
        {"first paint: the dials drawn", kDesignGaugesWidth, 850, 0, false},
        {"at rest", kDesignGaugesWidth, 0, 0, true},
        {"mid-scale, fractions", kDesignGaugesWidth, 2950.7, 87.5, true},
        {"in the red zone", kDesignGaugesWidth, 5600, 12, true},
        {"full scale", kDesignGaugesWidth, 6000, 180, true},
        {"beyond the scales", kDesignGaugesWidth, 7200, 250, true},
        {"resized: the dials drawn again", kDesignGaugesWidth + 40, 3000, 60, false},
        {"then kept at that size", kDesignGaugesWidth + 40, 850, 0, true},
    };
    for (const auto& p : paints) {
        SCOPED_TRACE(p.legend);
        page_.resize(p.width, kDesignGaugesHeight);
        // No layout ties the box to the page, so it is resized by hand.
        pbGauges_->setGeometry(0, 0, p.width, kDesignGaugesHeight);
        rpmGauge_->value = p.rpm;
        speedGauge_->value = p.speed;
        // Emptied just before the grab, so the size check below proves that the grab painted the
        // box exactly once.
        from_dials.clear();
        const QImage image = page_.grab().toImage();
        ASSERT_EQ(from_dials.size(), 1u);
        EXPECT_EQ(from_dials[0], p.from_dials);
        ExpectSamePixels(image, WholePaint(p.width, kDesignGaugesHeight, p.rpm, p.speed));
    }
}
