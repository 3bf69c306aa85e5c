// The scroll wheel and the pinch: Qt's wheel events read as records, what the canvas makes of a
// record (zoom, browse, or left to the scroll view), browsing in viewer mode with the wheel and the
// keys, and real wheel and gesture events through the scroll view.
#include "CanvasFixture.h"
#include "CanvasViewProbe.h"

#include "canvas/CenteringClipView.h"
#include "canvas/WheelRecord.h"
#include "support/QtPrinters.h"
#include "support/TestImages.h"

#include <QDialog>
#include <QNativeGestureEvent>
#include <QPointingDevice>
#include <QWheelEvent>

#include <climits>
#include <cmath>

#include <gtest/gtest.h>

namespace {

// Both helpers hand out a window of its own for each call, while the settings object used by the
// tests is shared between the windows of one test. The viewer helper starts from the edit-mode
// one, so its picture is also 3000 by 2000 and settled at zoom 1 before the status changes.
class CanvasWheel : public CanvasObjectFixture {
protected:
    // A picture larger than the window at zoom 1, fitting off, in edit mode.
    std::unique_ptr<CanvasTestWindow> large()
    {
        auto window = picture(Tool::brush, 3000, 2000);
        settle(*window, 1);
        return window;
    }
    // The same in viewer mode, fitted or zoomed in.
    std::unique_ptr<CanvasTestWindow> viewer(bool fitted)
    {
        auto window = large();
        window->status().setViewing(true);
        window->status().setFitsWindow(fitted);
        // Lets work queued by the two status changes finish, so a test that reads the zoom or the
        // origin right away sees the final state.
        runQueuedWork();
        return window;
    }
};

// The device is static because each event keeps a pointer to it, so it has to outlive the events.
// Its type, TouchPad, is what sets these events apart from those of the primary pointing device
// when a row has no scroll phase to go by.
const QPointingDevice &touchpad()
{
    static const QPointingDevice device(QStringLiteral("test touchpad"), 4242, QInputDevice::DeviceType::TouchPad,
                                        QPointingDevice::PointerType::Finger,
                                        QInputDevice::Capability::Position | QInputDevice::Capability::Scroll, 1, 3);
    return device;
}

// The same point serves as local and global position, so only the local one is meaningful here. A
// null device means the primary pointing device.
std::unique_ptr<QWheelEvent> wheelEvent(QPointF at, QPoint pixels, QPoint angle,
                                        Qt::KeyboardModifiers modifiers = Qt::NoModifier,
                                        Qt::ScrollPhase phase = Qt::NoScrollPhase,
                                        const QPointingDevice *device = nullptr)
{
    return std::make_unique<QWheelEvent>(at, at, pixels, angle, Qt::NoButton, modifiers, phase, false,
                                         Qt::MouseEventNotSynthesized,
                                         device ? device : QPointingDevice::primaryPointingDevice());
}

// A wheel event at a point of the clip (y-down), delivered as the window does: to the viewport.
void sendWheel(CanvasTestWindow &window, QPointF clipPoint, QPoint pixels, QPoint angle,
               Qt::KeyboardModifiers modifiers = Qt::NoModifier, Qt::ScrollPhase phase = Qt::NoScrollPhase,
               const QPointingDevice *device = nullptr)
{
    // sendEvent delivers before it returns and does not take ownership, so the event can be freed
    // at the end of this function.
    const std::unique_ptr<QWheelEvent> event = wheelEvent(clipPoint, pixels, angle, modifiers, phase, device);
    QCoreApplication::sendEvent(&window.clip(), event.get());
}

// The flags stay at their defaults, which makes this the record of a classic wheel: not precise,
// no gesture, no momentum, no partial notch.
WheelRecord lines(double dy, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    return WheelRecord{.dy = dy, .modifiers = modifiers};
}

// ---- Reading Qt's events ---------------------------------------------------------------------

TEST(WheelConverter, QtsWheelEventsAsRecords)
{
    // Fields up to the touchpad flag build the event; the delta and the four flags after it are
    // what the record must hold.
    struct Case {
        const char *name;
        QPoint pixels, angle;
        Qt::KeyboardModifiers modifiers;
        Qt::ScrollPhase phase;
        bool touchpad;
        double dy;
        bool precise, gesture, momentum, partial;
    };
    // One converter throughout: the rows of a classic wheel carry into each other.
    const Case cases[] = {
        {"a mouse notch", {}, {0, 120}, Qt::NoModifier, Qt::NoScrollPhase, false, 1, false, false, false, false},
        {"a quarter notch", {}, {0, 30}, Qt::NoModifier, Qt::NoScrollPhase, false, 0, false, false, false, true},
        {"a second quarter", {}, {0, 30}, Qt::NoModifier, Qt::NoScrollPhase, false, 0, false, false, false, true},
        {"a third quarter", {}, {0, 30}, Qt::NoModifier, Qt::NoScrollPhase, false, 0, false, false, false, true},
        {"the fourth quarter", {}, {0, 30}, Qt::NoModifier, Qt::NoScrollPhase, false, 1, false, false, false, false},
        {"half a notch", {}, {0, 60}, Qt::NoModifier, Qt::NoScrollPhase, false, 0, false, false, false, true},
        // Turned back: the half forward is dropped, so two halves back make a notch.
        {"half back", {}, {0, -60}, Qt::NoModifier, Qt::NoScrollPhase, false, 0, false, false, false, true},
        {"another half back", {}, {0, -60}, Qt::NoModifier, Qt::NoScrollPhase, false, -1, false, false, false, false},
        {"two notches at once", {}, {0, -240}, Qt::NoModifier, Qt::NoScrollPhase, false, -2, false, false, false, false},
        {"Alt turns the axes", {}, {120, 0}, Qt::AltModifier, Qt::NoScrollPhase, false, 1, false, false, false, false},
        {"a pixel delta in a gesture", {0, -7}, {0, -56}, Qt::NoModifier, Qt::ScrollUpdate, false, -7, true, true, false,
         false},
        {"a touchpad without phase", {}, {0, 80}, Qt::NoModifier, Qt::NoScrollPhase, true, 10, true, true, false, false},
        {"momentum", {0, 5}, {0, 40}, Qt::NoModifier, Qt::ScrollMomentum, true, 5, true, false, true, false},
    };
    // The order of the rows matters. Four quarters of 30 add up to 120, one notch, and leave
    // nothing over, so the half notch after them starts from zero. Moving or removing a row
    // changes what the later ones expect. The touchpad row has no pixels, so its angle is turned
    // into points: 80 / 8 = 10.
    WheelConverter converter;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<QWheelEvent> event =
            wheelEvent({10, 10}, c.pixels, c.angle, c.modifiers, c.phase, c.touchpad ? &touchpad() : nullptr);
        // Qt's timestamps count milliseconds and the record counts seconds, so 2500 must come out
        // as 2.5.
        event->setTimestamp(2500);
        // The anchor passed in differs from the event's own position (10, 10), which shows that
        // the record takes the argument and not the position.
        const WheelRecord record = converter.convert(*event, QPointF(30, 40));
        EXPECT_EQ(record.dy, c.dy);
        EXPECT_EQ(record.precise, c.precise);
        EXPECT_EQ(record.gesture, c.gesture);
        EXPECT_EQ(record.momentum, c.momentum);
        EXPECT_EQ(record.partial, c.partial);
        EXPECT_EQ(record.modifiers, c.modifiers);
        EXPECT_EQ(record.time, 2.5);
        EXPECT_EQ(record.anchor, QPointF(30, 40));
    }
}

