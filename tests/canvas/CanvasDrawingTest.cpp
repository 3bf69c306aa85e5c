/*
 * Checks what the canvas paints by grabbing the window as an image and comparing the colour at
 * chosen canvas points with one worked out by hand. A test builds a window from small images,
 * changes the model or plants an unfinished stroke through the probe, calls redraw and then
 * samples the grab. Most settle at a fixed zoom first, so that canvas points map to known places.
 * Points mostly end in .5, the middle of a canvas pixel, and y counts up from the bottom of the
 * picture.
 */
#include "CanvasFixture.h"
#include "CanvasViewProbe.h"

#include "panels/palette/Palette.h"
#include "platform/Rounding.h"
#include "support/QtPrinters.h"
#include "support/TestImages.h"

#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

#include <gtest/gtest.h>

namespace {

// 0.85 of full scale is 216.75 out of 255, not a whole channel value, so comparisons with this
// grey allow a difference of 1.
const QColor grey85 = QColor::fromRgbF(0.85f, 0.85f, 0.85f);

// Turns the grid on for these tests. Most of them settle at zoom 1 or 4, below the 8 from which
// grid lines appear, so the lines do not disturb their samples.
class CanvasDrawing : public CanvasFixture {
protected:
    void SetUp() override
    {
        // The base set-up comes first because it picks the tool and clears a leftover Full View;
        // the queue is emptied last so that the windows made in the tests start from settings that
        // have taken effect.
        CanvasFixture::SetUp();
        settings.setOnionSkin(false);
        settings.setShowGrid(true);
        runQueuedWork();
    }
};

// True for either colour of the checkerboard, so a caller need not work out which square its point
// falls on. White must match exactly, while the grey is compared through two one-pixel images with
// a tolerance of 1.
bool isChecker(QColor c)
{
    return c == QColor(Qt::white) || TestImages::imagesNear(TestImages::filled(1, 1, c), TestImages::filled(1, 1, grey85), 1);
}

// The stroke covers x 10 to 30 of a blue layer, and the layer below is red only up to x 20. So
// 15.5 must show red and 25.5, with nothing underneath, the checkerboard; if the erasing reached
// both layers, 15.5 would show the checkerboard too.
TEST_F(CanvasDrawing, AnErasingPreviewErasesTheActiveLayerOnly)
{
    const QSize size(40, 20);
    auto window = CanvasTestWindow::layered({withRect(size, QRectF(0, 0, 20, 20), Qt::red),
                                             TestImages::filled(40, 20, Qt::blue)});
    settle(*window, 4);
    // A fill with alpha 0 is what makes this stroke erase. It is written straight into the view
    // without any mouse events, hence the explicit redraw before the grab.
    CanvasViewProbe::pending(window->canvas()) =
        DrawSpec{.path = rectPath(QRectF(10, 5, 20, 10)), .fill = QColor(0, 0, 0, 0)};
    window->canvas().redraw();
    const QImage grab = window->grabCanvas();
    EXPECT_TRUE(near(window->canvasPixel(grab, QPointF(15.5, 10.5)), Qt::red));       // the layer below
    EXPECT_TRUE(isChecker(window->canvasPixel(grab, QPointF(25.5, 10.5))));          // the checkerboard
    EXPECT_TRUE(near(window->canvasPixel(grab, QPointF(5.5, 10.5)), Qt::blue));       // outside the stroke
    EXPECT_TRUE(near(window->canvasPixel(grab, QPointF(35.5, 10.5)), Qt::blue));
}

// The blue selection first covers the red layer, and the result is then laid over white at half
// strength, giving (127, 127, 255). Blending the selection separately at half over the already
// mixed (255, 127, 127) would give about (127, 63, 191) instead, and ignoring the opacity would
// give pure blue.
TEST_F(CanvasDrawing, AHalfOpaqueLayerShowsItsFloatingSelectionWithItAtHalf)
{
    auto window = CanvasTestWindow::layered({TestImages::filled(40, 20, Qt::white), TestImages::filled(40, 20, Qt::red)});
    window->model().layers.back()->opacity = 0.5;
    // The target rect is in canvas coordinates, but the outline is in the selection's own,
    // starting at (0, 0).
    window->model().floating =
        FloatingSelection{TestImages::filled(10, 10, Qt::blue), QRectF(20, 5, 10, 10), rectPath(QRectF(0, 0, 10, 10)), false, {}};
    settle(*window, 4);
    const QImage grab = window->grabCanvas();
    EXPECT_TRUE(near(window->canvasPixel(grab, QPointF(25.5, 10.5)), QColor(127, 127, 255)));
    EXPECT_TRUE(near(window->canvasPixel(grab, QPointF(5.5, 10.5)), QColor(255, 127, 127)));
}

TEST_F(CanvasDrawing, AnAdjustmentPreviewShowsInPlaceOfTheFloatingSelection)
{
    auto window = CanvasTestWindow::layered({TestImages::filled(40, 20, Qt::white)});
    // Half outside on the left, so its outer part shows too.
    window->model().floating =
        FloatingSelection{TestImages::filled(10, 10, Qt::blue), QRectF(-5, 5, 10, 10), rectPath(QRectF(0, 0, 10, 10)), false, {}};
    // The selection was assigned directly, so the canvas is told here to make room for the 5
    // columns left of the picture; the sample at x -2.5 lies in that room.
    window->canvas().updateOverhang();
    settle(*window, 4);
    // Inverting blue (0, 0, 255) gives yellow (255, 255, 0), so the two states differ by 255 in
    // red, green and blue.
    ASSERT_TRUE(window->model().previewAdjustment(Adjustment{.kind = Adjustment::Kind::invert}));
    ASSERT_TRUE(window->model().adjustFloatingPreview);
    window->canvas().redraw();
    QImage grab = window->grabCanvas();
    EXPECT_TRUE(near(window->canvasPixel(grab, QPointF(2.5, 10.5)), Qt::yellow));
    EXPECT_TRUE(near(window->canvasPixel(grab, QPointF(-2.5, 10.5)), Qt::yellow, 140));  // faded over the backdrop
    // Needed besides the check above: with a tolerance of 140, a mid grey with channels between
    // 115 and 140 would pass as near both yellow and blue.
    EXPECT_FALSE(near(window->canvasPixel(grab, QPointF(-2.5, 10.5)), Qt::blue, 140));
    EXPECT_TRUE(near(window->model().floating->image.pixelColor(0, 0), Qt::blue, 0));  // only shown
    // Passing no adjustment ends the preview, and the untouched blue pixels must come back.
    window->model().previewAdjustment(std::nullopt);
    window->canvas().redraw();
    grab = window->grabCanvas();
    EXPECT_TRUE(near(window->canvasPixel(grab, QPointF(2.5, 10.5)), Qt::blue));
}

// Black painted through the mask leaves 255 - coverage of the white: coverage 255 gives 0, 128
// gives 127 and 0 leaves 255. The stroke spans the whole picture, so differences between the three
// samples come from the selection alone.
TEST_F(CanvasDrawing, APreviewLandsOnlyInsideTheSelectionByCoverage)
{
    auto window = CanvasTestWindow::layered({TestImages::filled(40, 20, Qt::white)});
    QImage mask(40, 20, QImage::Format_Grayscale8);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 40; ++x)
            mask.bits()[y * mask.bytesPerLine() + x] = x < 20 ? 255 : x < 30 ? 128 : 0;
    window->model().selection = Selection::fromMask(mask);
    // Stops the test if the mask gave no selection, since the samples below would then say nothing
    // about coverage.
    ASSERT_TRUE(window->model().selection);
    settle(*window, 4);
    CanvasViewProbe::pending(window->canvas()) = DrawSpec{.path = rectPath(QRectF(0, 0, 40, 20)), .fill = Qt::black};
    window->canvas().redraw();
    const QImage grab = window->grabCanvas();
    EXPECT_TRUE(near(window->canvasPixel(grab, QPointF(10.5, 10.5)), Qt::black));
    EXPECT_TRUE(near(window->canvasPixel(grab, QPointF(25.5, 10.5)), QColor(127, 127, 127), 4));  // half strength
    EXPECT_TRUE(near(window->canvasPixel(grab, QPointF(35.5, 10.5)), Qt::white));
}

