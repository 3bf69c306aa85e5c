/*
 * Checks moving, spacing, restacking and restyling of selected objects, and the guide and resize
 * geometry behind dragging. The arrangement tests put objects straight into the active layer,
 * select them by id, run one command, then look the boxes up again by id, since a restack changes
 * list positions. The undo stack serves as a second witness: a command that changes nothing must
 * leave it empty. Y grows upwards here, so aligning to the top means the largest y.
 */
#include "ModelFixtures.h"

#include <gtest/gtest.h>

namespace {

MarkObject box(double x, double y, double w, double h)
{
    MarkObject o;
    o.tool = Tool::rectangle;
    o.a = QPointF(x, y);
    o.b = QPointF(x + w, y + h);
    o.left = QStringLiteral("#FF0000");
    return o;
}

QRectF boxOf(const CanvasModel &m, const QUuid &id)
{
    for (const MarkObject &o : m.activeLayer().objects)
        if (o.id == id)
            return o.rect().normalized();
    return {};
}

// Spells the layer's current list order in letters, A being the first entry of `named`, so a
// restack can be compared as a short string.
QString orderOf(const CanvasModel &m, const QList<MarkObject> &named)
{
    QString out;
    for (const MarkObject &o : m.activeLayer().objects)
        for (int i = 0; i < named.size(); ++i)
            if (named[i].id == o.id)
                out += QChar(u'A' + i);
    return out;
}

} // namespace

TEST(Arrangement, AlignWithCanvasOrGroup)
{
    ModelHarness h(CanvasModel::blank(200, 100));
    const MarkObject a = box(37.6, 10, 20, 10), b = box(30.4, 50, 20, 10), c = box(10, 70, 5, 5);
    h.model->activeLayer().objects = {a, b, c};
    h.model->selectObjects({a.id});
    h.model->alignObjects(ObjectAlignment::left);
    // A lone object aligns to the canvas, and by a whole number of units: −37.6 is rounded to −38,
    // which leaves the box at −0.4 instead of 0.
    EXPECT_NEAR(boxOf(*h.model, a.id).left(), -0.4, 1e-9);
    h.model->alignObjects(ObjectAlignment::top);
    EXPECT_DOUBLE_EQ(boxOf(*h.model, a.id).bottom(), 100);
    EXPECT_EQ(h.undo.undoActionName(), QStringLiteral("Align"));

    h.model->selectObjects({c.id, b.id});
    // With two selected, the group's own left edge is the target: c at 10 stays, and b needs
    // −20.4, rounded to −20.
    h.model->alignObjects(ObjectAlignment::left);
    EXPECT_NEAR(boxOf(*h.model, b.id).left(), 10.4, 1e-9);  // moved by −20
    EXPECT_DOUBLE_EQ(boxOf(*h.model, c.id).left(), 10);
}

TEST(Arrangement, SpaceEvenly)
{
    ModelHarness h(CanvasModel::blank(200, 100));
    const MarkObject a = box(0, 0, 10, 10), b = box(12, 20, 10, 10), c = box(50, 40, 10, 10);
    // The list order differs from the order along x, so spacing has to go by position.
    h.model->activeLayer().objects = {c, a, b};
    h.model->selectObjects({a.id, b.id});
    h.model->spaceObjects(true);
    // Two objects have no inner one to move, so no step is registered.
    EXPECT_FALSE(h.undo.canUndo());
    h.model->selectObjects({a.id, b.id, c.id});
    h.model->spaceObjects(true);
    // Span 60 less total width 30 leaves 30 for two gaps of 15, so b starts at 0 + 10 + 15 = 25
    // while the outer boxes stay put.
    EXPECT_EQ(boxOf(*h.model, b.id), QRectF(25, 20, 10, 10));
    EXPECT_EQ(boxOf(*h.model, a.id), QRectF(0, 0, 10, 10));
    EXPECT_EQ(boxOf(*h.model, c.id), QRectF(50, 40, 10, 10));
    EXPECT_EQ(h.undo.undoActionName(), QStringLiteral("Space Evenly"));

    // Down with boxes longer than the span: a negative gap, equal overlaps.
    ModelHarness d(CanvasModel::blank(200, 200));
    const MarkObject p = box(0, 0, 10, 40), q = box(0, 10, 10, 40), r = box(0, 30, 10, 40);
    d.model->activeLayer().objects = {p, q, r};
    d.model->selectObjects({p.id, q.id, r.id});
    d.model->spaceObjects(false);
    // span 70, total 120, gap −25: q starts at 0 + 40 − 25 = 15.
    EXPECT_EQ(boxOf(*d.model, q.id).top(), 15);
}

