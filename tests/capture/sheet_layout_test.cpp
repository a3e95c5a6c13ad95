// The contact sheet's geometry: cells and labels tile it without overlapping.
#include "capture/image_ops.h"
#include "capture/sheet_layout.h"

#include <gtest/gtest.h>

using namespace capture;

TEST(SheetLayout, CellsAndLabelsTileTheSheetWithoutOverlapping)
{
    const SheetLayout s = layoutSheet(47, 1280, 720, 320, 8);
    EXPECT_EQ(s.columns, 8);
    EXPECT_EQ(s.rows, 6);
    EXPECT_EQ(s.cellWidth, 320);
    EXPECT_EQ(s.cellHeight, 180);
    for (int i = 0; i < s.count; ++i) {
        const Rect c = s.cell(i);
        const Rect l = s.label(i, 1);
        EXPECT_GE(c.x, 0);
        EXPECT_LE(c.x + c.width, s.width);
        EXPECT_LE(l.y + l.height, s.height);
        EXPECT_GE(c.y, s.title().y + s.title().height);
        if (i + 1 < s.count && (i + 1) % s.columns != 0) {
            EXPECT_LT(c.x + c.width, s.cell(i + 1).x);
            EXPECT_LT(l.x + l.width, s.label(i + 1, 1).x);
        }
        if (i + s.columns < s.count) {
            EXPECT_LT(l.y + l.height, s.cell(i + s.columns).y);
        }
    }
    // A small frame is not blown up; few states make a short row.
    const SheetLayout small = layoutSheet(3, 200, 100, 320, 8);
    EXPECT_EQ(small.columns, 3);
    EXPECT_EQ(small.cellWidth, 200);
    EXPECT_EQ(small.cellHeight, 100);
    // Tiny frames still leave room for a label under each.
    const SheetLayout tiny = layoutSheet(10, 64, 36, 320, 8);
    EXPECT_EQ(tiny.cellWidth, 64);
    EXPECT_GE(tiny.label(0, 0).width, textWidth("state 46  raymarch8", tiny.textScale));
    EXPECT_LT(tiny.label(0, 0).x + tiny.label(0, 0).width, tiny.cell(1).x);
}
