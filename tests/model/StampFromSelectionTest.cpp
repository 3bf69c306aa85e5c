/*
 * Checks how a model turns its selection into a stamp: nothing selected gives none, an area gives
 * its outline, and selected objects give one merged outline.
 */
#include "model/CanvasModel.h"
#include "objects/ColorString.h"

#include <gtest/gtest.h>

#include <QPainterPath>

TEST(StampFromSelection, RectangleSelectionGivesAUnitSquareOfAspectTwo)
{
    auto model = CanvasModel::blank(100, 100);
    EXPECT_FALSE(model->stampFromSelection());
    QPainterPath r;
    r.addRect(10, 10, 40, 20);
    model->selection = Selection::fromPath(r, false, 100, 100);
    const auto art = model->stampFromSelection();
    ASSERT_TRUE(art);
    EXPECT_DOUBLE_EQ(art->aspect, 2);
    // The outline is stretched to the rectangle asked for, so the 40 × 20 area fills a square,
    // while `aspect` keeps its proportions (40 / 20).
    EXPECT_EQ(art->fittedPath(QRectF(0, 0, 1, 1)).boundingRect(), QRectF(0, 0, 1, 1));
}

TEST(StampFromSelection, OverlappingObjectsGiveTheirUnion)
{
    auto model = CanvasModel::blank(100, 100);
    auto box = [](QRectF rect) {
        MarkObject o;
        o.tool = Tool::rectangle;
        o.style = ShapeStyle::fill;
        o.a = rect.topLeft();
        o.b = rect.bottomRight();
        o.left = hexString(Qt::red);
        return o;
    };
    const MarkObject a = box({0, 0, 20, 20}), b = box({10, 10, 20, 20});
    model->activeLayer().objects = {a, b};
    model->selectObjects({a.id, b.id});
    const auto art = model->stampFromSelection();
    ASSERT_TRUE(art);
    EXPECT_DOUBLE_EQ(art->aspect, 1);
    const QPainterPath unit = art->fittedPath(QRectF(0, 0, 30, 30));
    // This point is in both boxes; an even-odd fill of two separate outlines would leave a hole
    // here.
    EXPECT_TRUE(unit.contains(QPointF(15, 15)));
    EXPECT_TRUE(unit.contains(QPointF(5, 5)));
    EXPECT_TRUE(unit.contains(QPointF(25, 25)));
    // Inside the 30 × 30 bounding rectangle but in neither box.
    EXPECT_FALSE(unit.contains(QPointF(25, 5)));
}
