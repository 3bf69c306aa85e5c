// The right button through real mouse events: a drag in the right colour or a click that asks
// for the context menu, the tools that ask at once, and the context menu's canvas command.
#include "CanvasFixture.h"
#include "CanvasViewProbe.h"

#include "objects/ColorString.h"
#include "support/QtPrinters.h"
#include "support/TestImages.h"

#include <QTest>

#include <gtest/gtest.h>

namespace {

// Gives the two buttons different colours, black for the left and red for the right, so a painted
// pixel tells which colour a stroke used.
class CanvasRightButton : public CanvasObjectFixture {
protected:
    void SetUp() override
    {
        CanvasObjectFixture::SetUp();
        settings.setPrimary(Qt::black);
        settings.setSecondary(Qt::red);
        settings.setSize(6);
        runQueuedWork();
    }
};

// These helpers follow Qt's rule for mouse events: the first button argument is the one that
// caused the event, the second the set held afterwards. A press therefore names the right button
// twice.
void rightPress(CanvasTestWindow &w, QPointF p)
{
    w.sendMouse(QEvent::MouseButtonPress, p, Qt::RightButton, Qt::RightButton);
}
// No button causes a move, so only the held set names the right one.
void rightDrag(CanvasTestWindow &w, QPointF p)
{
    w.sendMouse(QEvent::MouseMove, p, Qt::NoButton, Qt::RightButton);
}
// The released button is no longer in the held set.
void rightRelease(CanvasTestWindow &w, QPointF p)
{
    w.sendMouse(QEvent::MouseButtonRelease, p, Qt::RightButton, Qt::NoButton);
}

TEST_F(CanvasRightButton, WithTheBrushAClickAsksForTheMenuAtTheReleaseAndADragPaintsInTheRightColour)
{
    struct Case {
        const char *name;
        double moved;
        bool menu;
    };
    // These cases pin the threshold from both sides: a move of 3 points is still a click, one of 4
    // is a drag.
    for (const Case c : {Case{"still", 0, true}, Case{"3 points", 3, true}, Case{"4 points", 4, false}}) {
        SCOPED_TRACE(c.name);
        auto window = picture(Tool::brush);
        StepLog steps(*window);
        rightPress(*window, {50, 50});
        EXPECT_TRUE(window->contextMenuPoints.isEmpty());
        rightDrag(*window, {50 + c.moved, 50});
        // The drag starts with the move that reaches the threshold, not at the press, so until
        // then the canvas reports no drag.
        EXPECT_EQ(CanvasDrag::isNone(window->canvas().drag()), c.menu);
        if (!c.menu)
            rightDrag(*window, {120, 50});
        rightRelease(*window, {c.menu ? 50 + c.moved : 120, 50});
        EXPECT_EQ(window->contextMenuPoints.size(), c.menu ? 1 : 0);
        EXPECT_TRUE(CanvasDrag::isNone(window->canvas().drag()));
        Layer &layer = window->model().activeLayer();
        if (c.menu) {
            // The menu belongs to the press point: in the 3 point case the release is at (53, 50),
            // yet (50, 50) is reported.
            EXPECT_EQ(window->contextMenuPoints[0], QPointF(50, 50));
            EXPECT_EQ(steps.count(), 0);
            EXPECT_TRUE(near(layerPixel(layer, 50, 50), Qt::white, 0));
        } else {
            // From the press point on, like a left drag in the right colour.
            EXPECT_EQ(steps.count(), 1);
            EXPECT_EQ(steps.last(), QStringLiteral("Brush"));
            EXPECT_TRUE(near(layerPixel(layer, 51, 50), Qt::red, 0));
            EXPECT_TRUE(near(layerPixel(layer, 100, 50), Qt::red, 0));
            // The stroke runs along y 50 with size 6, so a pixel 10 below it must stay untouched.
            EXPECT_TRUE(near(layerPixel(layer, 100, 60), Qt::white, 0));
        }
    }
}

TEST_F(CanvasRightButton, WithRectangleSelectTheMenuComesAtThePressAndTheReleaseEndsNothing)
{
    auto window = picture(Tool::rectSelect);
    StepLog steps(*window);
    rightPress(*window, {60, 40});
    // This is checked before any move or release, so the request can only have come from the
    // press.
    EXPECT_EQ(window->contextMenuPoints, QList<QPointF>{QPointF(60, 40)});
    rightDrag(*window, {120, 90});
    EXPECT_TRUE(CanvasDrag::isNone(window->canvas().drag()));
    rightRelease(*window, {120, 90});
    // Still one request: the release must not ask a second time, and the 60 by 50 drag in between
    // must not leave a selection.
    EXPECT_EQ(window->contextMenuPoints.size(), 1);
    EXPECT_FALSE(window->model().selection);
    EXPECT_EQ(steps.count(), 0);
}

TEST_F(CanvasRightButton, WithTheAdjustCardOpenARightClickAsksForNoMenu)
{
    for (const Tool tool : {Tool::brush, Tool::move}) {
        SCOPED_TRACE(rawValue(tool).toStdString());
        auto window = picture(tool);
        window->status().setAdjusting(true);
        // The move covers 30 points, far over the threshold of 4, so a brush would paint here if
        // the card did not hold it back. Pixel 75 checked below lies halfway along that path.
        rightPress(*window, {60, 40});
        rightDrag(*window, {90, 40});
        rightRelease(*window, {90, 40});
        EXPECT_TRUE(window->contextMenuPoints.isEmpty());
        EXPECT_TRUE(near(layerPixel(window->model().activeLayer(), 75, 40), Qt::white, 0));
    }
}

TEST_F(CanvasRightButton, ARightPressStopsPlaybackAndFinishesTheTypingFirst)
{
    auto animation = CanvasTestWindow::animation({0.5, 0.5});
    animation->canvas().togglePlay();
    ASSERT_TRUE(animation->status().playingFrame());
    rightPress(*animation, {10, 10});
    // Checked before the release, so the press alone has to stop playback.
    EXPECT_FALSE(animation->status().playingFrame());
    rightRelease(*animation, {10, 10});

    auto window = picture(Tool::text);
    window->click({40, 100});
    ASSERT_TRUE(window->canvas().textEditor());
    QTest::keyClicks(window->canvas().textEditor(), QStringLiteral("kept"));
    // Stays at -1 if the menu is never asked for, which differs from 0, asked for before the text
    // became an object.
    int objectsWhenAsked = -1;
    window->canvas().onContextMenu = [&](const QMouseEvent &, QPointF) {
        // The count is taken inside the callback because the order matters: read after the
        // release, it would be 1 even if the typing had been finished too late.
        objectsWhenAsked = int(window->model().activeLayer().objects.size());
    };
    rightPress(*window, {150, 100});
    rightRelease(*window, {150, 100});
    EXPECT_FALSE(window->canvas().textEditor());
    EXPECT_EQ(objectsWhenAsked, 1);  // the text was an object before the menu was asked for
    EXPECT_EQ(window->model().activeLayer().objects[0].text, QStringLiteral("kept"));
}

TEST_F(CanvasRightButton, TheMenusPointIsInPicturePixelsAtAnyZoom)
{
    for (const double zoom : {0.5, 1.0, 3.0}) {
        SCOPED_TRACE(zoom);
        auto window = picture(Tool::move, 300, 200);
        settle(*window, zoom);
        rightPress(*window, {0, 0});
        rightRelease(*window, {0, 0});
        ASSERT_EQ(window->contextMenuPoints.size(), 1);
        // The tolerance allows for floating point rounding when positions are converted at zooms
        // other than 1.
        EXPECT_NEAR(window->contextMenuPoints[0].x(), 0, 1e-9);
        EXPECT_NEAR(window->contextMenuPoints[0].y(), 0, 1e-9);
    }
}

TEST_F(CanvasRightButton, AHeldPressNeverOutlivesItsGesture)
{
    auto window = picture(Tool::brush);
    rightPress(*window, {50, 50});
    // The release went elsewhere: the next move comes without the button.
    window->sendMouse(QEvent::MouseMove, {60, 60}, Qt::NoButton, Qt::NoButton);
    // The move without a held button has already given up the press, so this release finds nothing
    // to complete and asks for no menu.
    rightRelease(*window, {60, 60});
    EXPECT_TRUE(window->contextMenuPoints.isEmpty());

    // A right drag whose release never comes ends as that release would.
    rightPress(*window, {20, 20});
    rightDrag(*window, {80, 20});
    // Ending a lost drag keeps its result: the stroke from 20 to 80 stays in the layer, as the
    // pixel at 50 shows, and becomes a normal undo step.
    window->canvas().endLostDrag();
    EXPECT_TRUE(CanvasDrag::isNone(window->canvas().drag()));
    EXPECT_TRUE(near(layerPixel(window->model().activeLayer(), 50, 20), Qt::red, 0));
    EXPECT_EQ(window->undo().undoActionName(), QStringLiteral("Brush"));

    // A left press drops a held right press.
    rightPress(*window, {50, 100});
    // A full left click falls between the right press and its release. Both are at the same point,
    // so without the left press in between this would count as a right click and open the menu.
    window->click({50, 100});
    rightRelease(*window, {50, 100});
    EXPECT_TRUE(window->contextMenuPoints.isEmpty());
}

TEST_F(CanvasRightButton, UseRightColorHere)
{
    {
        auto window = CanvasTestWindow::layered({withRect(QSize(100, 80), QRectF(10, 10, 20, 20), Qt::blue, Qt::white)});
        settings.setTool(Tool::eyedropper);
        settle(*window, 1);
        // QImage shares its pixels until one side writes, so a real copy is taken to keep this one
        // independent of later painting in the layer.
        const QImage before = window->model().activeLayer().backing().copy();
        StepLog steps(*window);
        // The point lies in the blue rectangle. With the eyedropper only the right colour may
        // change; the left colour, the pixels and the undo history stay as they were.
        window->canvas().useRightColorHere({15, 15});
        EXPECT_EQ(settings.secondary(), QColor(Qt::blue));
        EXPECT_EQ(settings.primary(), QColor(Qt::black));
        EXPECT_EQ(window->model().activeLayer().backing(), before);
        EXPECT_EQ(steps.count(), 0);
    }
    {
        auto window = CanvasTestWindow::layered({withRect(QSize(100, 80), QRectF(10, 10, 20, 20), Qt::blue, Qt::white)});
        settings.setTool(Tool::fill);
        // The eyedropper block above left the right colour blue. Filling the blue rectangle with
        // blue would change nothing, so red is set again.
        settings.setSecondary(Qt::red);
        settle(*window, 1);
        window->canvas().useRightColorHere({15, 15});
        Layer &layer = window->model().activeLayer();
        // The fill stays within the connected blue area: (15, 15) turns red while (50, 50), on the
        // white ground outside, does not.
        EXPECT_TRUE(near(layerPixel(layer, 15, 15), Qt::red, 0));
        EXPECT_TRUE(near(layerPixel(layer, 50, 50), Qt::white, 0));
        EXPECT_EQ(window->undo().undoActionName(), QStringLiteral("Fill"));
        // first() needs a list that is not empty, so the test stops here if the colour was not
        // recorded.
        ASSERT_FALSE(settings.recentColors().isEmpty());
        EXPECT_EQ(settings.recentColors().first(), QColor(Qt::red));
    }
}

} // namespace
