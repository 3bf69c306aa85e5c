// The canvas's keys through real key events: what goes first (a video, browsing, playback, the
// adjust card), the key table, Escape's steps, the character keys, nudges and the Space pan.
#include "CanvasFixture.h"
#include "CanvasViewProbe.h"

#include "canvas/CenteringClipView.h"
#include "objects/ColorString.h"
#include "support/QtPrinters.h"
#include "support/TestImages.h"

#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

// Sends synthetic key events to a canvas and checks what each press changes: the tool settings,
// the selection, floating pixels and objects, the crop frame, the undo steps and the requests the
// test window records. Events go straight to the canvas, and presses it does not accept climb to
// the window, where a filter can count them. Settings are shared with the canvas, so where a test
// switches the tool itself, runQueuedWork() or settle() comes before the next key. Coordinates
// have y pointing up, so an Up key adds to y.
class VideoPlayback;

namespace {

class CanvasKeys : public CanvasObjectFixture {};

// Sends a key press to the canvas as the window delivers it; true when the canvas (or a parent
// before the window) used it.
bool press(CanvasView &canvas, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString &text = {},
           bool autoRepeat = false)
{
    // The text travels separately from the key code, so tests of character keys must pass both.
    QKeyEvent event(QEvent::KeyPress, key, modifiers, text, autoRepeat);
    QCoreApplication::sendEvent(&canvas, &event);
    // sendEvent() returns only when delivery is over, so the flag read here is the final one.
    return event.isAccepted();
}

void release(CanvasView &canvas, int key, bool autoRepeat = false)
{
    // Qt reports a held key as repeated release and press pairs flagged as auto-repeat; the flag
    // is what tells such a release from the finger really leaving the key.
    QKeyEvent event(QEvent::KeyRelease, key, Qt::NoModifier, QString(), autoRepeat);
    QCoreApplication::sendEvent(&canvas, &event);
}

// Counts the key presses that reach the window: the keys the canvas passed on.
struct PassedOn : QObject {
    int keys = 0;
    bool eventFilter(QObject *, QEvent *event) override
    {
        // The comparison adds 1 for a key press and 0 for other events, key releases included.
        keys += event->type() == QEvent::KeyPress;
        // False lets the window handle the event as usual, so counting does not alter the
        // delivery.
        return false;
    }
};

// The canvas only asks whether a video is shown.
std::shared_ptr<VideoPlayback> someVideo()
{
    // Static, so the address stays valid for as long as a pointer to it may be held.
    static char token;
    // The aliasing constructor with an empty owner gives a pointer that tests as non-null but owns
    // nothing, so no deleter runs on the token. It must not be dereferenced: there is no
    // VideoPlayback behind it.
    return std::shared_ptr<VideoPlayback>(std::shared_ptr<void>(), reinterpret_cast<VideoPlayback *>(&token));
}

// ---- What goes first ----------------------------------------------------------------------------

TEST_F(CanvasKeys, WhilePlayingAKeyOnlyStopsPlaybackAndWithTheAdjustCardOpenKeysDoNothing)
{
    // Starts from a tool other than the brush, so that it shows whether B was acted on.
    settings.setTool(Tool::pencil);
    runQueuedWork();
    auto window = CanvasTestWindow::animation({0.5, 0.5});
    window->canvas().togglePlay();
    ASSERT_TRUE(window->status().playingFrame());
    // This press is used up by stopping the playback; the same key pressed again below does pick
    // the brush.
    press(window->canvas(), Qt::Key_B, Qt::NoModifier, QStringLiteral("b"));
    EXPECT_FALSE(window->status().playingFrame());
    EXPECT_EQ(settings.tool(), Tool::pencil);
    press(window->canvas(), Qt::Key_B, Qt::NoModifier, QStringLiteral("b"));
    EXPECT_EQ(settings.tool(), Tool::brush);

    auto still = picture(Tool::rectSelect);
    select(still->model(), QRectF(10, 10, 50, 50));
    still->status().setAdjusting(true);
    StepLog steps(*still);
    // The key counts as used although it does nothing. The point (30, 30) lies inside the
    // selection, so a Delete that got through would have cleared it.
    EXPECT_TRUE(press(still->canvas(), Qt::Key_Delete));
    EXPECT_EQ(steps.count(), 0);
    EXPECT_TRUE(near(layerPixel(still->model().activeLayer(), 30, 30), Qt::white, 0));
    EXPECT_TRUE(still->model().selection);
}

TEST_F(CanvasKeys, InViewerModeTheArrowsBrowseAlsoWhilePlayingAndShiftNudges)
{
    settings.setTool(Tool::move);
    runQueuedWork();
    // The frame size of 40 x 30 comes back below as the size of the lifted layer.
    auto window = CanvasTestWindow::animation({0.5, 0.5}, 40, 30);
    window->status().setViewing(true);
    window->canvas().togglePlay();
    press(window->canvas(), Qt::Key_Right);
    EXPECT_EQ(window->browsed, QList<int>{1});
    EXPECT_TRUE(window->status().playingFrame());  // browsing went first
    // Shift keeps the arrow from browsing, so it falls through to the playback rule, which uses it
    // up without nudging.
    press(window->canvas(), Qt::Key_Right, Qt::ShiftModifier);  // stops playing
    press(window->canvas(), Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_EQ(window->browsed, QList<int>{1});
    ASSERT_TRUE(window->model().floating);
    // Only the second Shift press moved the layer: one nudge of 10 gives x = 10, where two would
    // give 20.
    EXPECT_EQ(window->model().floating->rect, QRectF(10, 0, 40, 30));
}

TEST_F(CanvasKeys, WithAVideoShownTheKeysGoToItsControlsAndEscapeAndTabStillAct)
{
    auto window = picture(Tool::brush);
    window->status().setVideo(someVideo());
    CanvasView &canvas = window->canvas();
    PassedOn passed;
    window->installEventFilter(&passed);

    // Escape closes an open peek, with two announcements, and calls nothing else.
    window->status().toolPeek = true;
    // Created after the peek is opened, so it counts only the announcements that Escape causes.
    QSignalSpy announced(&window->status(), &EditorStatus::changed);
    press(canvas, Qt::Key_Escape);
    EXPECT_FALSE(window->status().toolPeek);
    EXPECT_EQ(announced.count(), 2);
    EXPECT_EQ(window->goBackAsks, 0);
    // With no peek left to close, Escape now asks to go back.
    press(canvas, Qt::Key_Escape);
    EXPECT_EQ(window->goBackAsks, 1);

    const bool focused = window->status().focused();
    press(canvas, Qt::Key_Tab);
    EXPECT_EQ(window->status().focused(), !focused);

    // Space and letters are offered to the video; declined, they go on past the canvas.
    window->videoKeys.clear();
    press(canvas, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    press(canvas, Qt::Key_E, Qt::NoModifier, QStringLiteral("e"));
    EXPECT_EQ(window->videoKeys, (QList<int>{Qt::Key_Space, Qt::Key_E}));
    // The counter has run since the start of the test, so 2 also shows that neither Escape nor Tab
    // reached the window.
    EXPECT_EQ(passed.keys, 2);
    EXPECT_EQ(settings.tool(), Tool::brush);
    // A Space offered to the video must not also arm the canvas's hand for panning.
    EXPECT_FALSE(CanvasViewProbe::spaceDown(canvas));
    // Taken by the video: nothing more.
    window->videoKeyAnswer = true;
    // Escape too is offered to the video first: once that accepts it, the request to go back stays
    // at the 1 from before.
    press(canvas, Qt::Key_Escape);
    EXPECT_EQ(window->goBackAsks, 1);
}

// ---- The key table ------------------------------------------------------------------------------

TEST_F(CanvasKeys, EscapeStepsBackOneLevelAtATime)
{
    auto window = picture(Tool::move);
    Layer &layer = window->model().activeLayer();
    const MarkObject box{.tool = Tool::rectangle, .a = {20, 20}, .b = {60, 60}, .left = QStringLiteral("#0000FF"),
                         .size = 2};
    // The list gets a copy of the box with the same id, so box.id still names the object in the
    // layer. Objects written directly like this are followed by objectsDidChange().
    layer.objects = {box};
    layer.objectsDidChange();
    window->model().setSelectedObjectID(box.id);
    // A selected object and a pixel selection now exist together, which gives Escape two levels to
    // undo before it may ask to go back.
    select(window->model(), QRectF(100, 50, 40, 40));
    CanvasView &canvas = window->canvas();

    press(canvas, Qt::Key_Escape);
    EXPECT_FALSE(window->model().selectedObjectID());
    EXPECT_TRUE(window->model().selection);
    press(canvas, Qt::Key_Escape);
    EXPECT_FALSE(window->model().selection);
    EXPECT_EQ(window->goBackAsks, 0);
    press(canvas, Qt::Key_Escape);
    EXPECT_EQ(window->goBackAsks, 1);

    // A peek closes first, then a crop frame goes back to the whole picture.
    settings.setCropShape(CropShape::free);
    settings.setTool(Tool::crop);
    runQueuedWork();
    // Sets the frame through the probe instead of dragging it out, so that it differs from the
    // whole picture.
    CanvasViewProbe::cropRect(canvas) = QRectF(10, 10, 50, 50);
    window->status().sidePeek = true;
    press(canvas, Qt::Key_Escape);
    EXPECT_FALSE(window->status().sidePeek);
    // Closing the peek used up the whole press; the frame is untouched until the next one.
    EXPECT_EQ(canvas.cropRect(), QRectF(10, 10, 50, 50));
    press(canvas, Qt::Key_Escape);
    EXPECT_EQ(canvas.cropRect(), QRectF(0, 0, 200, 150));
    // Still the 1 from above: resetting the frame is a step of its own and does not ask to go
    // back.
    EXPECT_EQ(window->goBackAsks, 1);
}

TEST_F(CanvasKeys, ReturnCommitsWhatThereIsAndChangesNothingElse)
{
    auto window = picture(Tool::rectSelect);
    StepLog steps(*window);
    // Taken before the key so that a repaint with any visible difference shows, even if no undo
    // step was made.
    const QImage before = window->grabCanvas();
    press(window->canvas(), Qt::Key_Return);
    EXPECT_EQ(steps.count(), 0);
    EXPECT_EQ(window->grabCanvas(), before);

    window->model().floating = floatingAt(QRectF(20, 20, 30, 30));
    // The keypad's Enter has its own key code and carries KeypadModifier, which must not count as
    // a modifier that changes the key's meaning.
    press(window->canvas(), Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_FALSE(window->model().floating);
    // The point lies inside the floating piece at (20, 20, 30, 30), so red here means it was
    // merged into the layer.
    EXPECT_TRUE(near(layerPixel(window->model().activeLayer(), 30, 30), Qt::red, 0));

    settings.setTool(Tool::crop);
    runQueuedWork();
    CanvasViewProbe::cropRect(window->canvas()) = QRectF(10, 10, 50, 40);
    press(window->canvas(), Qt::Key_Return);
    EXPECT_EQ(window->model().width, 50);
    EXPECT_EQ(window->undo().undoActionName(), QStringLiteral("Crop"));
}

TEST_F(CanvasKeys, TheBracketsStepTheToolSize)
{
    struct Case {
        QChar key;
        double from, to;
    };
    // The step grows with the size: 1 between 9 and 10, but 2 between 10 and 12, in both
    // directions. At 1 and at 400 the size stays put.
    const Case cases[] = {{u'[', 12, 10}, {u'[', 10, 9}, {u'[', 1, 1}, {u']', 9, 10}, {u']', 10, 12}, {u']', 400, 400}};
    auto window = picture(Tool::brush);
    for (const Case &c : cases) {
        SCOPED_TRACE(QString(c.key).toStdString() + " at " + std::to_string(c.from));
        // Each case sets its own starting size, so the shared window carries nothing over from the
        // case before.
        settings.setSize(c.from);
        press(window->canvas(), c.key == u'[' ? Qt::Key_BracketLeft : Qt::Key_BracketRight, Qt::NoModifier, QString(c.key));
        EXPECT_EQ(settings.size(), c.to);
    }
}

TEST_F(CanvasKeys, CharacterKeys)
{
    auto window = picture(Tool::brush);
    CanvasView &canvas = window->canvas();
    PassedOn passed;
    window->installEventFilter(&passed);
    settings.setPrimary(Qt::red);
    settings.setSecondary(Qt::blue);

    // The character is lower-cased: Shift+X swaps like X; Ctrl+X is the menus'.
    EXPECT_TRUE(press(canvas, Qt::Key_X, Qt::ShiftModifier, QStringLiteral("X")));
    EXPECT_EQ(settings.primary(), QColor(Qt::blue));
    press(canvas, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
    EXPECT_EQ(settings.primary(), QColor(Qt::red));
    EXPECT_EQ(passed.keys, 0);
    // With Ctrl held the text is a control character, not the letter x, and the press goes on to
    // the window.
    press(canvas, Qt::Key_X, Qt::ControlModifier, QStringLiteral("\x18"));
    EXPECT_EQ(settings.primary(), QColor(Qt::red));
    EXPECT_EQ(passed.keys, 1);
    // A dead key has no text yet.
    press(canvas, Qt::Key_Dead_Acute);
    EXPECT_EQ(passed.keys, 2);
    // A character no tool has, and Alt with a tool's letter.
    press(canvas, Qt::Key_1, Qt::NoModifier, QStringLiteral("1"));
    press(canvas, Qt::Key_B, Qt::AltModifier, QStringLiteral("b"));
    // B would pick the brush, which is already in use, so it is the count that shows that Alt+B
    // was passed on.
    EXPECT_EQ(passed.keys, 4);
    EXPECT_EQ(settings.tool(), Tool::brush);

    press(canvas, Qt::Key_D, Qt::NoModifier, QStringLiteral("d"));
    EXPECT_EQ(settings.primary(), QColor(Qt::black));
    EXPECT_EQ(settings.secondary(), QColor(Qt::white));
    // Tool letters are matched without regard to case as well: Shift+J picks the crop tool.
    press(canvas, Qt::Key_J, Qt::ShiftModifier, QStringLiteral("J"));
    EXPECT_EQ(settings.tool(), Tool::crop);
    press(canvas, Qt::Key_2, Qt::NoModifier, QStringLiteral("2"));
    EXPECT_EQ(settings.tool(), Tool::loupe);
}

TEST_F(CanvasKeys, ZeroMakesTheLeftColourTransparentSoTheBrushErases)
{
    auto window = picture(Tool::brush);
    settings.setSize(6);
    press(window->canvas(), Qt::Key_0, Qt::NoModifier, QStringLiteral("0"));
    EXPECT_EQ(settings.primary(), transparentColor());
    EXPECT_EQ(settings.primary().alpha(), 0);
    // The stroke is 6 wide along y = 50, so (70, 50) is in its middle and (70, 80) is well clear
    // of it.
    window->drawThrough({{20, 50}, {120, 50}});
    EXPECT_EQ(layerPixel(window->model().activeLayer(), 70, 50).alpha(), 0);
    EXPECT_TRUE(near(layerPixel(window->model().activeLayer(), 70, 80), Qt::white, 0));
}

// ---- Nudges -------------------------------------------------------------------------------------

TEST_F(CanvasKeys, ACropFrameMovesOnlyWhereItStaysInsideThePicture)
{
    struct Case {
        const char *name;
        int key;
        Qt::KeyboardModifiers modifiers;
        QRectF frame;
    };
    // The frame starts at (0, 40) with size 50 x 30, touching the left edge. Left would need x =
    // -1 and is refused; Shift+Up goes from y = 40 to 50, with the top at 80 still inside the
    // height of 150.
    const Case cases[] = {
        {"towards the edge it touches", Qt::Key_Left, Qt::NoModifier, QRectF(0, 40, 50, 30)},
        {"away from it", Qt::Key_Right, Qt::NoModifier, QRectF(1, 40, 50, 30)},
        {"up by 10", Qt::Key_Up, Qt::ShiftModifier, QRectF(0, 50, 50, 30)},
        {"down by 10", Qt::Key_Down, Qt::ShiftModifier, QRectF(0, 30, 50, 30)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new window for each case, so that every nudge starts from the same frame.
        auto window = picture(Tool::crop);
        CanvasViewProbe::cropRect(window->canvas()) = QRectF(0, 40, 50, 30);
        press(window->canvas(), c.key, c.modifiers);
        EXPECT_EQ(window->canvas().cropRect(), c.frame);
    }
}

TEST_F(CanvasKeys, NudgingObjectsMovesWhatTheyShowAndQuickNudgesMakeOneStep)
{
    auto window = picture(Tool::move, 600, 400);
    Layer &layer = window->model().activeLayer();
    MarkObject loupe{.tool = Tool::loupe, .a = {100, 100}, .b = {250, 150}, .size = 80};
    const MarkObject text{.tool = Tool::text, .a = {300, 300}, .b = {300, 300}, .left = QStringLiteral("#000000"),
                          .size = 1, .text = QStringLiteral("Hi"), .font = settings.font(),
                          .ink = QStringLiteral("#000000")};
    const MarkObject arrow{.tool = Tool::arrow, .a = {400, 100}, .b = {500, 150}, .left = QStringLiteral("#000000"),
                           .size = 4};
    // The loupe is stored with its magnified picture already rendered, so the test can tell
    // whether a nudge renders it again.
    layer.objects = {window->model().renderLoupePicture(loupe), text, arrow};
    layer.objectsDidChange();
    // Reads the stored loupe back, so that the comparison below uses the picture and id the layer
    // really holds.
    loupe = layer.objects[0];
    CanvasView &canvas = window->canvas();

    window->model().setSelectedObjectID(loupe.id);
    press(canvas, Qt::Key_Right, Qt::ShiftModifier);
    // For a loupe, a is the spot it magnifies and b its lens. Only the lens moves, and since the
    // source stays, so does the picture.
    EXPECT_EQ(layer.objects[0].a, QPointF(100, 100));
    EXPECT_EQ(layer.objects[0].b, QPointF(260, 150));
    EXPECT_EQ(layer.objects[0].picture, loupe.picture);

    window->model().setSelectedObjectID(text.id);
    press(canvas, Qt::Key_Up);
    EXPECT_EQ(layer.objects[1].a, QPointF(300, 301));

    window->model().setSelectedObjectID(arrow.id);
    // Closes the edit left open by the earlier nudges, so the arrow's step is counted on its own.
    window->model().closeObjectEdit();
    StepLog steps(*window);
    press(canvas, Qt::Key_Down);
    press(canvas, Qt::Key_Down);
    // Both ends move by the same amount: two presses of 1 take y from 100 to 98 and from 150 to
    // 148.
    EXPECT_EQ(layer.objects[2].a, QPointF(400, 98));
    EXPECT_EQ(layer.objects[2].b, QPointF(500, 148));
    // Nudges of an object in quick succession join into one undo step, unlike those of a lifted
    // layer.
    EXPECT_EQ(steps.count(), 1);
    EXPECT_EQ(steps.last(), QStringLiteral("Edit Arrow"));
}

TEST_F(CanvasKeys, WithTheMoveToolAndNothingSelectedAnArrowLiftsTheWholeLayer)
{
    auto window = CanvasTestWindow::layered({withRect(QSize(100, 80), QRectF(10, 10, 20, 20), Qt::red, Qt::white)});
    settings.setTool(Tool::move);
    settle(*window, 1);
    StepLog steps(*window);
    press(window->canvas(), Qt::Key_Right);
    ASSERT_TRUE(window->model().floating);
    EXPECT_TRUE(window->model().floating->isWholeLayer);
    // The lifted piece has the full layer size, not that of the red square, and has moved by 1.
    EXPECT_EQ(window->model().floating->rect, QRectF(1, 0, 100, 80));
    EXPECT_EQ(steps.count(), 1);
    EXPECT_EQ(steps.last(), QStringLiteral("Nudge"));
    press(window->canvas(), Qt::Key_Right);
    EXPECT_EQ(window->model().floating->rect, QRectF(2, 0, 100, 80));
    EXPECT_EQ(steps.count(), 2);  // every press its own step
    // Two undos for two steps: the first takes back the second nudge, the second also puts the
    // layer down again.
    window->undo().undo();
    window->undo().undo();
    EXPECT_FALSE(window->model().floating);
    // (15, 15) is red only if the square, which begins at 10, is back in the layer's own pixels.
    EXPECT_TRUE(near(layerPixel(window->model().activeLayer(), 15, 15), Qt::red, 0));

    // With another tool and nothing selected, nothing moves.
    settings.setTool(Tool::brush);
    runQueuedWork();
    press(window->canvas(), Qt::Key_Right);
    EXPECT_FALSE(window->model().floating);
}

// ---- Space and Tab ------------------------------------------------------------------------------

TEST_F(CanvasKeys, SpaceHeldUnderAutoRepeatKeepsTheHandUntilTheRealReleaseOrFocusLoss)
{
    // The picture is large to give the pan room to scroll.
    auto window = picture(Tool::brush, 2000, 1500);
    // The last part of the test needs a real focus change, so the window must be active and the
    // canvas focused.
    window->showActive();
    CanvasView &canvas = window->canvas();
    canvas.setFocus();
    press(canvas, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    // Each round is what Qt sends while a key is held: a repeat release, then a repeat press. If
    // the canvas took the release as real, the hand would drop out between the two.
    for (int i = 0; i < 3; ++i) {
        release(canvas, Qt::Key_Space, true);
        EXPECT_TRUE(CanvasViewProbe::spaceDown(canvas));
        press(canvas, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "), true);
    }
    EXPECT_EQ(canvas.cursor().shape(), Qt::OpenHandCursor);
    const QPointF origin = window->clip().boundsOrigin();
    window->press({500, 500});
    // The same press without Space would start a brush stroke.
    EXPECT_TRUE(std::holds_alternative<CanvasDrag::Pan>(canvas.drag()));
    window->dragTo({450, 450});
    EXPECT_NE(window->clip().boundsOrigin(), origin);
    window->release({450, 450});
    // White where the press landed shows that the drag only scrolled and left no paint.
    EXPECT_TRUE(near(layerPixel(window->model().activeLayer(), 500, 500), Qt::white, 0));
    release(canvas, Qt::Key_Space);
    EXPECT_FALSE(CanvasViewProbe::spaceDown(canvas));

    // A release that goes to another widget: losing the focus ends the pan.
    QLineEdit field(window.get());
    field.show();
    press(canvas, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    ASSERT_TRUE(CanvasViewProbe::spaceDown(canvas));
    // No release of Space is sent to the canvas here, so the focus loss alone must clear the
    // state.
    field.setFocus();
    EXPECT_FALSE(CanvasViewProbe::spaceDown(canvas));
}

TEST_F(CanvasKeys, TabReachesTheCanvasAndTogglesFullViewInsteadOfMovingTheFocus)
{
    auto window = picture(Tool::brush);
    // Gives Tab another widget to move to; without one the canvas would keep the focus whatever it
    // did with the key.
    QLineEdit field(window.get());
    field.show();
    window->showActive();
    window->canvas().setFocus();
    ASSERT_TRUE(window->canvas().hasFocus());
    const bool focused = window->status().focused();
    // QWidget::event() normally turns Tab into a focus change before keyPressEvent() runs, so the
    // canvas has to step in earlier to get the key.
    QTest::keyClick(&window->canvas(), Qt::Key_Tab);
    EXPECT_TRUE(window->canvas().hasFocus());
    EXPECT_EQ(window->status().focused(), !focused);
    // Qt delivers Shift+Tab as Key_Backtab, a different key code, and it has to toggle the full
    // view too.
    QTest::keyClick(&window->canvas(), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_TRUE(window->canvas().hasFocus());
    EXPECT_EQ(window->status().focused(), focused);
}

} // namespace
