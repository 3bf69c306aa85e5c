/*
 * Checks the crop shapes and the geometry built on them: the table of names and ratios, the
 * rectangle first fitted into a canvas, and the one that results from dragging a handle. The
 * expected rectangles have whole-number coordinates, keep the ratio as far as that allows, and
 * stay inside the canvas.
 */
#include "objects/CropShape.h"

#include <gtest/gtest.h>

TEST(CropShape, TableAndRawValues)
{
    // A ratio of 0 marks a shape without a fixed one; those two are checked after the loop.
    struct Row { CropShape shape; const char *raw; const char *title; double ratio; };
    const Row rows[] = {
        {CropShape::free, "free", "Any Shape", 0},
        {CropShape::picture, "picture", "Same as Picture", 0},
        {CropShape::square, "square", "Square", 1},
        {CropShape::wide4x3, "wide4x3", "4 : 3", 4.0 / 3.0},
        {CropShape::wide3x2, "wide3x2", "3 : 2", 1.5},
        {CropShape::wide16x9, "wide16x9", "16 : 9", 16.0 / 9.0},
        {CropShape::tall3x4, "tall3x4", "3 : 4", 0.75},
        {CropShape::tall2x3, "tall2x3", "2 : 3", 2.0 / 3.0},
        {CropShape::tall9x16, "tall9x16", "9 : 16", 0.5625},
    };
    ASSERT_EQ(allCases<CropShape>().size(), 9);
    for (int i = 0; i < 9; ++i) {
        const Row &r = rows[i];
        EXPECT_EQ(allCases<CropShape>()[i], r.shape);
        EXPECT_EQ(rawValue(r.shape), QLatin1String(r.raw));
        EXPECT_EQ(fromRawValue<CropShape>(QString::fromLatin1(r.raw)), r.shape);
        EXPECT_EQ(title(r.shape), QString::fromUtf8(r.title));
        if (r.ratio > 0) {
            // A 10 × 20 picture would give 0.5, which no row has, so a fixed shape must ignore the
            // picture's size.
            EXPECT_EQ(ratio(r.shape, 10, 20), r.ratio);
        }
    }
    EXPECT_FALSE(ratio(CropShape::free, 640, 480));
    EXPECT_EQ(ratio(CropShape::picture, 640, 480), 640.0 / 480.0);
    EXPECT_EQ(ratio(CropShape::picture, 480, 480), 1.0);
    // Raw values are case-sensitive: this is the title, not the raw value "square".
    EXPECT_FALSE(fromRawValue<CropShape>(u"Square"));
}

TEST(CropShape, FittedRect)
{
    const QRectF canvas(0, 0, 400, 300);
    EXPECT_EQ(fittedRect(std::nullopt, 1, canvas), QRectF(50, 0, 300, 300));
    // The full width gives a height of 400 × 9 / 16 = 225; the top margin of 37.5 becomes 38.
    EXPECT_EQ(fittedRect(std::nullopt, 16.0 / 9.0, canvas), QRectF(0, 38, 400, 225));
    // Centred on the point, the square would span x 240 to 540 and start above the canvas, so it
    // is pushed back inside.
    EXPECT_EQ(fittedRect(QPointF(390, 10), 1, canvas), QRectF(100, 0, 300, 300));
}

TEST(CropShape, DraggedHandles)
{
    const QRectF canvas(0, 0, 400, 300);
    struct Case { int handle; QRectF rect; QPointF point; double ratio; QRectF expected; };
    // Even handles are corners, with the opposite corner fixed, and the larger pull decides the
    // size: handle 2 at (260, 20) is 160 across and 130 up from (100, 150), so the height wins and
    // the width is 130 × 2 = 260. Odd handles are edges, with the opposite edge fixed and the
    // other direction growing about its centre: handle 1 at y 80 is 70 above the bottom at 150,
    // giving 140 × 70 centred on x 150. The canvas caps the size, as in the last row, where 300
    // shrinks to 200.
    const Case cases[] = {
        {4, {0, 0, 100, 100}, {150, 120}, 1, {0, 0, 150, 150}},
        {4, {0, 0, 100, 100}, {500, 500}, 1, {0, 0, 300, 300}},
        // Dragged past the fixed corner (100, 100): no flip, 1 × 1 at that corner.
        {0, {0, 0, 100, 100}, {180, 190}, 1, {99, 99, 1, 1}},
        {3, {100, 100, 100, 50}, {300, 0}, 2, {100, 75, 200, 100}},
        // A handle above 7 acts as the bottom edge (1).
        {9, {100, 100, 100, 50}, {0, 80}, 2, {80, 80, 140, 70}},
        {1, {100, 100, 100, 50}, {0, 80}, 2, {80, 80, 140, 70}},
        {5, {100, 100, 100, 50}, {0, 160}, 2, {90, 100, 120, 60}},
        {7, {100, 100, 100, 50}, {150, 0}, 2, {150, 112, 50, 25}},
        {2, {100, 100, 100, 50}, {260, 20}, 2, {100, 20, 260, 130}},
        {6, {100, 100, 100, 50}, {0, 400}, 1, {0, 100, 200, 200}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(draggedCropRect(c.handle, c.rect, c.point, c.ratio, canvas), c.expected)
            << "handle " << c.handle;
}