// ---- What the canvas makes of a record -------------------------------------------------------

TEST_F(CanvasWheel, InEditModeTheWheelZoomsInStepsAndCtrlByAFactor)
{
    // The flag tells whether the canvas keeps the record; the zoom is the one expected afterwards,
    // starting from 1.
    struct Case {
        const char *name;
        WheelRecord wheel;
        bool used;
        double zoom;
    };
    // Plain wheel: a step is a factor of 1.15, a coarse 0.3 still makes a whole step, -7 is held
    // to three steps, and 12 precise points make 1.2 steps. With Ctrl or Alt the factor is linear:
    // 3 lines give 1 + 0.3 = 1.3, as do 30 precise points. The result is held between 0.5 and 2,
    // so 20 lines (1 + 2 = 3) give 2 and -8 lines (1 - 0.8 = 0.2) give 0.5.
    const Case cases[] = {
        {"a coarse 0.3", lines(0.3), true, 1.15},
        {"-7 lines", lines(-7), true, std::pow(1.15, -3)},
        {"precise 12 points", WheelRecord{.dy = 12, .precise = true}, true, std::pow(1.15, 1.2)},
        {"Ctrl 20 lines", lines(20, Qt::ControlModifier), true, 2},
        {"Ctrl -8 lines", lines(-8, Qt::ControlModifier), true, 0.5},
        {"Alt 3 lines", lines(3, Qt::AltModifier), true, 1.3},
        {"Ctrl precise 30 points", WheelRecord{.dy = 30, .precise = true, .modifiers = Qt::ControlModifier}, true, 1.3},
        {"Shift", lines(3, Qt::ShiftModifier), false, 1},
        {"a trackpad gesture", WheelRecord{.dy = 12, .precise = true, .gesture = true}, false, 1},
        {"momentum", WheelRecord{.dy = 12, .precise = true, .momentum = true}, false, 1},
        {"nothing vertical", lines(0), false, 1},
        {"part of a notch", WheelRecord{.partial = true}, true, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto window = large();
        // Fitting is switched on only to see whether a zoom turns it off. Queued work is not run
        // afterwards, so the zoom is still expected to be 1 when the record arrives.
        window->status().setFitsWindow(true);
        // True keeps the record from the scroll view. Part of a notch is used although it changes
        // nothing, or the picture would scroll while the notch is still being gathered.
        const bool used = window->canvas().handleWheel(c.wheel);
        EXPECT_EQ(used, c.used);
        EXPECT_NEAR(window->canvas().zoom(), c.zoom, 1e-9);
        // Only a real zoom ends fitting; rows that expect a zoom of 1 must leave it on.
        EXPECT_EQ(window->status().fitsWindow(), c.zoom == 1);
        EXPECT_TRUE(window->browsed.isEmpty());
    }
}

TEST_F(CanvasWheel, ADragUnderWaySwallowsTheWheel)
{
    // The press has no release yet, so the drag is still open when the wheel turns. The record
    // must count as used, or the scroll view would move the picture under the drag.
    auto window = large();
    window->press({100, 100});
    EXPECT_TRUE(window->canvas().handleWheel(lines(2)));
    EXPECT_EQ(window->canvas().zoom(), 1);
    window->release({100, 100});
}

TEST_F(CanvasWheel, InViewerModeAFittedPictureBrowsesAndAZoomedOneScrolls)
{
    // The coasting record follows the swipe by 0.05 seconds, as the tail of the same movement, and
    // must not count as a second swipe.
    const WheelRecord swipe{.dy = -40, .precise = true, .gesture = true, .time = 1};
    const WheelRecord coasting{.dy = -40, .precise = true, .momentum = true, .time = 1.05};
    const WheelRecord notch = lines(-1);
    {
        auto window = viewer(true);
        const double fitted = window->canvas().zoom();
        EXPECT_TRUE(window->canvas().handleWheel(swipe));
        EXPECT_TRUE(window->canvas().handleWheel(coasting));  // swallowed, no step
        EXPECT_EQ(window->browsed, QList<int>{1});
        EXPECT_TRUE(window->canvas().handleWheel(notch));
        // The list grows over the whole block: the second 1 comes from the notch, and the reversed
        // notch below adds -1.
        EXPECT_EQ(window->browsed, (QList<int>{1, 1}));
        settings.setReverseBrowsing(true);
        EXPECT_TRUE(window->canvas().handleWheel(notch));
        EXPECT_EQ(window->browsed, (QList<int>{1, 1, -1}));
        EXPECT_EQ(window->canvas().zoom(), fitted);
    }
    {
        // The settings outlive the first window, so without this reset the notch in this block
        // would browse by -1.
        settings.setReverseBrowsing(false);
        auto window = viewer(false);
        // False hands the record to the scroll view, which the real event at the end of this block
        // confirms.
        EXPECT_FALSE(window->canvas().handleWheel(swipe));
        EXPECT_FALSE(window->canvas().handleWheel(coasting));
        EXPECT_TRUE(window->canvas().handleWheel(notch));  // a classic wheel still browses
        EXPECT_EQ(window->browsed, QList<int>{1});
        // The same swipe, as Qt delivers it, scrolls.
        const QPointF origin = window->clip().boundsOrigin();
        // The angle is eight times the pixel delta, as in the converter's rows. The origin has to
        // move by the full 40 pixels, and the browsed list keeps only the step of the notch.
        sendWheel(*window, {400, 300}, {0, -40}, {0, -320}, Qt::NoModifier, Qt::ScrollUpdate, &touchpad());
        EXPECT_EQ(window->clip().boundsOrigin(), origin + QPointF(0, -40));
        EXPECT_EQ(window->browsed, QList<int>{1});
        EXPECT_EQ(window->canvas().zoom(), 1);
    }
}

// ---- Real events through the scroll view -----------------------------------------------------

TEST_F(CanvasWheel, TheScrollViewOffersEveryWheelEventToTheCanvasAndScrollsWhatItDeclines)
{
    auto window = large();
    const QPointF origin = window->clip().boundsOrigin();
    // Shift is never the canvas's: the wheel scrolls sideways.
    sendWheel(*window, {400, 300}, {}, {0, -120}, Qt::ShiftModifier);
    EXPECT_EQ(window->canvas().zoom(), 1);
    // Only the direction is checked, since how far a notch scrolls is the scroll view's affair; y
    // must not move at all.
    EXPECT_GT(window->clip().boundsOrigin().x(), origin.x());
    EXPECT_EQ(window->clip().boundsOrigin().y(), origin.y());

    // Alt with the delta in x (as X11 delivers it) still zooms.
    sendWheel(*window, {400, 300}, {}, {120, 0}, Qt::AltModifier);
    // One notch with Alt uses the linear factor, 1 + 0.1, and not the 1.15 of the plain wheel.
    EXPECT_NEAR(window->canvas().zoom(), 1.1, 1e-9);
}

TEST_F(CanvasWheel, OverTheBackdropTheWheelZoomsAboutThePointer)
{
    // Wider than the window and not as high: centred vertically, the backdrop above and below.
    auto window = picture(Tool::brush, 3000, 200);
    settle(*window, 1);
    const QPointF pointer(300, 50);
    // Makes sure the pointer really lies above the picture; otherwise the test would pass without
    // touching the backdrop.
    ASSERT_LT(pointer.y(), window->canvas().pos().y());
    // Read before the zoom, so that the point under the pointer can be compared with the one found
    // there afterwards.
    const QPointF under = window->canvasPointAtClip(pointer);
    // 240 is two notches, hence two steps: 1.15 * 1.15 = 1.3225.
    sendWheel(*window, pointer, {}, {0, 240});
    EXPECT_NEAR(window->canvas().zoom(), std::pow(1.15, 2), 1e-9);
    const QPointF after = window->canvasPointAtClip(pointer);
    EXPECT_NEAR(after.x(), under.x(), 1);  // vertically the picture stays centred
}

TEST_F(CanvasWheel, APinchZoomsByItsMagnificationAboutThePointer)
{
    auto window = large();
    // Starting at 2 tells a relative pinch from an absolute one: a magnification of 0.5 gives 2 *
    // (1 + 0.5) = 3.
    settle(*window, 2);
    window->status().setFitsWindow(true);
    CanvasView &canvas = window->canvas();
    // The same picture point in two systems. The event needs the widget's coordinates, which
    // change with the zoom; the clip's stay put and serve to look under the pointer afterwards.
    // Both must be taken before the pinch.
    const QPointF pointer = window->clipPointOf({300, 200});
    const QPointF at = window->widgetPointOf({300, 200});
    QNativeGestureEvent pinch(Qt::ZoomNativeGesture, QPointingDevice::primaryPointingDevice(), 2, at, at,
                              canvas.mapToGlobal(at), 0.5, QPointF());
    QCoreApplication::sendEvent(&canvas, &pinch);
    EXPECT_TRUE(pinch.isAccepted());
    EXPECT_DOUBLE_EQ(canvas.zoom(), 3);
    EXPECT_FALSE(window->status().fitsWindow());
    // The picture point (300, 200) must still be under the pointer, to half a picture pixel.
    const QPointF under = window->canvasPointAtClip(pointer);
    EXPECT_NEAR(under.x(), 300, 0.5);
    EXPECT_NEAR(under.y(), 200, 0.5);

    // A rotation travels the same road as the pinch but must leave the zoom at 3.
    QNativeGestureEvent rotate(Qt::RotateNativeGesture, QPointingDevice::primaryPointingDevice(), 2, at, at,
                               canvas.mapToGlobal(at), 10, QPointF());
    QCoreApplication::sendEvent(&canvas, &rotate);
    EXPECT_DOUBLE_EQ(canvas.zoom(), 3);
}

// ---- Browsing ---------------------------------------------------------------------------------

TEST_F(CanvasWheel, BrowsingNeedsEveryOneOfItsConditions)
{
    // Each row breaks one condition in a viewer window that is otherwise ready to browse.
    struct Case {
        const char *name;
        std::function<void(CanvasTestWindow &)> spoil;
    };
    // Declared outside the table because the sheet's lambda stores its dialog here, for the loop
    // to delete at the end of that row.
    QDialog *sheet = nullptr;
    const Case cases[] = {
        {"nothing spoilt", [](CanvasTestWindow &) {}},
        {"not viewing", [](CanvasTestWindow &w) { w.status().setViewing(false); }},
        {"the welcome card", [](CanvasTestWindow &w) { w.status().setIsWelcome(true); }},
        {"no browse callback", [](CanvasTestWindow &w) { w.canvas().onBrowse = nullptr; }},
        {"typing", [](CanvasTestWindow &w) { w.canvas().openTextEditor(std::nullopt, {50, 50}); }},
        {"adjusting", [](CanvasTestWindow &w) { w.status().setAdjusting(true); }},
        {"a crop frame", [](CanvasTestWindow &w) { CanvasViewProbe::cropRect(w.canvas()) = QRectF(0, 0, 50, 50); }},
        {"a floating selection", [](CanvasTestWindow &w) { w.model().floating = floatingAt(QRectF(0, 0, 20, 20)); }},
        {"a selected object",
         [](CanvasTestWindow &w) {
             const MarkObject box{.tool = Tool::rectangle, .a = {10, 10}, .b = {40, 40}, .size = 2};
             w.model().activeLayer().objects = {box};
             // The list was replaced directly, so the layer is told before the new object is
             // selected by its id.
             w.model().activeLayer().objectsDidChange();
             w.model().setSelectedObjectID(box.id);
         }},
        {"a sheet",
         [&](CanvasTestWindow &w) {
             sheet = new QDialog(&w);
             // Modality has to be set before the dialog is shown; on a visible window Qt applies
             // it only after a hide and a new show.
             sheet->setWindowModality(Qt::WindowModal);
             sheet->show();
         }},
        {"a drag", [](CanvasTestWindow &w) { w.press({100, 100}); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto window = viewer(true);
        // Proves that browsing works before the row spoils it, so a later refusal can only come
        // from the spoiling.
        ASSERT_TRUE(window->canvas().browsesInViewer());
        c.spoil(*window);
        // The first row is the control and is recognised by its name, so renaming it there means
        // renaming it here.
        const bool spoilt = std::string_view(c.name) != "nothing spoilt";
        EXPECT_EQ(window->canvas().browsesInViewer(), !spoilt);
        // The key must follow the same conditions: refused when browsing is off, taken when it is
        // on.
        EXPECT_EQ(window->canvas().browseKey(Qt::Key_Right), !spoilt);
        // Cleans up what a row left open, a drag or a text editor, while its window still exists.
        if (!CanvasDrag::isNone(window->canvas().drag()))
            window->canvas().endLostDrag();
        window->canvas().commitText(true);
        // The dialog is a child of the window, so it is deleted before the window goes. The
        // exchange leaves null behind, and deleting null in the other rows does nothing.
        delete std::exchange(sheet, nullptr);
    }
}

TEST_F(CanvasWheel, TheBrowseKeys)
{
    struct Case {
        int key;
        int steps, reversed;
    };
    // Home and End send the limits of int in both settings, and Left and Right keep their
    // direction too. Only the vertical keys and the page keys turn round.
    const Case cases[] = {
        {Qt::Key_Home, INT_MIN, INT_MIN}, {Qt::Key_End, INT_MAX, INT_MAX}, {Qt::Key_Left, -1, -1},
        {Qt::Key_Right, 1, 1},           {Qt::Key_Up, -1, 1},            {Qt::Key_PageUp, -1, 1},
        {Qt::Key_Down, 1, -1},           {Qt::Key_PageDown, 1, -1},
    };
    // One window serves both passes, so the reverse setting must take effect on a canvas that
    // already exists.
    auto window = viewer(true);
    for (const bool reverse : {false, true}) {
        settings.setReverseBrowsing(reverse);
        for (const Case &c : cases) {
            SCOPED_TRACE(std::to_string(c.key) + (reverse ? " reversed" : ""));
            // Emptied for each key, so the comparison also catches a key that browses twice.
            window->browsed.clear();
            EXPECT_TRUE(window->canvas().browseKey(c.key));
            EXPECT_EQ(window->browsed, QList<int>{reverse ? c.reversed : c.steps});
        }
        window->browsed.clear();
        // Keys that do not browse are refused, which leaves them to other handlers, and the
        // callback stays silent.
        EXPECT_FALSE(window->canvas().browseKey(Qt::Key_Space));
        EXPECT_FALSE(window->canvas().browseKey(Qt::Key_B));
        EXPECT_TRUE(window->browsed.isEmpty());
    }
}

} // namespace
