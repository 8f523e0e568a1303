#pragma once
// Two pictures pixel for pixel: a test failure names the first few pixels that
// differ, and the count of all of them.

#include <QImage>

#include <gtest/gtest.h>

inline void ExpectSamePixels(const QImage& got, const QImage& expected) {
    ASSERT_EQ(got.size(), expected.size());
    int differing = 0;
    for (int y = 0; y < got.height(); ++y)
        for (int x = 0; x < got.width(); ++x)
            if (got.pixel(x, y) != expected.pixel(x, y) && ++differing <= 5)
                ADD_FAILURE() << "pixel " << x << "," << y << " differs";
    EXPECT_EQ(differing, 0) << "pixels that differ";
}