// The blurred image is yellow on the left half and see-through on the right, and the stroke spans
// x 5 to 35. At 10.5 yellow replaces blue; at 30.5 a see-through pixel is copied, so green shows
// from below; at 2.5 the blurred image is yellow too, but the point is outside the stroke and
// stays blue. The black fill must show nowhere.
TEST_F(CanvasDrawing, ABlurPreviewReplacesTheActiveLayersPixelsOnly)
{
    const QSize size(40, 20);
    auto window = CanvasTestWindow::layered({TestImages::filled(40, 20, Qt::green),
                                             withRect(size, QRectF(0, 0, 20, 20), Qt::blue)});
    settle(*window, 4);
    CanvasView &canvas = window->canvas();
    CanvasViewProbe::pending(canvas) = DrawSpec{.path = rectPath(QRectF(5, 5, 30, 10)), .fill = Qt::black};
    CanvasViewProbe::pendingBlur(canvas) = withRect(size, QRectF(0, 0, 20, 20), Qt::yellow);
    canvas.redraw();
    const QImage grab = window->grabCanvas();
    EXPECT_TRUE(near(window->canvasPixel(grab, QPointF(10.5, 10.5)), Qt::yellow));  // copied into the layer
    EXPECT_TRUE(near(window->canvasPixel(grab, QPointF(30.5, 10.5)), Qt::green));   // the lower layer stays
    EXPECT_TRUE(near(window->canvasPixel(grab, QPointF(2.5, 10.5)), Qt::blue));     // outside the stroke
}

