// The painting operations through real gestures: stroke points, previews and commits, objects
// turned into pixels, writes through an antialiased selection, the eraser, the airbrush, the
// blur brush, the eyedropper, and the two operations the object and text tools build on.
#include "CanvasFixture.h"
#include "CanvasViewProbe.h"

#include "objects/ColorString.h"
#include "support/QtPrinters.h"
#include "support/TestImages.h"

#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>

#include <cmath>

#include <gtest/gtest.h>

namespace {

// Adds nothing to the shared tool fixture; it only gives these tests their own suite name.
class CanvasPainting : public CanvasToolFixture {};

// Counts the rectangles a painter fills.
class CountingEngine : public QPaintEngine {
public:
    // Claiming every feature keeps QPainter from emulating operations itself, so fills arrive at
    // drawRects as they were asked for.
    CountingEngine() : QPaintEngine(AllFeatures) {}
    // A painter becomes active only if begin answers true; with false nothing would be recorded
    // and the dot counts would stay at zero.
    bool begin(QPaintDevice *) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState &) override {}
    void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override {}
    // One call can carry many rectangles, so each is recorded by itself. Integer rectangles get
    // here too, since the base class converts them to QRectF and passes them on.
    void drawRects(const QRectF *rects, int count) override
    {
        for (int i = 0; i < count; ++i)
            drawn.append(rects[i]);
    }
    Type type() const override { return User; }
    // Grows over painters and is not emptied by begin, so a test that uses the device again must
    // clear it first.
    QList<QRectF> drawn;
};

class CountingDevice : public QPaintDevice {
public:
    QPaintEngine *paintEngine() const override { return &engine; }
    // paintEngine() is const but has to hand out a pointer the painter can change, hence mutable.
    mutable CountingEngine engine;

protected:
    // The device claims to be 100000 pixels square, so dots around (500, 500) with a radius of 200
    // lie well inside it. The pixel ratio of 1 keeps logical and recorded coordinates the same,
    // and the remaining queries, such as the dots per inch, get 96.
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth:
        case PdmHeight: return 100000;
        case PdmDepth: return 32;
        case PdmDevicePixelRatio: return 1;
        // Qt expects this metric to be the ratio multiplied by its fixed scale, so a ratio of 1 is
        // the scale itself.
        case PdmDevicePixelRatioScaled: return int(devicePixelRatioFScale());
        default: return 96;
        }
    }
};

TEST_F(CanvasPainting, PencilPointsGoToPixelCentresAtOddSizesAndToCornersAtEvenOnes)
{
    settings.setTool(Tool::pencil);
    auto window = plain(20, 20);
    struct Case {
        double size;
        QPointF point;
        QPointF aligned;
    };
    // Odd sizes take the floor and add a half: 10.2 becomes 10.5, and -0.2 becomes -0.5, where
    // cutting off towards zero would give 0.5. Even sizes round to the nearest whole number with
    // halves going away from zero: 2.5 becomes 3 and -2.5 becomes -3, while 7.49 goes down to 7.
    const Case cases[] = {
        {3, {10.2, 7.9}, {10.5, 7.5}},  {4, {10.2, 7.9}, {10, 8}}, {4, {2.5, -2.5}, {3, -3}},
        {1, {-0.2, 0.99}, {-0.5, 0.5}}, {400, {7.5, 7.49}, {8, 7}}, {25, {3.3, 3.7}, {3.5, 3.5}},
    };
    for (const Case &c : cases) {
        settings.setSize(c.size);
        EXPECT_EQ(window->canvas().alignStrokePoint(c.point.x(), c.point.y()), c.aligned) << c.size;
    }
}

