/*
 * Checks how a layer's objects are baked into its pixels, hit-tested, faded, selected and
 * numbered. Tests on a bare layer fill its object list directly, then bake or probe it; the fading
 * tests draw a frame into an image and read single pixels. The model tests place or select objects
 * and look at the resulting layers, selection and undo state. Canvas y runs upwards while image
 * rows run downwards, so a pixel at canvas height y is read at height − y.
 */
#include "ModelFixtures.h"

#include "objects/ColorString.h"
#include "platform/CanvasPainter.h"
#include "support/TestImages.h"

#include <gtest/gtest.h>

TEST(ModelObjects, BakingFollowsTheOverlapChainDownwards)
{
    auto layer = Layer::blank(QStringLiteral("L"), 40, 40);
    // The boxes span 2–12, 8–18 and 14–24, so red meets green and green meets blue, but red and
    // blue never touch. Baking blue must therefore reach red through green.
    layer->objects = {filledBox({2, 2, 10, 10}, Qt::red), filledBox({8, 8, 10, 10}, Qt::green),
                      filledBox({14, 14, 10, 10}, Qt::blue)};
    layer->objectsDidChange();
    auto bottomOnly = Layer::blank(QStringLiteral("M"), 40, 40);
    // The list is copied before the first bake, because that bake empties the original.
    bottomOnly->objects = layer->objects;

    layer->bakeObjects({2});
    EXPECT_TRUE(layer->objects.isEmpty());
    EXPECT_EQ(TestImages::pixel(layer->pixelImage(), 20, 40 - 20), QColor(Qt::blue));

    // Nothing lies below the bottom box, so it bakes alone. Green overlaps it from above and stays
    // an object, moving to index 0.
    bottomOnly->bakeObjects({0});
    ASSERT_EQ(bottomOnly->objects.size(), 2);
    EXPECT_EQ(bottomOnly->objects[0].left, hexString(Qt::green));
}

TEST(ModelObjects, BakingTouchingAPath)
{
    auto layer = Layer::blank(QStringLiteral("L"), 60, 60);
    layer->objects = {filledBox({2, 2, 6, 6}, Qt::red), filledBox({40, 40, 6, 6}, Qt::green)};
    QPainterPath probe;
    probe.addRect(0, 0, 5, 5);
    // The probe covers 0–5 and meets red at 2–8 but not green at 40–46. Passing no path, as
    // further down, bakes whatever is left.
    layer->bakeObjectsTouching(probe);
    ASSERT_EQ(layer->objects.size(), 1);
    EXPECT_EQ(layer->objects[0].left, hexString(Qt::green));
    layer->bakeObjectsTouching(std::nullopt);
    EXPECT_TRUE(layer->objects.isEmpty());
}

