/*
 * Checks the arithmetic that places and sizes windows, on plain rectangles in points, so no window
 * is ever created. Most areas imitate a screen with a bar at its top, which makes an offset that
 * is forgotten on one axis visible in the result. The functions are tried one by one, except that
 * the client area and the fills-the-area rule are also checked together, since one has to undo
 * what the other would reject.
 */
#include "platform/windows/WindowGeometry.h"

#include <gtest/gtest.h>

#include "support/QtPrinters.h"

namespace {

TEST(WindowGeometry, AFrameFillsAnAreaWhenEveryEdgeIsWithinThreePoints)
{
    const QRect area(0, 25, 1920, 1055);
    struct Case {
        const char *name;
        QRect frame;
        bool fills;
    };
    // The limit is strict: 2 points off still fills, 3 points off does not. Each of the four edge
    // cases moves a single edge; a frame from x = 3 with width 1917 still ends at 1920.
    const Case cases[] = {
        {"exactly", area, true},
        {"2 points in on every edge", QRect(2, 27, 1916, 1051), true},
        {"2 points out on every edge", QRect(-2, 23, 1924, 1059), true},
        {"left edge 3 points in", QRect(3, 25, 1917, 1055), false},
        {"right edge 3 points in", QRect(0, 25, 1917, 1055), false},
        {"top edge 3 points down", QRect(0, 28, 1920, 1052), false},
        {"bottom edge 3 points up", QRect(0, 25, 1920, 1052), false},
        {"the middle 80 %", WindowGeometry::middleOfArea(area), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(WindowGeometry::fillsArea(c.frame, area), c.fills);
    }
}

TEST(WindowGeometry, TheMiddleOfAnAreaLeavesTenPercentOnEachSide)
{
    EXPECT_EQ(WindowGeometry::middleOfArea(QRect(0, 0, 1920, 1080)), QRect(192, 108, 1536, 864));
    // A tenth of 1055 is 105.5, so the top would be at 25 + 105.5 = 130.5 and is rounded to 131;
    // the height is 80 % of 1055, which is 844.
    EXPECT_EQ(WindowGeometry::middleOfArea(QRect(100, 25, 1000, 1055)), QRect(200, 131, 800, 844));
}

// Under a window manager setGeometry places the client area: a frame filling the area needs
// the decorations taken off, or it overshoots and no longer counts as filling it.
TEST(WindowGeometry, TheClientAreaOfAFrameIsTheFrameWithoutItsDecorations)
{
    const QRect area(0, 25, 1920, 1055);
    const QMargins margins(1, 30, 1, 1);
    const QRect client = WindowGeometry::clientGeometry(area, margins);
    // The left edge moves in by 1 and the top by 30, to 55; the width loses 1 + 1 and the height
    // 30 + 1, leaving 1918 × 1024.
    EXPECT_EQ(client, QRect(1, 55, 1918, 1024));
    EXPECT_EQ(client.marginsAdded(margins), area);
    EXPECT_TRUE(WindowGeometry::fillsArea(client.marginsAdded(margins), area));
    EXPECT_FALSE(WindowGeometry::fillsArea(area.marginsAdded(margins), area)) << "the frame taken for the client";
}

TEST(WindowGeometry, WindowsStandCentredThenCascade)
{
    const QRect area(0, 0, 1920, 1080);
    EXPECT_EQ(WindowGeometry::centredOrigin(QSize(1080, 720), area), QPoint(420, 180));
    // The step is 24 points on both axes, counted from the front window's origin.
    EXPECT_EQ(WindowGeometry::cascadedOrigin(QRect(420, 180, 1080, 720), QSize(1080, 720), area), QPoint(444, 204));
    // A window that would leave the area starts again at its top left, on that axis.
    EXPECT_EQ(WindowGeometry::cascadedOrigin(QRect(830, 300, 1080, 720), QSize(1080, 720), area), QPoint(0, 324));
    // The bottom would be at 350 + 24 + 720 = 1094, below 1080, so only y starts again.
    EXPECT_EQ(WindowGeometry::cascadedOrigin(QRect(100, 350, 1080, 720), QSize(1080, 720), area), QPoint(124, 0));
}

TEST(WindowGeometry, AFrameIsFittedInsideAnArea)
{
    const QRect area(0, 25, 960, 515);
    struct Case {
        const char *name;
        QRect frame;
        QRect fitted;
    };
    // A frame is moved before it is shrunk: one from x = 700 with width 400 would end at 1100, so
    // it moves left to 960 − 400 = 560 and keeps its size. Only a side longer than the area is cut
    // to it.
    const Case cases[] = {
        {"inside already", QRect(100, 100, 400, 300), QRect(100, 100, 400, 300)},
        {"starting left of and above the area", QRect(-30, -19, 400, 300), QRect(0, 25, 400, 300)},
        {"ending right of and below the area", QRect(700, 400, 400, 300), QRect(560, 240, 400, 300)},
        {"touching the right and bottom edges", QRect(560, 240, 400, 300), QRect(560, 240, 400, 300)},
        {"larger than the area", QRect(-30, -19, 1020, 600), area},
        {"wider only", QRect(200, 100, 1000, 300), QRect(0, 100, 960, 300)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(WindowGeometry::fittedInside(c.frame, area), c.fitted);
    }
}

TEST(WindowGeometry, AMinimumLeavesRoomForTheFramesBarsAndDecorations)
{
    const QSize wanted(1020, 560);
    // Full HD at scale 2: 960 × 540 points, a 25-point menu bar.
    EXPECT_EQ(WindowGeometry::boundedMinimum(wanted, QRect(0, 0, 960, 540), {}, QSize(0, 25)), QSize(960, 515));
    // The decorations take 2 points of width and 31 of height, and the bar another 25: 960 − 2 =
    // 958 and 540 − 31 − 25 = 484.
    EXPECT_EQ(WindowGeometry::boundedMinimum(wanted, QRect(0, 0, 960, 540), QMargins(1, 30, 1, 1), QSize(0, 25)),
              QSize(958, 484));
    EXPECT_EQ(WindowGeometry::boundedMinimum(wanted, QRect(0, 0, 1920, 1080), QMargins(1, 30, 1, 1), QSize(0, 25)),
              wanted) << "room enough";
    // 20 − 25 would be negative, so the height stops at 0.
    EXPECT_EQ(WindowGeometry::boundedMinimum(wanted, QRect(0, 0, 20, 20), {}, QSize(0, 25)), QSize(20, 0));
}

TEST(WindowGeometry, WithoutAScreenTheVisibleFrameIs1440By900)
{
    EXPECT_EQ(WindowGeometry::visibleFrame(nullptr), QRect(0, 0, 1440, 900));
}

} // namespace