TEST_F(CanvasPainting, ABrushClickIsARoundDotAndAPencilClickASquareOneWithoutAntialiasing)
{
    {
        SCOPED_TRACE("brush");
        settings.setTool(Tool::brush);
        // Eleven pixels around (50.5, 50.5) give a radius of 5.5. The centre of pixel (54, 50) is
        // 4 away and so fully covered; that of (55, 55) is about 7.07 away, outside the round
        // although inside its bounding square.
        settings.setSize(11);
        auto window = CanvasTestWindow::blank(100, 100);
        settle(*window, 1);
        window->press({50.5, 50.5});
        // Without a hover point the brush outline is not drawn, so the grab shows the paint alone.
        CanvasViewProbe::hoverView(window->canvas()).reset();
        const QImage preview = window->grabCanvas();
        EXPECT_TRUE(near(window->canvasPixel(preview, {50.5, 50.5}), Qt::black, 0));
        EXPECT_TRUE(near(window->canvasPixel(preview, {54.5, 50.5}), Qt::black, 0));
        EXPECT_FALSE(near(window->canvasPixel(preview, {55.5, 55.5}), Qt::black, 60));  // outside the round
        window->release({50.5, 50.5});
        Layer &layer = window->model().activeLayer();
        EXPECT_EQ(layerPixel(layer, 50, 50).alpha(), 255);
        EXPECT_EQ(layerPixel(layer, 54, 50).alpha(), 255);
        EXPECT_EQ(layerPixel(layer, 50, 46).alpha(), 255);
        EXPECT_EQ(layerPixel(layer, 55, 55).alpha(), 0);
        EXPECT_EQ(layerPixel(layer, 45, 45).alpha(), 0);
        EXPECT_EQ(layerPixel(layer, 57, 50).alpha(), 0);
    }
    {
        SCOPED_TRACE("pencil");
        settings.setTool(Tool::pencil);
        // Size 5 around the aligned point (50.5, 50.5) runs from 48 to 53, which is exactly the
        // pixels 48 to 52 each way.
        settings.setSize(5);
        auto window = CanvasTestWindow::blank(100, 100);
        settle(*window, 1);
        window->press({50.3, 50.7});  // aligned to the centre of pixel (50, 50)
        CanvasViewProbe::hoverView(window->canvas()).reset();
        const QImage preview = window->grabCanvas();
        EXPECT_TRUE(near(window->canvasPixel(preview, {48.5, 52.5}), Qt::black, 0));  // the square's corner
        window->release({50.3, 50.7});
        Layer &layer = window->model().activeLayer();
        // Looks at each pixel in a block wider than the dot. Only 0 and 255 are accepted, so a
        // single softened edge pixel would fail the test.
        for (int y = 40; y < 60; ++y)
            for (int x = 40; x < 60; ++x) {
                const bool inside = x >= 48 && x <= 52 && y >= 48 && y <= 52;
                ASSERT_EQ(layerPixel(layer, x, y).alpha(), inside ? 255 : 0) << x << ", " << y;
            }
    }
}

TEST_F(CanvasPainting, TheHighlighterMultipliesAtAlpha045WithSquareCapsAndRoundJoins)
{
    settings.setTool(Tool::highlighter);
    auto window = plain(100, 100);
    window->press({20.5, 20.5});
    // The pending stroke exists while the button is held, so it is examined before the release.
    // The assert stops the test before an empty optional is read.
    const std::optional<DrawSpec> &spec = CanvasViewProbe::pending(window->canvas());
    ASSERT_TRUE(spec);
    EXPECT_EQ(spec->blend, QPainter::CompositionMode_Multiply);
    EXPECT_DOUBLE_EQ(spec->alpha, 0.45);
    EXPECT_EQ(spec->lineCap, Qt::SquareCap);
    EXPECT_EQ(spec->lineJoin, Qt::RoundJoin);
    EXPECT_TRUE(spec->antialias);
    window->release({20.5, 20.5});
}

TEST_F(CanvasPainting, ASelfCrossingHighlighterStrokeIsNotDarkerWhereItCrosses)
{
    settings.setTool(Tool::highlighter);
    settings.setSize(8);
    settings.setPrimary(QColor(40, 120, 230));
    auto window = plain(100, 100);
    // The first and last legs are the two diagonals, which cross at (50.5, 50.5). The point (35.5,
    // 35.5) lies on the first diagonal only, so it shows the colour of a single pass.
    const QList<QPointF> cross = {{20.5, 20.5}, {80.5, 80.5}, {80.5, 20.5}, {20.5, 80.5}};
    // The false leaves the button down, so the stroke is still a preview when the grab is made.
    window->drawThrough(cross, false);
    CanvasViewProbe::hoverView(window->canvas()).reset();
    const QImage preview = window->grabCanvas();
    const QColor once = window->canvasPixel(preview, {35.5, 35.5});
    // Makes sure there is paint at all; on an untouched white layer the comparison with the
    // crossing would hold too.
    EXPECT_FALSE(near(once, Qt::white, 20));
    EXPECT_TRUE(near(window->canvasPixel(preview, {50.5, 50.5}), once, 2));
    window->release(cross.last());
    Layer &layer = window->model().activeLayer();
    const QColor committed = layerPixel(layer, 35, 35);
    EXPECT_FALSE(near(committed, Qt::white, 20));
    // The commit is a separate drawing from the preview, so the crossing is checked again in the
    // layer's own pixels. Multiplying one leg over the other would make it darker here.
    EXPECT_TRUE(near(layerPixel(layer, 50, 50), committed, 2));
}

