/*
 * Pins the edge cases of turning doubles into integers and integer rectangles: which way halves
 * go, which inputs give no value, and how rectangles are widened or clipped.
 */
#include "platform/Rounding.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

TEST(Rounding, HalvesGoAwayFromZero)
{
    struct Case { double in; std::int64_t out; };
    // 0.49999999999999994 is the largest double below 0.5; adding 0.5 and flooring would give 1,
    // because that sum itself rounds to 1.0.
    const Case cases[] = {{-2.5, -3}, {2.5, 3}, {0.49999999999999994, 0}, {-0.5, -1},
                          {0.5, 1}, {1.4999, 1}, {-1.5, -2}, {127.5, 128}};
    for (const auto &c : cases)
        EXPECT_EQ(Rounding::roundAway(c.in), c.out) << c.in;
}

TEST(Rounding, RefusesNonFiniteAndOutOfRange)
{
    EXPECT_FALSE(Rounding::roundAway(std::nan("")));
    EXPECT_FALSE(Rounding::roundAway(std::numeric_limits<double>::infinity()));
    EXPECT_FALSE(Rounding::roundAway(-std::numeric_limits<double>::infinity()));
    EXPECT_FALSE(Rounding::roundAway(3e9));
    EXPECT_FALSE(Rounding::roundAway(300.0, 0, 255));
    EXPECT_EQ(Rounding::roundToInt(std::nan(""), 7), 7);
}

TEST(Rounding, IntegralRectGrowsOutwards)
{
    // The right edge 30.6 goes up to 31 and the left edge 10.4 down to 10, so the width is 21;
    // likewise 16 - 10 = 6.
    EXPECT_EQ(Rounding::integralRect(QRectF(10.4, 10.6, 20.2, 5.1)), QRect(10, 10, 21, 6));
    EXPECT_EQ(Rounding::integralRect(QRectF(-0.5, -0.5, 1, 1)), QRect(-1, -1, 2, 2));
    EXPECT_EQ(Rounding::integralRect(QRectF(2, 3, 4, 5)), QRect(2, 3, 4, 5));
    EXPECT_FALSE(Rounding::integralRect(QRectF(0, 0, std::nan(""), 1)));
    EXPECT_EQ(Rounding::integralRectInside(QRectF(-5, -5, 10, 10), 100, 100), QRect(0, 0, 5, 5));
    EXPECT_FALSE(Rounding::integralRectInside(QRectF(200, 0, 10, 10), 100, 100));
}