TEST(ModelObjects, TouchingFollowsTheExactRegionWithItsBackingNotItsBounds)
{
    // An outlined ellipse with a shadow, and a box with a back fill.
    const MarkObject ring{.tool = Tool::ellipse, .a = QPointF(20, 20), .b = QPointF(60, 60),
                          .left = QStringLiteral("#000000"), .size = 4, .shadow = ObjectShadow{2, 12, 0.5}};
    MarkObject backed = filledBox({100, 20, 20, 20}, Qt::red);
    backed.back = BackFill{BackStyle::box, QStringLiteral("#FFFF00")};
    auto layer = Layer::blank(QStringLiteral("L"), 200, 100);
    layer->objects = {ring, backed};
    struct Case {
        const char *name;
        QRectF probe;
        QSet<int> touched;
    };
    // The ring's centre is (40, 40) and its 4-wide line covers distances 18 to 22 from it. The
    // hole probe reaches only about 7 from the centre, and the corner probe's nearest point, (23,
    // 23), is about 24 away, so both miss. A shadow does not count as touching, but a back fill
    // does, even at x 96–98 where the box itself starts at 100.
    const Case cases[] = {
        {"around everything", QRectF(0, 0, 200, 100), {0, 1}},
        {"inside the ring's hole", QRectF(35, 35, 10, 10), {}},
        {"over the ring's line", QRectF(18, 38, 4, 4), {0}},
        {"in the ellipse's box corner only", QRectF(20, 20, 3, 3), {}},
        {"on the shadow alone", QRectF(62, 6, 6, 6), {}},
        {"on the backing alone", QRectF(96, 28, 2, 2), {1}},
        {"nowhere near", QRectF(150, 70, 10, 10), {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(layer->indicesTouching(rectPath(c.probe)), c.touched) << c.name;
}

TEST(ModelObjects, FadedLayerComposesItsObjectsBeforeFading)
{
    Frame frame;
    frame.id = QUuid::createUuid();
    // The boxes overlap at 6–12. Fading each one separately would let red through and give an
    // alpha near 192 (128 + 64); composing them first and then fading at 0.5 gives 128 with no
    // red.
    LayerSnapshot layer{QUuid::createUuid(), QStringLiteral("L"), true, 0.5, TestImages::filled(20, 20, Qt::transparent),
                        {filledBox({0, 0, 12, 12}, Qt::red), filledBox({6, 6, 12, 12}, Qt::blue)}};
    frame.layers = {layer};
    QImage out = TestImages::filled(20, 20, Qt::transparent);
    {
        CanvasPainter cp(&out);
        frame.draw(cp.painter(), 20, 20);
    }
    // In the overlap the upper blue hides the red: half-transparent pure blue.
    const QColor overlap = TestImages::pixel(out, 9, 20 - 9);
    EXPECT_NEAR(overlap.alpha(), 128, 2);
    EXPECT_LE(overlap.red(), 3);
    EXPECT_GE(overlap.blue(), 250);
}

TEST(ModelObjects, FadedLayerUnderAStrongMagnificationComposesOnlyWhatIsDrawn)
{
    // A loupe draws the frame magnified into a small picture. The faded layer's group must
    // cover the target, not the whole magnified layer (here 10^7 pixels a side).
    Frame frame;
    frame.id = QUuid::createUuid();
    // The blue box lies far outside the drawn part. It gives the layer an object to compose with
    // its pixels, while the visible spot stays plain red.
    frame.layers = {LayerSnapshot{QUuid::createUuid(), QStringLiteral("L"), true, 0.5,
                                  TestImages::filled(100, 100, Qt::red),
                                  {filledBox({80, 80, 10, 10}, Qt::blue)}}};
    QImage out = TestImages::filled(10, 10, Qt::transparent);
    {
        CanvasPainter cp(&out);
        // The later translation acts on a point first: x = 50 goes to 0 and x = 50.0001 to 10. The
        // 10-pixel picture thus shows only a 0.0001-wide spot of the layer.
        cp.painter().scale(1e5, 1e5);
        cp.painter().translate(-50, -50);
        frame.draw(cp.painter(), 100, 100);
    }
    const QColor c = TestImages::pixel(out, 5, 5);
    EXPECT_NEAR(c.alpha(), 128, 2);
    EXPECT_GE(c.red(), 250);
}

TEST(ModelObjects, SelectionOfObjects)
{
    ModelHarness h(CanvasModel::blank(50, 50));
    const MarkObject a = filledBox({1, 1, 4, 4}, Qt::red), b = filledBox({10, 10, 4, 4}, Qt::green);
    h.model->activeLayer().objects = {a, b};

    h.model->setSelectedObjectID(a.id);
    // Toggling an object in makes it the primary and moves the former primary to the others;
    // toggling it out again hands the primary role back.
    h.model->toggleObjectSelection(b.id);
    EXPECT_EQ(h.model->selectedObjectID(), b.id);
    EXPECT_EQ(h.model->alsoSelected(), QSet<QUuid>{a.id});
    h.model->toggleObjectSelection(b.id);
    EXPECT_EQ(h.model->selectedObjectID(), a.id);
    EXPECT_TRUE(h.model->alsoSelected().isEmpty());

    h.model->selectObjects({a.id, b.id});
    EXPECT_EQ(h.model->selectedObjects().size(), 2);
    // Reassigning the primary drops the others.
    h.model->setSelectedObjectID(b.id);
    EXPECT_TRUE(h.model->alsoSelected().isEmpty());
    h.model->selectObjects({});
    EXPECT_FALSE(h.model->selectedObjectID());

    // Deleting with nothing selected must not register a step. The empty undo stack also shows
    // that the selection changes above left none.
    h.model->deleteSelectedObjects(QStringLiteral("Delete"));
    EXPECT_FALSE(h.undo.canUndo());
    h.model->selectObjects({a.id});
    h.model->deleteSelectedObjects(QStringLiteral("Delete"));
    ASSERT_EQ(h.model->activeLayer().objects.size(), 1);
    EXPECT_EQ(h.undo.undoActionName(), QStringLiteral("Delete"));
    EXPECT_FALSE(h.model->selectedObjectID());
    h.undo.undo();
    EXPECT_EQ(h.model->activeLayer().objects.size(), 2);
}

TEST(ModelObjects, LayersForToolsTakeTheSmallestFreeNumber)
{
    auto model = CanvasModel::blank(20, 20);
    CanvasModel::PlacementSettings settings{true, 1};
    // The lambda reads the local settings by reference, so raising toolSerial below acts as a new
    // use of the tool without setting the callback again.
    model->placementSettings = [&] { return settings; };
    model->addLayerForTool(QStringLiteral("Arrow"));
    EXPECT_EQ(model->activeLayer().name, QStringLiteral("Arrow 1"));
    model->addLayerForTool(QStringLiteral("Arrow"));
    EXPECT_EQ(model->layers.size(), 2u);  // same tool use: same layer
    settings.toolSerial = 2;
    model->addLayerForTool(QStringLiteral("Arrow"));
    EXPECT_EQ(model->activeLayer().name, QStringLiteral("Arrow 2"));
    // Renaming "Arrow 1" leaves 2 and 3 taken, so the next layer gets 1 and not 4: the names
    // present now decide, not a running counter.
    model->layers[1]->name = QStringLiteral("Arrow 3");
    settings.toolSerial = 3;
    model->addLayerForTool(QStringLiteral("Arrow"));
    EXPECT_EQ(model->activeLayer().name, QStringLiteral("Arrow 1"));
    model->activeLayer().name = QStringLiteral("Other");
    settings.toolSerial = 4;
    model->addLayerForTool(QStringLiteral("Arrow"));
    EXPECT_EQ(model->activeLayer().name, QStringLiteral("Arrow 1"));

    settings.toolSerial = 9;
    // Serial 9 is new and would normally bring a new layer. After renewAddsLayer the next object
    // stays on the current one.
    model->renewAddsLayer();
    const auto count = model->layers.size();
    model->addLayerForTool(QStringLiteral("Arrow"));
    EXPECT_EQ(model->layers.size(), count);
    // With the setting off, even a new serial adds no layer.
    settings.addsOnNewLayer = false;
    settings.toolSerial = 10;
    model->addLayerForTool(QStringLiteral("Arrow"));
    EXPECT_EQ(model->layers.size(), count);
}

TEST(ModelObjects, LayerForToolFillsTheFirstGapInTheNumbers)
{
    struct Case { QStringList present; QString made; };
    // A bare "Arrow" takes up no number, so the last case still yields 3. Here the layer is made
    // through addObject, which must also put the arrow on it.
    const Case cases[] = {
        {{}, "Arrow 1"},
        {{"Arrow 1", "Arrow 3"}, "Arrow 2"},
        {{"Arrow 2"}, "Arrow 1"},
        {{"Arrow 1", "Arrow 2", "Arrow"}, "Arrow 3"},
    };
    for (const Case &c : cases) {
        auto model = CanvasModel::blank(10, 10);
        for (const QString &name : c.present)
            model->insertLayerAboveActive(Layer::blank(name, 10, 10));
        model->placementSettings = [] { return CanvasModel::PlacementSettings{true, 1}; };
        MarkObject arrow;
        arrow.tool = Tool::arrow;
        model->addObject(arrow);
        EXPECT_EQ(model->activeLayer().name, c.made) << c.present.join(u',').toStdString();
        EXPECT_EQ(model->activeLayer().objects.size(), 1);
    }
}

TEST(ModelObjects, NextMarkerNumberCountsHiddenLayers)
{
    auto model = CanvasModel::blank(20, 20);
    EXPECT_EQ(model->nextMarkerNumber(), 1);
    MarkObject m;
    m.tool = Tool::marker;
    for (int n : {1, 2, 5}) {
        // The same local object is appended three times, so each copy needs its own id.
        m.id = QUuid::createUuid();
        m.number = n;
        model->activeLayer().objects.append(m);
    }
    model->activeLayer().visible = false;
    // The result is the highest number plus one, 5 + 1 = 6; neither the gap at 3 nor the count of
    // three markers matters.
    EXPECT_EQ(model->nextMarkerNumber(), 6);
    EXPECT_TRUE(model->hasObjects());
}