TEST_F(CanvasPainting, AtZoomOneOnAnOpaqueLayerTheCommitShowsWhatThePreviewShowed)
{
    for (const Tool tool : {Tool::brush, Tool::pencil, Tool::highlighter}) {
        SCOPED_TRACE(rawValue(tool).toStdString());
        settings.setTool(tool);
        settings.setSize(7);
        settings.setPrimary(QColor(200, 60, 30));
        auto window = plain(120, 80);
        window->drawThrough({{10.3, 10.7}, {60.2, 70.1}, {110.6, 15.4}}, false);
        CanvasView &canvas = window->canvas();
        CanvasViewProbe::hoverView(canvas).reset();
        // The picture's rect is in the canvas's own orientation and is turned into widget
        // coordinates before it cuts the grab. Cropping keeps anything drawn around the picture
        // out of the comparison.
        const QRect picture = canvas.viewFlip().toWidget(canvas.pictureRect()).toAlignedRect();
        const QImage preview = window->grabCanvas().copy(picture);
        window->release({110.6, 15.4});
        // The release is a pointer event as well and may set the hover again, so it is cleared a
        // second time before the grab.
        CanvasViewProbe::hoverView(canvas).reset();
        const QImage committed = window->grabCanvas().copy(picture);
        EXPECT_TRUE(TestImages::imagesNear(committed, preview, 2));
    }
}

TEST_F(CanvasPainting, AStrokeTurnsTheObjectsItTouchesIntoPixelsAndLeavesTheOthersEditable)
{
    settings.setTool(Tool::brush);
    settings.setSize(4);
    settings.setPrimary(Qt::blue);
    struct Case {
        double y;
        bool touches;
    };
    // The rectangle spans 20 to 60. A stroke 4 wide at y = 40.5 crosses both its upright sides,
    // while one at 90.5 passes some 30 pixels clear of it.
    for (const Case c : {Case{40.5, true}, Case{90.5, false}}) {
        SCOPED_TRACE(c.y);
        auto window = CanvasTestWindow::blank(100, 100);
        settle(*window, 1);
        Layer &layer = window->model().activeLayer();
        layer.objects.append(MarkObject{.tool = Tool::rectangle, .a = QPointF(20, 20), .b = QPointF(60, 60),
                                        .left = QStringLiteral("#FF0000"), .right = QStringLiteral("#FF0000"),
                                        .size = 3});
        layer.objectsDidChange();
        window->drawThrough({{10.5, c.y}, {90.5, c.y}});
        // A touched object leaves the list because its pixels now belong to the layer. The blank
        // layer is transparent, so alpha alone tells whether that happened.
        EXPECT_EQ(layer.objects.size(), c.touches ? 0 : 1);
        // The rectangle's left side is in the pixels only when it was baked.
        EXPECT_EQ(layerPixel(layer, 20, 25).alpha(), c.touches ? 255 : 0);
        if (c.touches) {
            // Pixel (20, 25) is on the rectangle's left side but below the stroke, so it keeps the
            // object's red. At (20, 40) the stroke lies on top, which shows that the object is
            // baked before the paint goes down.
            EXPECT_TRUE(near(layerPixel(layer, 20, 25), Qt::red, 0));
            EXPECT_TRUE(near(layerPixel(layer, 20, 40), Qt::blue, 0));  // painted over it
        }
    }
}

