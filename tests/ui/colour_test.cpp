// The colour layout both windows convert from (a Windows COLORREF's): red in the
// lowest byte, then green, then blue; and the named colours are what their names say.

#include "ui/colour.h"

#include <gtest/gtest.h>

TEST(Colour, RedInTheLowestByte) {
    struct Row {
        TColor colour;
        int red, green, blue;
        const char* legend;
    } rows[] = {
        {clRed, 0xFF, 0x00, 0x00, "the gauges' red"},
        {clYellow, 0xFF, 0xFF, 0x00, "the readouts' yellow"},
        {clLime, 0x00, 0xFF, 0x00, "the readouts' lime"},
        {cl3DDkShadow, 0x40, 0x40, 0x40, "the dark shadow behind the readouts"},
        {clBtnShadow, 0x80, 0x80, 0x80, "the bevels' shadow"},
        {clBlack, 0x00, 0x00, 0x00, "black"},
        {RgbColour(0x12, 0x34, 0x56), 0x12, 0x34, 0x56, "three different bytes keep their places"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.legend);
        EXPECT_EQ(RedOf(row.colour), row.red);
        EXPECT_EQ(GreenOf(row.colour), row.green);
        EXPECT_EQ(BlueOf(row.colour), row.blue);
        EXPECT_EQ(RgbColour(RedOf(row.colour), GreenOf(row.colour), BlueOf(row.colour)), row.colour);
    }
    EXPECT_EQ(RgbColour(0x12, 0x34, 0x56), 0x563412u) << "the Windows layout, 0x00BBGGRR";
}