// The selection (x 20 to 30) and the stroke (x 0 to 10) lie apart, so each sample tells which of
// the two was wrongly drawn. Both must show the white layer below.
TEST_F(CanvasDrawing, AHiddenActiveLayerShowsNeitherItsFloatingSelectionNorThePreview)
{
    auto window = CanvasTestWindow::layered({TestImages::filled(40, 20, Qt::white), TestImages::filled(40, 20, Qt::red)});
    window->model().layers.back()->visible = false;
    window->model().floating =
        FloatingSelection{TestImages::filled(10, 10, Qt::blue), QRectF(20, 5, 10, 10), rectPath(QRectF(0, 0, 10, 10)), false, {}};
    settle(*window, 4);
    CanvasViewProbe::pending(window->canvas()) = DrawSpec{.path = rectPath(QRectF(0, 0, 10, 20)), .fill = Qt::black};
    window->canvas().redraw();
    const QImage grab = window->grabCanvas();
    EXPECT_TRUE(near(window->canvasPixel(grab, QPointF(25.5, 10.5)), Qt::white));
    EXPECT_TRUE(near(window->canvasPixel(grab, QPointF(5.5, 10.5)), Qt::white));
}

TEST_F(CanvasDrawing, TheCheckerboardIsFixedToThePicturesBottomLeftCorner)
{
    auto window = CanvasTestWindow::blank(2000, 1500);
    settle(*window, 1);
    // 333 and 1000 are not multiples of the pattern's period of 16, so a checkerboard tied to the
    // window instead of the picture would fail at those positions.
    for (int scrolled : {0, 333, 1000}) {
        SCOPED_TRACE(scrolled);
        window->scroll().horizontalBar()->setValue(scrolled);
        // Canvas y runs upwards, so the end of the vertical bar brings y 4 and 12 into view.
        window->scroll().verticalBar()->setValue(window->scroll().verticalBar()->maximum());  // the bottom
        const QImage grab = window->grabCanvas();
        // The start of a 16-wide period, at least one whole period right of the visible left edge.
        // With that edge at canvas x 293, 293 / 16 + 1 = 19.3 rounds up to 20 and x0 is 320; with
        // the edge at -40 the result is negative and is raised to 0, so the samples stay on the
        // picture.
        const double x0 = std::max(0.0, 16.0 * std::ceil(window->canvasPointAtClip(QPointF(0, 0)).x() / 16 + 1));
        // Squares are 8 canvas units wide, and the one touching the bottom-left corner is grey.
        // The four samples are the middles of a two-by-two block.
        EXPECT_TRUE(near(window->canvasPixel(grab, QPointF(x0 + 4, 4)), grey85, 1));
        EXPECT_TRUE(near(window->canvasPixel(grab, QPointF(x0 + 12, 4)), Qt::white, 0));
        EXPECT_TRUE(near(window->canvasPixel(grab, QPointF(x0 + 12, 12)), grey85, 1));
        EXPECT_TRUE(near(window->canvasPixel(grab, QPointF(x0 + 4, 12)), Qt::white, 0));
    }
}

