// The bevel of filled strips against Qt's own shade panel, pixel for pixel.

#include "shell/qt/shade_bevel.h"

#include "tests/shell/qt/qt_app.h"
#include "tests/shell/qt/same_pixels.h"

#include <QImage>
#include <QPainter>
#include <QPalette>
#include <qdrawutil.h>

#include <gtest/gtest.h>

namespace {

QImage Canvas() {
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(QColor(0x40, 0x40, 0x40));
    return image;
}

// Rectangles at least twice the bevel's width each way: in smaller ones Qt's lines
// run backwards and out of the rectangle, which no readout comes near.
TEST(ShadeBevel, SamePixelsAsQtsShadePanel) {
    TestApplication();
    QPalette palette;
    palette.setColor(QPalette::Light, QColor(0xFF, 0xFF, 0xFF));
    palette.setColor(QPalette::Dark, QColor(0x80, 0x80, 0x80));
    const QColor light = palette.color(QPalette::Light), dark = palette.color(QPalette::Dark);
    struct Row {
        QRect r;
        int width;
    } rows[] = {
        {{0, 0, 40, 30}, 2}, {{3, 4, 20, 10}, 1}, {{2, 2, 36, 26}, 3},
        {{5, 5, 4, 4}, 2},   {{0, 0, 2, 2}, 1},
    };
    for (const Row& row : rows) {
        for (const bool sunken : {false, true}) {
            SCOPED_TRACE(testing::Message() << row.r.x() << "," << row.r.y() << " " << row.r.width() << "x"
                                            << row.r.height() << " width " << row.width << (sunken ? " sunken" : " raised"));
            QImage expected = Canvas(), got = Canvas();
            {
                QPainter p(&expected);
                qDrawShadePanel(&p, row.r, palette, sunken, row.width);
            }
            {
                QPainter p(&got);
                DrawShadeBevel(p, row.r, sunken ? dark : light, sunken ? light : dark, row.width);
            }
            ExpectSamePixels(got, expected);
        }
    }
}

}  // namespace