TEST_F(CanvasPainting, ThroughAnAntialiasedSelectionEveryWriteChangesPixelsByCoverage)
{
    // A brush stroke (one commit) and one eraser segment (a click: each segment of a drag
    // takes its share again).
    struct Case {
        Tool tool;
        QList<QPointF> points;
        // The band selection takes in columns below 30 fully, 30 to 59 by half and from 60 on not
        // at all; one column is sampled from each band.
        int full, half, none;  // columns in each band under the paint
    };
    // The eraser dot of size 60 around x = 45.5 reaches from 15.5 to 75.5, which is why its
    // samples are 20 and 70 and not the brush's 10 and 80. Column 70 is thus under the eraser, and
    // it is the selection that protects it.
    const Case cases[] = {{Tool::brush, {{5.5, 10.5}, {95.5, 10.5}}, 10, 45, 80},
                          {Tool::eraser, {{45.5, 10.5}}, 20, 45, 70}};
    for (const Case &c : cases) {
        SCOPED_TRACE(rawValue(c.tool).toStdString());
        settings.setTool(c.tool);
        settings.setSize(60);
        auto window = plain(100, 20);
        window->model().selection = bandSelection(100, 20);
        window->drawThrough(c.points);
        Layer &layer = window->model().activeLayer();
        for (int y = 0; y < 20; ++y) {
            if (c.tool == Tool::brush) {
                ASSERT_TRUE(near(layerPixel(layer, c.full, y), Qt::black, 0));
                // Black at half coverage over white comes to about 127.5, and the tolerance of 2
                // takes up the rounding.
                ASSERT_TRUE(near(layerPixel(layer, c.half, y), QColor(128, 128, 128), 2));
                ASSERT_TRUE(near(layerPixel(layer, c.none, y), Qt::white, 0));
            } else {
                ASSERT_EQ(layerPixel(layer, c.full, y).alpha(), 0);
                ASSERT_NEAR(layerPixel(layer, c.half, y).alpha(), 127, 2);
                ASSERT_EQ(layerPixel(layer, c.none, y).alpha(), 255);
            }
        }
    }

    SCOPED_TRACE("airbrush");
    settings.setTool(Tool::spray);
    settings.setSize(60);
    auto window = plain(100, 20);
    window->model().selection = bandSelection(100, 20);
    // A fixed seed gives the same dots in each run. It has to be set before the click, because the
    // first dab is made at the press.
    CanvasViewProbe::sprayRandom(window->canvas()).seed(7);
    window->click({45.5, 10.5});  // one dab of 90 dots within 30 pixels
    Layer &layer = window->model().activeLayer();
    int fullHits = 0;
    int halfHits = 0;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 100; ++x) {
            const int v = layerPixel(layer, x, y).red();
            if (x >= 60) {
                ASSERT_EQ(v, 255) << x << ", " << y;
            } else if (x >= 30) {
                // Each dot moves a half-selected pixel half way to black.
                bool halved = v == 255;
                // Repeated hits on a pixel go 255, 127, 63, 31, 15, and each of these is accepted
                // within 2. The loop ends at 7, so a value that only a fifth hit could give would
                // fail.
                for (int level = 127; level > 8 && !halved; level /= 2)
                    halved = std::abs(v - level) <= 2;
                ASSERT_TRUE(halved) << x << ", " << y << ": " << v;
                halfHits += v != 255;
            } else {
                ASSERT_TRUE(v == 0 || v == 255) << x << ", " << y << ": " << v;
                fullHits += v == 0;
            }
        }
    // The checks in the loop also hold when no dot lands, so both bands must have been hit at
    // least once.
    EXPECT_GT(fullHits, 0);
    EXPECT_GT(halfHits, 0);
}

TEST_F(CanvasPainting, PixelsFullyUnderTheEraserLineBecomeTransparent)
{
    settings.setTool(Tool::eraser);
    settings.setSize(8);
    auto window = plain(100, 60);
    // Size 8 around y = 30 covers rows 26 to 33.
    window->drawThrough({{10, 30}, {90, 30}});
    Layer &layer = window->model().activeLayer();
    // The columns leave out the round ends of the line, which reach 4 pixels in from x = 10 and x
    // = 90. Rows 27 to 32 keep one pixel away from the edge, and rows 23 and 36 lie wholly outside
    // it.
    for (int x = 14; x <= 85; ++x) {
        for (int y = 27; y <= 32; ++y)
            ASSERT_EQ(layerPixel(layer, x, y).alpha(), 0) << x << ", " << y;
        ASSERT_EQ(layerPixel(layer, x, 36).alpha(), 255) << x;
        ASSERT_EQ(layerPixel(layer, x, 23).alpha(), 255) << x;
    }
}

TEST_F(CanvasPainting, AnEraserClickClearsOneRoundDotOfTheToolsDiameterAsOneStep)
{
    settings.setTool(Tool::eraser);
    settings.setSize(9);
    auto window = plain(60, 60);
    // The spy is connected before the click, so it counts the steps of this gesture alone.
    QSignalSpy done(&window->undo(), &UndoManager::changeDone);
    window->click({30.5, 30.5});
    runQueuedWork();
    Layer &layer = window->model().activeLayer();
    int across = 0;
    int down = 0;
    for (int i = 0; i < 60; ++i) {
        // A pixel counts as erased when less than half of its alpha is left, which makes softened
        // edge pixels fall to one side or the other. The row and the column through the centre
        // must then both measure the tool's 9 pixels.
        across += layerPixel(layer, i, 30).alpha() < 128;
        down += layerPixel(layer, 30, i).alpha() < 128;
    }
    EXPECT_EQ(across, 9);
    EXPECT_EQ(down, 9);
    EXPECT_EQ(layerPixel(layer, 30, 30).alpha(), 0);
    // The centre of pixel (34, 34) is 4 away each way, about 5.66 in a straight line and so beyond
    // the radius of 4.5.
    EXPECT_GT(layerPixel(layer, 34, 34).alpha(), 128);  // the corner of the box is outside the round
    EXPECT_EQ(done.count(), 1);
    EXPECT_EQ(window->undo().undoActionName(), QStringLiteral("Erase"));
}