TEST_F(CanvasDrawing, TheOnionSkinShowsThePreviousFrameAtThirtyPercent)
{
    auto window = CanvasTestWindow::animation({0.5, 0.5, 0.5, 0.5});
    settings.setOnionSkin(true);
    settle(*window, 4);
    CanvasModel &model = window->model();
    const auto colourOf = [&](int frame) { return TestImages::pixel(model.frames[frame].layers.first().pixels, 0, 0); };

    QImage grab = window->grabCanvas();
    // The first frame has no frame before it, so its colour shows unmixed.
    EXPECT_TRUE(near(window->canvasPixel(grab, QPointF(5, 5)), colourOf(0), 1));
    model.selectFrame(3);
    window->canvas().redraw();
    grab = window->grabCanvas();
    const QColor two = colourOf(2), three = colourOf(3);
    // A channel of 100 in frame 2 and 200 in frame 3 gives 30 + 140 = 170. The tolerance of 2
    // leaves room for rounding in the blend.
    const QColor mixed(std::lround(two.red() * 0.3 + three.red() * 0.7), std::lround(two.green() * 0.3 + three.green() * 0.7),
                       std::lround(two.blue() * 0.3 + three.blue() * 0.7));
    EXPECT_TRUE(near(window->canvasPixel(grab, QPointF(5, 5)), mixed, 2));
}