TEST(Arrangement, StackingOrder)
{
    struct Case { const char *selected; CanvasModel::Order order; const char *result; };
    // The list runs from back to front, starting in alphabetical order with as many objects as the
    // result has letters. In the second case ABCD becomes BADC: A passes B and C passes D, each
    // selected object moving one step on its own.
    const Case cases[] = {
        {"AB", CanvasModel::Order::forward, "CAB"},
        {"AC", CanvasModel::Order::forward, "BADC"},
        {"B", CanvasModel::Order::back, "BAC"},
        {"B", CanvasModel::Order::front, "ACB"},
        {"C", CanvasModel::Order::backward, "ACB"},
    };
    for (const Case &c : cases) {
        ModelHarness h(CanvasModel::blank(50, 50));
        const int count = std::strlen(c.result);
        QList<MarkObject> objects;
        for (int i = 0; i < count; ++i)
            objects.append(box(i, i, 5, 5));
        h.model->activeLayer().objects = objects;
        QList<QUuid> ids;
        for (const char *s = c.selected; *s; ++s)
            ids.append(objects[*s - 'A'].id);
        h.model->selectObjects(ids);
        EXPECT_TRUE(h.model->canOrder(c.order));
        h.model->order(c.order);
        EXPECT_EQ(orderOf(*h.model, objects), QString::fromLatin1(c.result)) << c.selected;
        EXPECT_EQ(h.undo.undoActionName(), CanvasModel::actionName(c.order));
    }
    ModelHarness top(CanvasModel::blank(50, 50));
    const MarkObject a = box(0, 0, 5, 5), b = box(1, 1, 5, 5);
    top.model->activeLayer().objects = {a, b};
    top.model->selectObjects({b.id});
    // b is already frontmost, so the command is refused, and calling it anyway registers nothing.
    EXPECT_FALSE(top.model->canOrder(CanvasModel::Order::front));
    top.model->order(CanvasModel::Order::front);
    EXPECT_FALSE(top.undo.canUndo());
    top.model->selectObjects({});
    for (auto o : {CanvasModel::Order::front, CanvasModel::Order::forward, CanvasModel::Order::backward,
                   CanvasModel::Order::back})
        EXPECT_FALSE(top.model->canOrder(o));
}

TEST(Arrangement, PasteStyleThatChangesNothingRegistersNothing)
{
    ModelHarness h(CanvasModel::blank(50, 50));
    const MarkObject a = box(0, 0, 5, 5);
    h.model->activeLayer().objects = {a};
    h.model->selectObjects({a.id});
    // Pasting an object's own style is the no-change case; only the differing colour below makes
    // an undo step.
    h.model->pasteStyle(a);
    EXPECT_FALSE(h.undo.canUndo());
    MarkObject blue = a;
    blue.left = QStringLiteral("#0000FF");
    h.model->pasteStyle(blue);
    EXPECT_EQ(h.undo.undoActionName(), QStringLiteral("Paste Style"));
    EXPECT_EQ(h.model->activeLayer().objects[0].left, QStringLiteral("#0000FF"));
}

TEST(SnapGuides, NearestGuideRules)
{
    const SnapGuides canvas = SnapGuides::fromRects({}, 800, 600);
    // Guides at x 0, 400 and 800 meet the box's min 397, middle 402 and max 407. The middle is
    // nearest, so dx is −2, not the +3 of the min edge. No y guide lies within 6.
    const auto s = canvas.snap(QRectF(397, 100, 10, 10), 6);
    EXPECT_EQ(s.dx, -2);
    EXPECT_EQ(s.xGuide, 400);
    EXPECT_EQ(s.dy, 0);
    EXPECT_FALSE(s.yGuide);

    // Min x 3 below one guide, max x 3 above another: min found first wins.
    const auto both = SnapGuides::nearestGuide(97, 120, 143, {100, 140}, 6);
    ASSERT_TRUE(both);
    EXPECT_EQ(both->offset, 3);
    EXPECT_EQ(both->guide, 100);
    // The tolerance is inclusive: a distance of 6 snaps, 6.1 does not.
    EXPECT_TRUE(SnapGuides::nearestGuide(94, 200, 300, {100}, 6));
    EXPECT_FALSE(SnapGuides::nearestGuide(93.9, 200, 300, {100}, 6));
}

TEST(SnapGuides, DraggedAndHiddenObjectsAreNoGuides)
{
    auto model = CanvasModel::blank(100, 100);
    const MarkObject a = box(10, 10, 10, 10), b = box(40, 40, 10, 10);
    model->activeLayer().objects = {a, b};
    auto hidden = Layer::blank(QStringLiteral("H"), 100, 100);
    hidden->visible = false;
    hidden->objects = {box(70, 70, 10, 10)};
    model->insertLayerAboveActive(hidden);
    const SnapGuides g = model->snapGuides({a.id});
    // Canvas edges and middle come first, then b's min, middle and max. The second 50 shows
    // duplicates are kept; a's 10, 15, 20 and the hidden layer's 70, 75, 80 are absent.
    EXPECT_EQ(g.xs, (QList<double>{0, 50, 100, 40, 45, 50}));
}

TEST(SnapGuides, ResizedRect)
{
    struct Case { int handle; bool keep; double dx, dy; QRectF expected; };
    // Handle 0 drags the min corner and stops at a width of 1, hence x 99. With proportions kept,
    // the larger scale wins: 150/100 beats 55/50, giving height 75, and 90/100 beats 40/50, giving
    // 90 by 45 anchored at the far corner. The last case leaves the height alone even with `keep`
    // set.
    const Case cases[] = {
        {4, false, 10, 5, {0, 0, 110, 55}},
        {0, false, 150, 0, {99, 0, 1, 50}},
        {4, true, 50, 5, {0, 0, 150, 75}},
        {0, true, 10, 10, {10, 5, 90, 45}},
        {3, true, 10, 0, {0, 0, 110, 50}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(resizedRect(c.handle, c.keep, QRectF(0, 0, 100, 50), c.dx, c.dy), c.expected) << c.handle;
}