TEST_F(CanvasPainting, TheAirbrushDabGrowsWithTheToolSize)
{
    struct Case {
        double size;
        double radius;
        int dots;
    };
    // The radius is half the size but at least 2. The dots follow the square of the radius divided
    // by ten, with at least 3: 12 gives 14.4 and so 14, 200 gives 4000, and 2.5 gives 0.625, which
    // is raised to 3.
    const Case cases[] = {{24, 12, 14}, {1, 2, 3}, {2, 2, 3}, {3, 2, 3}, {4, 2, 3}, {5, 2.5, 3}, {400, 200, 4000}};
    for (const Case &c : cases) {
        const CanvasView::SprayShape shape = CanvasView::sprayShape(c.size);
        EXPECT_DOUBLE_EQ(shape.radius, c.radius) << c.size;
        EXPECT_EQ(shape.dots, c.dots) << c.size;
    }

    // The dots: as many as asked, 1 × 1 on whole pixels, within the disc.
    auto window = plain(10, 10);
    CountingDevice device;
    for (const Case &c : cases) {
        // The engine keeps its list between cases, so it is emptied before the next dab is
        // counted.
        device.engine.drawn.clear();
        {
            // The inner scope ends the painter before the recorded dots are read.
            QPainter painter(&device);
            window->canvas().sprayDots(painter, c.dots, c.radius, {500.25, 500.75});
        }
        ASSERT_EQ(device.engine.drawn.size(), c.dots) << c.size;
        for (const QRectF &dot : device.engine.drawn) {
            ASSERT_EQ(dot.size(), QSizeF(1, 1));
            ASSERT_EQ(dot.x(), std::floor(dot.x()));
            ASSERT_EQ(dot.y(), std::floor(dot.y()));
            // Moving a dot to whole pixels shifts it by less than 1 each way, at most about 1.42
            // in all, so 1.5 beyond the radius is enough slack.
            ASSERT_LE(std::hypot(dot.x() - 500.25, dot.y() - 500.75), c.radius + 1.5);
        }
    }
}

TEST_F(CanvasPainting, AFullyTransparentAirbrushErasesDots)
{
    settings.setTool(Tool::spray);
    settings.setSize(24);
    // A colour with no alpha would leave no mark if it were painted normally; here it makes the
    // dots take pixels away.
    settings.setPrimary(QColor(0, 0, 0, 0));
    auto window = plain(100, 100);
    window->click({50.5, 50.5});
    Layer &layer = window->model().activeLayer();
    int cleared = 0;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x) {
            const int alpha = layerPixel(layer, x, y).alpha();
            // Each dot clears its pixel completely, so partly transparent values must not appear.
            ASSERT_TRUE(alpha == 0 || alpha == 255) << x << ", " << y;
            if (alpha == 0) {
                ++cleared;
                ASSERT_LE(std::hypot(x - 50.5, y - 50.5), 13.5);
            }
        }
    EXPECT_GE(cleared, 1);
    // Size 24 makes 14 dots per dab. Dots may fall on the same pixel, so fewer cleared pixels are
    // fine, but more than 14 would mean a second dab.
    EXPECT_LE(cleared, 14);
}

TEST_F(CanvasPainting, ReleasingTheAirbrushStopsItsTimerAtOnceAndLeavesOneStep)
{
    settings.setTool(Tool::spray);
    settings.setSize(24);
    auto window = plain(100, 100);
    CanvasView &canvas = window->canvas();
    QSignalSpy done(&window->undo(), &UndoManager::changeDone);
    // Painted pixels, all or those within a dab of a point.
    const auto painted = [&](std::optional<QPointF> near = std::nullopt) {
        int n = 0;
        Layer &layer = window->model().activeLayer();
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 100; ++x)
                if (!near || std::hypot(x + 0.5 - near->x(), y + 0.5 - near->y()) <= 13)
                    n += layerPixel(layer, x, y) != QColor(Qt::white);
        return n;
    };
    window->press({50.5, 50.5});
    // Counted before the event loop runs again, so only the dab made by the press itself is in it.
    const int firstDab = painted();
    EXPECT_TRUE(CanvasViewProbe::sprayTimer(canvas).isActive());
    EXPECT_EQ(CanvasViewProbe::sprayTimer(canvas).interval(), 25);
    EXPECT_EQ(CanvasViewProbe::sprayTimer(canvas).timerType(), Qt::PreciseTimer);
    // qWait runs the event loop, so the 25 ms timer gets several turns in this time.
    QTest::qWait(120);
    EXPECT_GT(painted(), firstDab);  // the timer sprays while the button is held
    window->dragTo({20.5, 20.5});
    QTest::qWait(60);
    // The new point is about 42 pixels from the press, further than two dabs can reach, so paint
    // near it must come from spraying after the move.
    EXPECT_GT(painted(QPointF(20.5, 20.5)), 0);  // it sprays where the pointer went
    window->release({20.5, 20.5});
    EXPECT_FALSE(CanvasViewProbe::sprayTimer(canvas).isActive());
    const int atRelease = painted();
    // Long enough for three more timer intervals, so a timer still running would add dots.
    QTest::qWait(80);
    EXPECT_EQ(painted(), atRelease);
    // The press, the timer's dabs and the drag together make a single undo step.
    EXPECT_EQ(done.count(), 1);
    EXPECT_EQ(window->undo().undoActionName(), QStringLiteral("Airbrush"));
}