TEST_F(CanvasDrawing, PlaybackDrawsTheFrameOverBackdropAndCheckerboardAndNothingElse)
{
    // Frames with a see-through right half, a selection, the grid.
    QList<TimedImage> images;
    for (QColor c : {QColor(Qt::red), QColor(Qt::blue)})
        images.append(TimedImage{withRect(QSize(40, 20), QRectF(0, 0, 20, 20), c), 0.5});
    auto window = std::make_unique<CanvasTestWindow>(
        std::make_unique<CanvasModel>(CanvasSnapshot::fromImages(images, 0, true)));
    CanvasModel &model = window->model();
    model.selection = Selection::fromPath(rectPath(QRectF(2, 2, 30, 10)), false, 40, 20);
    model.onSelectionChange();
    // Zoom 8 is needed for the grid to be drawn at all; without it the later check that playback
    // hides the grid would prove nothing.
    settle(*window, 8);
    // Not playing: the ants run down the selection's left edge, the grid along canvas column 10.
    const QPointF edge = window->canvas().viewPoint(QPointF(2, 6));
    const int gridX = int(Rounding::roundHalfAway(window->canvas().viewPoint(QPointF(10, 6)).x()));
    // Reads three neighbouring device pixels at their centres, because the outline may fall on
    // either side of the computed edge.
    const auto column = [&](const QImage &grab, double x) {
        QList<QColor> colours;
        for (double dx : {-1.0, 0.0, 1.0})
            colours.append(window->viewPixel(grab, QPointF(x + dx + 0.5, edge.y())));
        return colours;
    };
    QImage grab = window->grabCanvas();
    const QList<QColor> antsBefore = column(grab, std::floor(edge.x()));
    // One pixel that is clearly not red is enough to show that the ants are there.
    EXPECT_TRUE(std::any_of(antsBefore.begin(), antsBefore.end(), [](QColor c) { return !near(c, Qt::red, 30); }));
    EXPECT_FALSE(near(window->viewPixel(grab, QPointF(gridX + 0.5, edge.y())), Qt::red, 0));

    window->status().setPlayingFrame(1);
    window->canvas().redraw();
    grab = window->grabCanvas();
    // Frame 1 is pure blue here, so all three pixels must match exactly; any trace of the ants
    // would fail.
    for (const QColor &c : column(grab, std::floor(edge.x())))
        EXPECT_TRUE(near(c, Qt::blue, 0));                                                 // no ants
    EXPECT_TRUE(near(window->viewPixel(grab, QPointF(gridX + 0.5, edge.y())), Qt::blue, 0));  // no grid
    EXPECT_TRUE(isChecker(window->canvasPixel(grab, QPointF(30.5, 10.5))));                // checkerboard
    const QImage whole = window->grab();
    // Canvas x -2 lies left of the picture. The grab of the whole window is measured in device
    // pixels, so the point is scaled by the pixel ratio before it is read.
    const QPointF outside = window->clipPointOf(QPointF(-2, 10)) * whole.devicePixelRatio();
    EXPECT_TRUE(near(TestImages::pixel(whole, int(outside.x()), int(outside.y())),
                     Palette::backdrop.resolve(window->palette()), 0));                     // backdrop

    // An index past the frames is not playing.
    window->status().setPlayingFrame(7);
    window->canvas().redraw();
    grab = window->grabCanvas();
    // There are two frames, so index 7 names none and the red frame being edited shows again.
    EXPECT_TRUE(near(window->canvasPixel(grab, QPointF(10.5, 10.5)), Qt::red, 60));
}

// At zoom 8 the line at canvas x 4 falls on view x 40 + 4 * 8 = 72; at 7.99 it is 71.96, which
// rounds to the same column. So both passes look at the same pixels, and the zoom alone decides
// whether a line is there.
TEST_F(CanvasDrawing, TheGridShowsFromZoomEightOnPixelEdges)
{
    auto window = CanvasTestWindow::layered({TestImages::filled(40, 20, Qt::white)});
    for (double zoom : {8.0, 7.99}) {
        SCOPED_TRACE(zoom);
        settle(*window, zoom);
        // The neighbours are compared with a tolerance of 0 below, which proves the line is one
        // device pixel wide and not smeared over two.
        const QImage grab = window->grabCanvas();
        // The column of device pixels on the line between canvas columns 3 and 4, and its neighbours.
        const QPointF line = window->canvas().viewPoint(QPointF(4, 10.5));
        const int x = int(Rounding::roundHalfAway(line.x()));
        const QColor on = window->viewPixel(grab, QPointF(x + 0.5, line.y()));
        const QColor before = window->viewPixel(grab, QPointF(x - 0.5, line.y()));
        const QColor after = window->viewPixel(grab, QPointF(x + 1.5, line.y()));
        EXPECT_TRUE(near(before, Qt::white, 0));
        EXPECT_TRUE(near(after, Qt::white, 0));
        EXPECT_TRUE(near(on, zoom >= 8 ? QColor(210, 210, 210) : QColor(Qt::white), 2));
    }
}

} // namespace
