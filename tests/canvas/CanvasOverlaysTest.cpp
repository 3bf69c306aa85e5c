/*
 * Checks what the canvas draws over the picture and where the pointer can take hold of it, by
 * setting up a window, forcing a state and reading colours out of a grabbed image. Most tests
 * follow the same path: set the tool and zoom, let queued work run, write hover, drag or crop
 * state through the probe, call redraw, then grab. The probe writes straight into the canvas, so
 * the redraw has to come between such a write and the grab. Overlays are judged either by their
 * colour at a chosen point or by comparing with a grab taken without them.
 */
#include "CanvasFixture.h"
#include "CanvasViewProbe.h"

#include "canvas/CanvasResizeOverlay.h"
#include "objects/ColorString.h"
#include "panels/palette/Palette.h"
#include "support/QtPrinters.h"
#include "support/TestImages.h"
#include "support/TestPalettes.h"

#include <QCoreApplication>
#include <QEvent>

#include <gtest/gtest.h>

namespace {

// Turns the grid off once the base fixture is set up, so that grid lines cannot change the pixels
// the tests sample or compare. The queued work runs here so that the setting has taken effect
// before a test builds its window.
class CanvasOverlays : public CanvasFixture {
protected:
    void SetUp() override
    {
        CanvasFixture::SetUp();
        settings.setShowGrid(false);
        runQueuedWork();
    }
};

// Allows each channel to be off by less than 40, which leaves room for an accent line blended with
// its surroundings at the edges. Alpha is not compared. The accent is resolved against the given
// palette because it can differ between light and dark.
bool isAccent(QColor c, const QPalette &palette)
{
    const QColor accent = Palette::accent.resolve(palette);
    return std::abs(c.red() - accent.red()) < 40 && std::abs(c.green() - accent.green()) < 40
        && std::abs(c.blue() - accent.blue()) < 40;
}

// Whether two grabs differ anywhere in a view rect.
bool differIn(CanvasTestWindow &window, const QImage &a, const QImage &b, const QRectF &viewRect)
{
    // Half-point steps visit each whole view point four times, so lines thinner than a point are
    // less easily missed. The right and bottom edges are left out, and an empty rect gives false,
    // so an expected "no difference" means something only for a rect with an area.
    for (double x = viewRect.left(); x < viewRect.right(); x += 0.5)
        for (double y = viewRect.top(); y < viewRect.bottom(); y += 0.5)
            if (window.viewPixel(a, QPointF(x, y)) != window.viewPixel(b, QPointF(x, y)))
                return true;
    return false;
}

TEST_F(CanvasOverlays, FloatingHandlesShowForTheToolsThatMoveItAndNotDuringADrag)
{
    auto window = CanvasTestWindow::blank(100, 80);
    // The floating selection is put into the model directly, so the change notification below has
    // to be sent by hand. Its rect is in picture coordinates, while its path starts at the
    // selection's own origin.
    window->model().floating =
        FloatingSelection{TestImages::filled(40, 30, Qt::red), QRectF(20, 20, 40, 30), rectPath(QRectF(0, 0, 40, 30)), false, {}};
    window->model().onSelectionChange();
    settle(*window, 2);
    CanvasView &canvas = window->canvas();
    const QRectF handle = canvas.floatingHandleRects().at(3);
    CanvasViewProbe::antsTimer(canvas).stop();  // the ants run through the handles: hold them still
    QImage plain;  // without handles: the Hand shows none
    settings.setTool(Tool::hand);
    runQueuedWork();
    plain = window->grabCanvas();
    struct Case {
        Tool tool;
        bool dragging;
        bool shown;
    };
    // The move tool appears twice: with the button up it shows handles, and with a floating drag
    // under way the same tool must hide them. The brush stands for the tools that leave a floating
    // selection where it is.
    for (const Case &c : {Case{Tool::brush, false, false}, Case{Tool::move, false, true}, Case{Tool::lasso, false, true},
                          Case{Tool::magicWand, false, true}, Case{Tool::move, true, false}}) {
        SCOPED_TRACE(rawValue(c.tool).toStdString() + (c.dragging ? " dragging" : ""));
        settings.setTool(c.tool);
        runQueuedWork();
        // The drag state is set after the tool change has been worked off, so that handling the
        // new tool cannot overwrite it.
        CanvasViewProbe::drag(canvas) = c.dragging ? CanvasDrag::State(CanvasDrag::MoveFloating{}) : CanvasDrag::None{};
        canvas.redraw();
        const QImage grab = window->grabCanvas();
        // Just inside the floating selection's right edge: red, or the handle's white middle.
        EXPECT_EQ(window->viewPixel(grab, handle.center() + QPointF(-1.5, 0.5)) == QColor(Qt::white), c.shown);
        // The single pixel above could match by chance; comparing the whole handle rect with the
        // Hand's grab also catches a handle drawn only in part.
        EXPECT_EQ(differIn(*window, grab, plain, handle), c.shown);
    }
    CanvasViewProbe::drag(canvas) = CanvasDrag::None{};
}

TEST_F(CanvasOverlays, CanvasHandlesOfferCornersOnlyOnSmallPicturesAndNeverOverThePicture)
{
    auto window = CanvasTestWindow::blank(50, 50);
    settle(*window, 1);  // 50 × 50 points on screen
    CanvasView &canvas = window->canvas();
    // Each handle is tried at its own centre and the hits are kept in index order. Corners have
    // the even numbers and edges the odd ones, so 0, 2, 4, 6 means corners only.
    QList<int> found;
    for (const QRectF &r : canvas.canvasHandleRects())
        if (const std::optional<int> handle = canvas.canvasHandleAt(r.center()))
            found.append(*handle);
    EXPECT_EQ(found, (QList<int>{0, 2, 4, 6}));

    // 50 pixels at 61/50 make 61 points on screen, enough room for the edge handles too. The limit
    // therefore lies above 50 points and no higher than 61.
    canvas.setZoom(61.0 / 50);
    found.clear();
    for (const QRectF &r : canvas.canvasHandleRects())
        if (const std::optional<int> handle = canvas.canvasHandleAt(r.center()))
            found.append(*handle);
    EXPECT_EQ(found, (QList<int>{0, 1, 2, 3, 4, 5, 6, 7}));

    // Inside the picture, within 4 points of a handle: the picture wins.
    const QRectF picture = canvas.pictureRect();
    EXPECT_FALSE(canvas.canvasHandleAt(picture.topLeft() + QPointF(1, 1)));
    // The same corner, but one point outside the picture instead of one inside, now finds handle
    // 0. This point is used again below, so the misses there come from the space bar and the crop
    // tool and not from the position.
    EXPECT_EQ(canvas.canvasHandleAt(picture.topLeft() + QPointF(-1, -1)), 0);
    // Space held blocks the hit test; a crop frame removes the handles.
    CanvasViewProbe::spaceDown(canvas) = true;
    EXPECT_FALSE(canvas.canvasHandleAt(picture.topLeft() + QPointF(-1, -1)));
    CanvasViewProbe::spaceDown(canvas) = false;
    settings.setTool(Tool::crop);
    runQueuedWork();
    EXPECT_FALSE(canvas.showsCanvasHandles());
    EXPECT_FALSE(canvas.canvasHandleAt(picture.topLeft() + QPointF(-1, -1)));
}

TEST_F(CanvasOverlays, OnlyTheHoveredCanvasHandleIsDrawn)
{
    auto window = CanvasTestWindow::blank(200, 100);
    settle(*window, 1);
    CanvasView &canvas = window->canvas();
    const std::array<QRectF, 8> rects = canvas.canvasHandleRects();
    // Handle 3 is marked as shown without moving a pointer, which separates the drawing from the
    // hover logic that normally fills this list.
    CanvasViewProbe::shownCanvasHandles(canvas) = {3};
    canvas.redraw();
    const QImage grab = window->grabCanvas();
    EXPECT_TRUE(isAccent(window->viewPixel(grab, rects[3].center()), window->palette()));
    for (int i : {0, 1, 2, 4, 5, 6, 7})
        EXPECT_FALSE(isAccent(window->viewPixel(grab, rects[i].center()), window->palette())) << i;
}

TEST_F(CanvasOverlays, TheCropLabelNamesTheSizeAndWhetherApplyingCrops)
{
    auto window = CanvasTestWindow::blank(3000, 2000);
    settle(*window, 0.25);
    CanvasView &canvas = window->canvas();
    EXPECT_EQ(canvas.cropLabel(QRectF(0, 0, 3000, 2000)), QStringLiteral("3000 × 2000"));
    EXPECT_EQ(canvas.cropLabel(QRectF(100, 200, 1200, 800)), QStringLiteral("1200 × 800  ↩ crops"));
    // Fractions are cut off and not rounded: 1200.7 reads 1200, where rounding would give 1201.
    EXPECT_EQ(canvas.cropLabel(QRectF(0, 0, 1200.7, 800.2)), QStringLiteral("1200 × 800  ↩ crops"));

    // The pill shows inside a large frame, and not in one too small on screen.
    const QColor pill = QColor::fromRgbF(11 / 255.0f, 111 / 255.0f, 106 / 255.0f);
    // Sets the crop frame, redraws and looks for one pixel of exactly the pill's colour in the top
    // 40 points of the frame. The frame is converted to view points first: at zoom 0.25 the 1200 ×
    // 800 crop is 300 × 200 points.
    const auto pillShown = [&](const QRectF &crop) {
        CanvasViewProbe::cropRect(canvas) = crop;
        canvas.redraw();
        const QImage grab = window->grabCanvas();
        const QRectF c = canvas.viewRect(crop);
        for (double x = c.left(); x < c.right(); x += 1)
            for (double y = c.top(); y < std::min(c.bottom(), c.top() + 40); y += 1)
                if (window->viewPixel(grab, QPointF(x, y)) == pill)
                    return true;
        return false;
    };
    EXPECT_TRUE(pillShown(QRectF(100, 200, 1200, 800)));
    EXPECT_FALSE(pillShown(QRectF(100, 200, 200, 100)));  // 50 × 25 points
    CanvasViewProbe::cropRect(canvas).reset();
}

TEST_F(CanvasOverlays, TheBrushOutlineFollowsTheToolItsSizeAndTheSpaceBar)
{
    auto window = CanvasTestWindow::layered({TestImages::filled(100, 80, Qt::white)});
    CanvasView &canvas = window->canvas();
    // The whole map is copied and written back, so the tools not named here keep their sizes.
    std::map<Tool, double> sizes = settings.sizes();
    sizes[Tool::pencil] = 2;
    sizes[Tool::brush] = 10;
    sizes[Tool::rectangle] = 10;
    sizes[Tool::stamp] = 30;
    settings.setSizes(sizes);
    struct Case {
        Tool tool;
        double zoom;
        bool space;
        bool drawn;
    };
    // The pencil cases fix the limit: 2 × 2 = 4 points is too small for an outline, 2 × 2.5 = 5
    // points is enough. The rectangle and stamp are well over that limit, so their missing outline
    // is due to the tool alone.
    const Case cases[] = {
        {Tool::pencil, 2, false, false},  // 4 points
        {Tool::pencil, 2.5, false, true}, // 5 points
        {Tool::brush, 1, false, true},
        {Tool::brush, 1, true, false},
        {Tool::rectangle, 1, false, false},
        {Tool::stamp, 1, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(rawValue(c.tool).toStdString() + " at " + std::to_string(c.zoom));
        settings.setTool(c.tool);
        settle(*window, c.zoom);
        // The view point depends on the zoom, so it is worked out only after the window has
        // settled at it.
        const QPointF hover = canvas.viewPoint(QPointF(50, 40));
        CanvasViewProbe::hoverView(canvas) = hover;
        CanvasViewProbe::spaceDown(canvas) = c.space;
        canvas.redraw();
        const QImage grab = window->grabCanvas();
        const double d = settings.size() * c.zoom;
        // The black ring crosses the horizontal through the hover point at half the diameter.
        bool dark = false;
        // Five samples, from one point inside the expected radius to one outside, allow for where
        // the thin ring falls on the pixel grid. For the pencil at 2.5 the radius is 2.5, so they
        // lie 1.5 to 3.5 points from the hover point. The picture is white, so a lightness under
        // 200 can only come from the outline.
        for (double dx = -1; dx <= 1; dx += 0.5)
            dark = dark || window->viewPixel(grab, hover + QPointF(d / 2 + dx, 0)).lightness() < 200;
        EXPECT_EQ(dark, c.drawn);
    }
    CanvasViewProbe::spaceDown(canvas) = false;
}

TEST_F(CanvasOverlays, SelectedObjectsShowDashedBoxesAndASingleOneItsHandles)
{
    auto window = CanvasTestWindow::layered({TestImages::filled(200, 100, Qt::white)});
    settings.setTool(Tool::move);
    MarkObject line{.tool = Tool::line, .a = QPointF(20, 20), .b = QPointF(80, 60), .left = QStringLiteral("#000000"), .size = 2};
    MarkObject box{.tool = Tool::rectangle, .a = QPointF(120, 20), .b = QPointF(160, 60), .left = QStringLiteral("#000000"), .size = 2};
    CanvasModel &model = window->model();
    model.activeLayer().objects = {line, box};
    // The objects were assigned directly, so the layer has to be told before it draws them.
    model.activeLayer().objectsDidChange();
    settle(*window, 2);
    CanvasView &canvas = window->canvas();

    // A strip two points high along one edge of the dashed box, which lies 3 points outside the
    // object's bounds. A strip is compared and not a pixel, because a single sample could fall
    // into a gap between dashes.
    const auto boxEdge = [&](const MarkObject &o) {
        const QRectF r = canvas.viewRect(o.area(1).boundingRect()).adjusted(-3, -3, 3, 3);
        return QRectF(r.left(), r.top() - 1, r.width(), 2);  // along the box's lower edge
    };
    const auto handleCentre = [&](QPointF p) { return canvas.viewPoint(p); };

    const QImage plain = window->grabCanvas();
    // A 2 × 2 square 3.5 to 5.5 points to the right of an end point, where the handle's coloured
    // rim passes.
    const auto ring = [&](QPointF end) { return QRectF(handleCentre(end) + QPointF(3.5, -1), QSizeF(2, 2)); };

    model.selectObjects({line.id});
    runQueuedWork();
    QImage grab = window->grabCanvas();
    EXPECT_TRUE(differIn(*window, grab, plain, boxEdge(line)));
    EXPECT_FALSE(differIn(*window, grab, plain, boxEdge(box)));
    for (QPointF end : {line.a, line.b}) {
        // The handle is white inside and has its accent rim about 4.5 points from the centre. The
        // black line ends here, so white also shows that the handle is drawn on top of the object.
        EXPECT_EQ(window->viewPixel(grab, handleCentre(end) + QPointF(0.5, 2.5)), QColor(Qt::white));
        EXPECT_TRUE(isAccent(window->viewPixel(grab, handleCentre(end) + QPointF(4.5, 0.5)), window->palette()));
        EXPECT_TRUE(differIn(*window, grab, plain, ring(end)));
    }

    // With two objects selected both boxes stay, but the line's end handles must go, so the ring
    // squares match the unselected grab again.
    model.selectObjects({line.id, box.id});
    runQueuedWork();
    grab = window->grabCanvas();
    EXPECT_TRUE(differIn(*window, grab, plain, boxEdge(line)));
    EXPECT_TRUE(differIn(*window, grab, plain, boxEdge(box)));
    for (QPointF end : {line.a, line.b})
        EXPECT_FALSE(differIn(*window, grab, plain, ring(end)));
}

TEST_F(CanvasOverlays, LeavingTheViewClearsTheHover)
{
    auto window = CanvasTestWindow::blank(100, 80);
    settle(*window, 1);
    CanvasView &canvas = window->canvas();
    // Two points beyond the picture's edge, close enough to bring up a canvas handle. The asserts
    // after it make sure there is a hover to clear before the leave event is sent.
    canvas.trackPointer(canvas.pictureRect().bottomRight() + QPointF(2, -20));
    ASSERT_TRUE(window->status().cursor());
    ASSERT_FALSE(canvas.shownCanvasHandles().isEmpty());
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&canvas, &leave);
    EXPECT_FALSE(CanvasViewProbe::hoverView(canvas));
    EXPECT_TRUE(canvas.shownCanvasHandles().isEmpty());
    EXPECT_FALSE(window->status().cursor());
}

TEST_F(CanvasOverlays, TheResizeOverlayDrawsItsTintedBoxAndLabel)
{
    for (const QPalette &palette : {TestPalettes::light(), TestPalettes::dark()}) {
        // The palette is in force before the overlay is created and until the end of the pass, so
        // the widget paints with the colours the expectations are worked out from.
        TestPalettes::ScopedAppPalette scoped(palette);
        CanvasResizeOverlay overlay;
        overlay.resize(300, 200);
        overlay.box = QRectF(50, 40, 200, 120);
        overlay.label = QStringLiteral("400 × 240");
        QImage image(300, 200, QImage::Format_RGBA8888_Premultiplied);
        image.fill(Qt::white);
        overlay.render(&image);
        const QColor accent = Palette::accent.resolve(palette);
        // Ten pixels in from the box's left and top edges, clear of both the border and the label.
        // An accent channel of 0 would give 255 - 0.12 × 255 = 224.4 here.
        const QColor tinted = TestImages::pixel(image, 60, 50);
        // Accent at 0.12 over white.
        EXPECT_NEAR(tinted.red(), 255 - 0.12 * (255 - accent.red()), 2);
        EXPECT_NEAR(tinted.blue(), 255 - 0.12 * (255 - accent.blue()), 2);
        // The border runs along x = 50 and may colour column 50 or 51, so either one will do.
        EXPECT_TRUE(isAccent(TestImages::pixel(image, 51, 45), palette) || isAccent(TestImages::pixel(image, 50, 45), palette));
        // The box's centre is (150, 100); the sample is taken eight rows above it, still within
        // the pill.
        EXPECT_EQ(TestImages::pixel(image, 150, 92), QColor::fromRgbF(11 / 255.0f, 111 / 255.0f, 106 / 255.0f).toRgb())
            << "the pill sits at the box's centre";
        // Mouse events have to pass through the overlay to the widget beneath it.
        EXPECT_TRUE(overlay.testAttribute(Qt::WA_TransparentForMouseEvents));
    }
}

} // namespace