TEST_F(CanvasPainting, TheBlurBrushPutsTheBlurredPictureInsideItsStrokeOnly)
{
    settings.setTool(Tool::blur);
    settings.setBlurStrength(8);
    settings.setSize(10);
    settings.setPrimary(QColor(0, 0, 0, 0));  // a transparent stroke blurs all the same
    const QImage original = TestImages::stripes(100, 60, 4);
    auto window = CanvasTestWindow::layered({original});
    settle(*window, 1);
    // Taken before the stroke, because the stroke changes the layer this is made from.
    const QImage blurred = window->model().blurredActiveLayer(8);
    window->drawThrough({{10.5, 30.5}, {90.5, 30.5}});
    Layer &layer = window->model().activeLayer();
    for (int x = 20; x < 80; ++x) {
        // The stroke of size 10 covers 25.5 to 35.5, so rows 28 to 32 are well inside it. Layer
        // rows count from the bottom and image rows from the top, hence 59 - y: layer row 28 is
        // image row 31.
        for (int y = 28; y <= 32; ++y)
            ASSERT_TRUE(near(layerPixel(layer, x, y), TestImages::pixel(blurred, x, 59 - y), 1)) << x << ", " << y;
        // Rows 5 and 50 are far from the stroke and must be exactly the original, with no
        // tolerance.
        for (const int y : {5, 50})
            ASSERT_EQ(layerPixel(layer, x, y), TestImages::pixel(original, x, 59 - y)) << x << ", " << y;
    }
    // Image row 29 is layer row 30, in the middle of the stroke. If blurring changed nothing
    // there, the comparisons above would prove nothing.
    EXPECT_NE(TestImages::pixel(blurred, 50, 29), TestImages::pixel(original, 50, 29));
}

// The blur brush makes its blur only where its stroke shows it or paints it: the preview and
// the painted layer are the same as with the whole layer blurred at the press, zoomed out (the
// drawing smooths across neighbours), at 1 and zoomed in, for the tiled and the whole filter.
TEST_F(CanvasPainting, TheBlurBrushMakesItsBlurWhereItsStrokeIsWithTheWholeBlursPixels)
{
    QImage picture(700, 500, QImage::Format_RGBA8888_Premultiplied);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            // Alpha runs from 128 to 255 and the colours are taken modulo it, so no channel
            // exceeds its alpha, as a premultiplied format requires.
            const int a = 128 + (x * 7 + y * 13) % 128;
            picture.setPixel(x, y, qRgba((x * 31 + y) % a, (y * 17) % a, (x ^ y) % a, a));
        }
    struct Case {
        double strength;
        double zoom;
    };
    const Case cases[] = {{8, 0.3}, {8, 1}, {8, 3}, {3, 1}, {30, 0.5}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "strength " << c.strength << ", zoom " << c.zoom);
        settings.setTool(Tool::blur);
        settings.setBlurStrength(c.strength);
        settings.setSize(30);
        QImage grabs[2], layers[2];
        // The first pass leaves the blur to the canvas; the second puts a blur of the whole layer
        // in its place. Everything else is the same, so a difference between the two results can
        // only come from how the blur was made.
        for (int whole = 0; whole < 2; ++whole) {
            auto window = CanvasTestWindow::layered({picture});
            settle(*window, c.zoom);
            window->press(QPointF(300.5, 250.5));
            // This has to come after the press, which starts the stroke, and before the first
            // move, so that the whole drag uses the replaced blur.
            if (whole)
                CanvasViewProbe::pendingBlur(window->canvas()) =
                    window->model().blurredActiveLayer(c.strength);
            for (int i = 1; i <= 12; ++i)
                window->dragTo(QPointF(300.5 + i * 10, 250.5 + i));
            // Grabbed with the button still down, so this is the preview; the layer copied after
            // the release is the painted result.
            grabs[whole] = window->grabCanvas();
            window->release(QPointF(420.5, 262.5));
            layers[whole] = window->model().activeLayer().backing().copy();
        }
        EXPECT_EQ(grabs[0], grabs[1]);
        EXPECT_EQ(layers[0], layers[1]);
        // Two drags that painted nothing would be equal as well, so the layer must also differ
        // from the picture it started from.
        EXPECT_NE(layers[0], picture);
    }
}

TEST_F(CanvasPainting, TheEyedropperStoresTheColourUnderThePointerAndNothingOutside)
{
    settings.setTool(Tool::eyedropper);
    const QImage picture = withRect(QSize(100, 40), QRectF(50, 0, 50, 40), Qt::blue, Qt::red);
    struct Case {
        QPointF point;
        Qt::KeyboardModifiers modifiers;
        QColor primary;
        QColor secondary;
    };
    // The picture is 100 × 40, red on the left and blue from x = 50 on. Without a modifier the
    // primary colour is picked, with Meta the secondary. A y of exactly 40 is already outside, and
    // outside points leave both colours as they were set.
    const Case cases[] = {
        {{10.5, 10.5}, Qt::NoModifier, Qt::red, Qt::white},
        {{80.5, 10.5}, Qt::MetaModifier, Qt::black, Qt::blue},
        {{-5, 10.5}, Qt::NoModifier, Qt::black, Qt::white},
        {{10.5, 40}, Qt::MetaModifier, Qt::black, Qt::white},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.point.x() << ", " << c.point.y());
        settings.setPrimary(Qt::black);
        settings.setSecondary(Qt::white);
        auto window = CanvasTestWindow::layered({picture});
        settle(*window, 1);
        window->click(c.point, c.modifiers);
        // The hex texts are compared because QColor's own equality also looks at how a colour is
        // stored, not just at how it looks.
        EXPECT_EQ(hexString(settings.primary()), hexString(c.primary));
        EXPECT_EQ(hexString(settings.secondary()), hexString(c.secondary));
    }

    // Dragging keeps picking; the operation itself answers nothing outside.
    settings.setPrimary(Qt::black);
    auto window = CanvasTestWindow::layered({picture});
    settle(*window, 1);
    window->press({10.5, 10.5});
    window->dragTo({80.5, 10.5});
    window->release({80.5, 10.5});
    EXPECT_EQ(hexString(settings.primary()), hexString(Qt::blue));
    // Column 100 is the first one past the right edge. The call answers nothing and the colour
    // picked before it stays.
    EXPECT_FALSE(window->canvas().pickColor({100, 10}));
    EXPECT_EQ(hexString(settings.primary()), hexString(Qt::blue));
}

MarkObject shadowedRectangle()
{
    return MarkObject{.tool = Tool::rectangle, .a = QPointF(10, 10), .b = QPointF(40, 40),
                      .left = QStringLiteral("#FF0000"), .right = QStringLiteral("#FF0000"), .size = 4,
                      .style = ShapeStyle::fill, .shadow = ObjectShadow{4, 10, 0.5}};
}

TEST_F(CanvasPainting, AShapePreviewTakesInItsObjectsShadow)
{
    auto window = plain(100, 100);
    CanvasView &canvas = window->canvas();
    const MarkObject object = shadowedRectangle();
    const DrawSpec spec = *object.drawSpec();
    // Measured before an object is pending, so it covers the bare shape. The second call gets the
    // same spec, and the growth comes from the pending object's shadow alone.
    const QRectF plainRect = canvas.shapePreviewRect(spec);
    CanvasViewProbe::pendingObject(canvas) = object;
    const QRectF withShadow = canvas.shapePreviewRect(spec);

    const QRectF extent = object.area(1).boundingRect();
    // The shadow's distance of 10 runs diagonally right and down, 10 / √2 = 7.071 each way, with
    // down being negative y. The box is then grown by 6 on each side for the soft edge.
    const QRectF shadow = extent.translated(7.071, -7.071).adjusted(-6, -6, 6, 6);
    EXPECT_NEAR(withShadow.right(), std::max(plainRect.right(), shadow.right()), 0.01);
    EXPECT_NEAR(withShadow.top(), std::min(plainRect.top(), shadow.top()), 0.01);  // y up: the lowest edge
    EXPECT_TRUE(withShadow.contains(plainRect));
    // The max and min above would also be met if the shadow lay inside the plain rect, so the
    // preview must really have grown to the right and downwards.
    EXPECT_GT(withShadow.right(), plainRect.right());
    EXPECT_LT(withShadow.top(), plainRect.top());
}

TEST_F(CanvasPainting, ErasingByAnObjectsShapeTakesObjectAndShadowOutOfTheSelectionOnly)
{
    auto window = plain(100, 60);
    CanvasModel &model = window->model();
    // Only columns 0 to 29 are selected, so the selection's edge cuts through the object, which
    // spans 10 to 40.
    select(model, QRectF(0, 0, 30, 60));
    MarkObject object = shadowedRectangle();
    object.shadow = ObjectShadow{0, 6, 0.5};  // a sharp shadow, half strong
    window->canvas().eraseObjectShape(model.activeLayer(), object);
    Layer &layer = model.activeLayer();
    EXPECT_EQ(layerPixel(layer, 20, 20).alpha(), 0);    // under the object, selected
    EXPECT_EQ(layerPixel(layer, 35, 20).alpha(), 255);  // under the object, not selected
    // With its outline the object ends at y = 8. The shadow lies 6 / √2, about 4.24, lower and so
    // reaches down to about 3.8, which leaves row 7 to the shadow alone; at half strength it takes
    // about half of the alpha.
    EXPECT_NEAR(layerPixel(layer, 20, 7).alpha(), 128, 8);  // under the shadow only
    EXPECT_EQ(layerPixel(layer, 5, 50).alpha(), 255);
    EXPECT_EQ(layerPixel(layer, 70, 20).alpha(), 255);
}

} // namespace

namespace {

// A picture whose every pixel differs from its neighbours, so a tile put back in the wrong
// place shows.
QImage gradient(int width, int height)
{
    // Red and green hold x and y, so in the 150 × 100 picture used below no two pixels are alike.
    // The colours are opaque, which lets the premultiplied format keep them exactly.
    QImage image(width, height, QImage::Format_RGBA8888_Premultiplied);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixelColor(x, y, QColor(x % 256, y % 256, (x * 7 + y * 3) % 256));
    return image;
}

} // namespace

TEST_F(CanvasPainting, APaintingDragCopiesNoBitmapAtThePressAndUndoesToThePictureAtIt)
{
    // 150 × 100 leaves part tiles at the right and bottom edges; the drag crosses six tiles.
    // With an object in the way the drag bakes it into the pixels first, a write that keeps the
    // whole bitmap.
    const struct {
        Tool tool;
        bool throughSelection;
        bool overAnObject;
    } cases[] = {
        {Tool::eraser, false, false}, {Tool::eraser, true, false}, {Tool::spray, false, false},
        {Tool::spray, true, false},   {Tool::brush, false, false}, {Tool::brush, true, false},
        {Tool::eraser, false, true},  {Tool::brush, false, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(rawValue(c.tool).toStdString() + (c.throughSelection ? " through a selection" : "")
                     + (c.overAnObject ? " over an object" : ""));
        settings.setTool(c.tool);
        settings.setSize(12);
        auto window = CanvasTestWindow::layered({gradient(150, 100)});
        settle(*window, 1);
        if (c.throughSelection) {
            // The selection is applied through the model under its own undo name, and the queued
            // work is finished before the drag starts, so the single undo further down takes back
            // the drag and not the selection.
            window->model().applySelection(bandSelection(150, 100), SelectionMode::replace, QStringLiteral("Select"));
            runQueuedWork();
        }
        Layer &layer = window->model().activeLayer();
        if (c.overAnObject) {
            MarkObject box;
            box.tool = Tool::rectangle;
            box.a = QPointF(60, 30);
            box.b = QPointF(90, 70);
            box.left = box.right = hexString(Qt::blue);
            box.size = 4;
            layer.objects.append(box);
            layer.objectsDidChange();
        }
        // copy() makes a separate bitmap. A plain assignment would share the layer's data, and the
        // next write would then move the layer to new memory and upset the address check.
        const QImage original = layer.backing().copy();
        const QList<MarkObject> objects = layer.objects;
        // constBits() reads the address without detaching; bits() could itself cause a copy.
        const uchar *bitsBefore = layer.backing().constBits();

        window->press({5, 95});
        // The press wrote (or, for the brush, will write at the release) without copying the
        // layer's bitmap: nothing else holds it.
        EXPECT_EQ(layer.backing().constBits(), bitsBefore);
        // The way from (5, 95) over (75, 50) to (145, 5) goes through the middle of the box, while
        // the press is well away from it. The baking therefore happens only after the address
        // check at the press.
        window->dragTo({75, 50});
        window->dragTo({145, 5});
        window->release({145, 5});
        runQueuedWork();
        const QImage painted = layer.backing().copy();
        ASSERT_NE(painted, original) << "the drag changed nothing";
        if (!c.overAnObject) {
            EXPECT_EQ(layer.backing().constBits(), bitsBefore) << "every write of the drag landed in place";
        }

        window->undo().undo();
        runQueuedWork();
        // One undo must bring back the exact pixels, and with an object in the way also the object
        // that the drag had turned into pixels. The layer is fetched from the model again and not
        // through the earlier reference.
        EXPECT_EQ(window->model().activeLayer().backing(), original);
        EXPECT_EQ(window->model().activeLayer().objects, objects);
        window->undo().redo();
        runQueuedWork();
        // Redo has to give the drag's exact result again. For the airbrush the dots are random, so
        // this must come from stored pixels and not from spraying anew.
        EXPECT_EQ(window->model().activeLayer().backing(), painted);
    }
}
