// Grabs of the test window in the light and the dark palette, saved for looking at
// (tools/screenshots.sh makes them at one and two pixels per point).
#include "CanvasTestWindow.h"
#include "CanvasViewProbe.h"
#include "SharedSettingsGuard.h"

#include "canvas/CanvasTextView.h"
#include "panels/palette/Palette.h"
#include "support/QtPrinters.h"
#include "support/TestImages.h"
#include "support/TestPalettes.h"

#include <QLinearGradient>
#include <QPainter>
#include <QScrollBar>
#include <QTest>

#include <cmath>

#include <gtest/gtest.h>

namespace {

// Renders test windows in the light and the dark palette and saves each as an image; apart from
// the first test, which also checks pixels and scroll bars, little is asserted and the pictures
// are there to be looked at. The other tests go through inEachLook, a local shoot helper and
// shootLandscape, which builds a new window, lets the scene change it, then grabs and saves it.
// Tool settings are shared and outlive a window, so a scene sets whatever it depends on before or
// inside its callback. Gesture points are canvas points with y running upwards from the bottom,
// while the pictures are painted in image rows running down from the top.
struct Look {
    const char *name;
    QPalette palette;
};

// Shared settings put back afterwards; no Full View, the grid on.
class CanvasScreenshots : public ::testing::Test {
protected:
    // Runs before a test builds its window, so that the window starts from these values. The last
    // Full View state is held by EditorStatus and not by a setting, which is why it is cleared
    // here by hand and again in TearDown.
    void SetUp() override
    {
        settings.setFullViewOnStart(false);
        settings.setShowGrid(true);
        EditorStatus::resetLastFullView();
    }
    void TearDown() override { EditorStatus::resetLastFullView(); }

    // Has to stay declared above `settings`: members are initialised in this order, and the
    // reference below is taken from the guard. GoogleTest builds a new fixture for each test, so
    // each one gets a guard of its own.
    SharedSettingsGuard guard;
    ToolSettings &settings = guard.settings();
};

// Takes one large window through two states, fitted and at zoom 4, and checks both grabs against
// the backdrop colour of the same palette.
TEST_F(CanvasScreenshots, ALargePictureAtFitAndZoomedInOverTheBackdrop)
{
    settings.setShrinkToFit(true);
    const Look looks[] = {{"light", TestPalettes::light()}, {"dark", TestPalettes::dark()}};
    for (const Look &look : looks) {
        SCOPED_TRACE(look.name);
        // Declared before the window, so the palette is in force while the window is built, shown
        // and grabbed, and is put back only after the window is gone.
        TestPalettes::ScopedAppPalette palette(look.palette);
        auto window = CanvasTestWindow::blank(4000, 3000);
        window->showActive();
        const QColor backdrop = Palette::backdrop.resolve(look.palette);

        QImage fit = window->grab();
        window->saveGrab(QStringLiteral("canvas-fit-") + QLatin1String(look.name));
        EXPECT_FALSE(window->scroll().horizontalBar()->isVisible());
        EXPECT_FALSE(window->scroll().verticalBar()->isVisible());
        // Grabs are in device pixels, so a position in points is multiplied by the ratio: at two
        // pixels per point, 990 and 790 become 1980 and 1580. The sample at 2, 2 needs no scaling,
        // being close to the corner at either ratio.
        const qreal dpr = fit.devicePixelRatio();
        EXPECT_EQ(TestImages::pixel(fit, 2, 2), backdrop);
        EXPECT_EQ(TestImages::pixel(fit, int(990 * dpr), int(790 * dpr)), backdrop);

        // Fit is switched off before the zoom is set, so that the picture is held at 4 and not at
        // the size that fits. It then measures 16000 × 12000 points, far more than the window
        // shows, and both scroll bars must appear.
        window->status().setFitsWindow(false);
        window->canvas().setZoom(4);
        // The layout after a zoom is partly left to queued work; the grab and the scroll bar
        // values below are read only once that has run.
        runQueuedWork();
        QImage zoomed = window->grab();
        window->saveGrab(QStringLiteral("canvas-zoom4-") + QLatin1String(look.name));
        QScrollBar *h = window->scroll().horizontalBar();
        QScrollBar *v = window->scroll().verticalBar();
        EXPECT_TRUE(h->isVisible());
        EXPECT_TRUE(v->isVisible());
        // Zoomed about the middle of a centred picture: both thumbs stay in the middle.
        EXPECT_NEAR(h->value(), h->maximum() / 2.0, 2);
        // Half of an odd maximum is not a whole number and positions are rounded, hence the
        // tolerance of 2.
        EXPECT_NEAR(v->value(), v->maximum() / 2.0, 2);
        EXPECT_NE(TestImages::pixel(zoomed, 2, 2), backdrop);  // the picture covers the window
    }
}

// A two-layer picture: a gradient landscape and, above it, a half-opaque disc on transparency.
std::unique_ptr<CanvasTestWindow> landscape()
{
    // A QImage made this way starts with undefined pixels. The two opaque fills below cover rows 0
    // to 259 and 260 to 399, so the whole picture is written; if one of them shrinks, fill the
    // image first.
    QImage bottom(600, 400, QImage::Format_RGBA8888_Premultiplied);
    {
        // The inner block ends the painter before the image is copied into the list of layers; an
        // image should not be handed on while a painter is still open on it.
        QPainter p(&bottom);
        QLinearGradient sky(0, 0, 0, 260);
        sky.setColorAt(0, QColor(70, 130, 200));
        sky.setColorAt(1, QColor(200, 225, 245));
        p.fillRect(QRect(0, 0, 600, 260), sky);
        p.fillRect(QRect(0, 260, 600, 140), QColor(90, 150, 70));
    }
    QImage top = TestImages::filled(600, 400, Qt::transparent);
    {
        QPainter p(&top);
        p.setRenderHint(QPainter::Antialiasing);
        // Alpha 200 of 255 is about 78 %. The layer's own opacity of 0.9, set further down, brings
        // the disc to about 71 %, so both kinds of transparency take part in each scene.
        p.setBrush(QColor(250, 200, 40, 200));
        p.setPen(Qt::NoPen);
        // The disc is centred on 450, 110 in image rows. In canvas points, counted from the bottom
        // of the 400 high picture, that is 450, 290, which is where the scenes below aim at it.
        p.drawEllipse(QRectF(380, 40, 140, 140));
        p.fillRect(QRect(0, 330, 180, 70), Qt::transparent);
    }
    // Layers are listed from the bottom up: index 0 is the landscape and back() is the disc's
    // layer.
    auto window = CanvasTestWindow::layered({bottom, top});
    window->model().layers.back()->opacity = 0.9;
    return window;
}

// Selections and floating selections take their outline as a path, so a plain rectangle is wrapped
// in one here.
QPainterPath boxPath(QRectF rect)
{
    QPainterPath path;
    path.addRect(rect);
    return path;
}

// Runs `body` in the light and in the dark palette, with the file-name suffix of each.
void inEachLook(const std::function<void(const QString &suffix)> &body)
{
    const Look looks[] = {{"light", TestPalettes::light()}, {"dark", TestPalettes::dark()}};
    for (const Look &look : looks) {
        SCOPED_TRACE(look.name);
        // Lives for one round of the loop, so the light palette is put back before the dark one is
        // set. The body must therefore build, use and drop its windows inside the call.
        TestPalettes::ScopedAppPalette palette(look.palette);
        body(QLatin1Char('-') + QLatin1String(look.name));
    }
}

// The landscape at zoom 1.2 in a shown window, changed by `set`, grabbed with the ants stopped
// and saved as `scene` + suffix. A drag still running afterwards is ended.
void shootLandscape(const QString &scene, const std::function<void(CanvasTestWindow &)> &set)
{
    // A new window for each picture keeps strokes, objects and selections of one scene out of the
    // next. The settings are not renewed in the same way.
    auto window = landscape();
    window->showActive();
    window->status().setFitsWindow(false);
    window->canvas().setZoom(1.2);
    // Zoom and layout settle before the scene runs, because its gestures are given in canvas
    // points that have to be mapped to the place where the picture really is.
    runQueuedWork();
    set(*window);
    runQueuedWork();
    // The ants move on a timer. It is stopped after the last queued work and before the redraw, so
    // that no tick changes the outline between the drawing and the grab.
    CanvasViewProbe::antsTimer(window->canvas()).stop();
    window->canvas().redraw();
    EXPECT_FALSE(window->grab().isNull());
    window->saveGrab(scene);
    // Scenes that show a drag in progress leave the button down on purpose. The drag is ended only
    // after the picture is saved, and before the window is destroyed.
    if (!CanvasDrag::isNone(window->canvas().drag()))
        window->canvas().endLostDrag();
}

// Puts the overlays up by writing to the model and, through the probe, to the view, not by
// gestures. Each state can so be shown without depending on the code that normally leads to it.
TEST_F(CanvasScreenshots, PictureOverlaysAndHandles)
{
    inEachLook([&](const QString &suffix) {
        // Sets no tool itself, unlike the helpers of most other tests here: each scene picks its
        // tool inside the callback, when the window is already shown.
        const auto shoot = [&](const char *scene, const std::function<void(CanvasTestWindow &)> &set) {
            shootLandscape(QLatin1String(scene) + suffix, set);
        };
        shoot("canvas-ants", [&](CanvasTestWindow &w) {
            settings.setTool(Tool::rectSelect);
            w.model().selection = Selection::fromPath(boxPath(QRectF(60, 80, 220, 150)), false, 600, 400);
            // The selection was assigned directly, which tells nobody; this call makes the view
            // take notice of it.
            w.model().onSelectionChange();
        });
        shoot("canvas-floating", [&](CanvasTestWindow &w) {
            settings.setTool(Tool::move);
            // The rectangle begins at x = -40, so a quarter of its 160 width hangs over the left
            // edge and both the inside and the outside look are in the picture. The path that
            // follows is in the selection's own coordinates, starting at 0, 0, and not in canvas
            // points.
            w.model().floating = FloatingSelection{TestImages::filled(160, 100, QColor(200, 60, 90)), QRectF(-40, 240, 160, 100),
                                                   boxPath(QRectF(0, 0, 160, 100)), false, {}};
            w.model().onSelectionChange();
        });
        shoot("canvas-arrow", [&](CanvasTestWindow &w) {
            settings.setTool(Tool::move);
            // Lets the tool change finish first, so that nothing it has queued runs after the
            // arrow is placed and selected.
            runQueuedWork();
            MarkObject arrow{.tool = Tool::arrow, .a = QPointF(80, 120), .b = QPointF(330, 300),
                             .left = QStringLiteral("#D03030"), .size = 8};
            w.model().activeLayer().objects = {arrow};
            w.model().activeLayer().objectsDidChange();
            // The list holds a copy of `arrow` with the same id, so the local object can still
            // name it.
            w.model().setSelectedObjectID(arrow.id);
        });
        shoot("canvas-crop", [&](CanvasTestWindow &w) {
            settings.setTool(Tool::crop);
            runQueuedWork();
            CanvasViewProbe::cropRect(w.canvas()) = QRectF(100, 60, 380, 250);
            // The frame alone is not a gesture. Setting the drag as well shows the frame as it
            // looks while being pulled, and makes shootLandscape end the drag afterwards.
            CanvasViewProbe::drag(w.canvas()) = CanvasDrag::Crop{};
        });
        shoot("canvas-grid", [&](CanvasTestWindow &w) {
            settings.setTool(Tool::brush);
            // Zooms about a point in the grass, given in view coordinates as setZoom expects. At 8
            // the picture's pixels are large enough for the grid that SetUp turned on.
            w.canvas().setZoom(8, w.canvas().viewPoint(QPointF(420, 110)));
        });
        shoot("canvas-handle-overlay", [&](CanvasTestWindow &w) {
            settings.setTool(Tool::brush);
            CanvasViewProbe::shownCanvasHandles(w.canvas()) = {3};
            CanvasResizeOverlay &overlay = CanvasViewProbe::resizeOverlay(w.canvas());
            // The overlay is laid over the whole scroll area, so it can draw past the picture's
            // edge. From here on its coordinates are those of the scroll area and no longer those
            // of the canvas.
            overlay.setParent(&w.scroll());
            overlay.setGeometry(w.scroll().rect());
            // The box goes through three systems: canvas points to view points, view to widget
            // with the flip of y, then canvas widget to scroll area. Only the corner is mapped in
            // the last step, as moving between widgets leaves the size alone. The 700 × 400 box is
            // the picture made 100 wider.
            const QRectF box = w.canvas().viewRect(QRectF(0, 0, 700, 400));
            const QRectF inWidget = w.canvas().viewFlip().toWidget(box);
            overlay.box = QRectF(w.canvas().mapTo(&w.scroll(), inWidget.topLeft()), inWidget.size());
            overlay.label = QStringLiteral("700 × 400");
            // Qt hides a widget when its parent changes, so it has to be shown again, and raised
            // above the scroll area's other children.
            overlay.show();
            overlay.raise();
        });
    });
}


TEST_F(CanvasScreenshots, PaintingTools)
{
    inEachLook([&](const QString &suffix) {
        // Tool, size and colour are named for every scene, since the shared settings would
        // otherwise still hold those of the scene before.
        const auto shoot = [&](const char *scene, Tool tool, double size, QColor colour,
                               const std::function<void(CanvasTestWindow &)> &paint) {
            settings.setTool(tool);
            settings.setSize(size);
            settings.setPrimary(colour);
            shootLandscape(QLatin1String(scene) + suffix, paint);
        };
        shoot("canvas-brush-stroke", Tool::brush, 14, QColor(220, 40, 60), [](CanvasTestWindow &w) {
            w.drawThrough({{60, 60}, {200, 180}, {320, 90}, {480, 220}}, true);
        });
        shoot("canvas-highlighter-crossing", Tool::highlighter, 24, QColor(250, 230, 20), [](CanvasTestWindow &w) {
            // One stroke that crosses itself: the line from 80, 80 to 300, 300 meets the one from
            // 300, 80 to 80, 300 at 190, 190. The picture shows whether the ink gets darker there.
            w.drawThrough({{80, 80}, {300, 300}, {300, 80}, {80, 300}, {140, 330}}, true);
        });
        shoot("canvas-eraser-two-layers", Tool::eraser, 30, Qt::black, [](CanvasTestWindow &w) {
            // Through the disc on the upper layer, then the landscape beneath it too.
            w.drawThrough({{360, 290}, {540, 290}}, true);
            // Index 0 is the landscape, so the second stroke takes pixels out of the lower layer,
            // where nothing lies beneath.
            w.model().setActiveIndex(0);
            w.drawThrough({{40, 40}, {260, 40}}, true);
        });
        shoot("canvas-airbrush-in-ellipse", Tool::spray, 60, QColor(30, 90, 200), [](CanvasTestWindow &w) {
            // The ellipse spans 120 to 380 across and 100 to 260 up. Dabs of size 60 near its ends
            // reach over the outline, so the picture shows how they are cut off there.
            QPainterPath ellipse;
            ellipse.addEllipse(QRectF(120, 100, 260, 160));
            w.model().selection = Selection::fromPath(ellipse, true, 600, 400);
            w.model().onSelectionChange();
            w.press({250, 180});
            for (int i = 0; i < 60; ++i) {
                // Dabs are placed by hand and not left to time passing, which gives the same
                // number and the same path on a slow machine. x runs from 150 to 386 while y
                // swings by 40 about 180, for roughly one and a half waves.
                CanvasViewProbe::sprayPoint(w.canvas()) = QPointF(150 + i * 4, 180 + 40 * std::sin(i / 6.0));
                w.canvas().sprayDab();
            }
            w.release({390, 180});
        });
        shoot("canvas-pencil-zoom8-grid", Tool::pencil, 1, Qt::black, [](CanvasTestWindow &w) {
            w.canvas().setZoom(8, w.canvas().viewPoint(QPointF(420, 110)));
            // The new zoom must have settled before the stroke, or its canvas points would be
            // mapped with the old layout.
            runQueuedWork();
            w.drawThrough({{380.3, 90.2}, {420.8, 120.6}, {450.1, 100.4}}, false);
        });
    });
}

// Snapping is on here, for the guide in the object scene. Several scenes stop before the release,
// so the grab shows the drag itself.
TEST_F(CanvasScreenshots, SelectingMovingAndResizing)
{
    settings.setSnaps(true);
    inEachLook([&](const QString &suffix) {
        const auto shoot = [&](const char *scene, Tool tool, const std::function<void(CanvasTestWindow &)> &set) {
            settings.setTool(tool);
            shootLandscape(QLatin1String(scene) + suffix, set);
        };
        shoot("canvas-marquee-drag", Tool::ellipseSelect, [](CanvasTestWindow &w) {
            w.press({90, 70});
            w.dragTo({200, 150});
            w.dragTo({330, 240});
        });
        shoot("canvas-floating-half-outside", Tool::rectSelect, [](CanvasTestWindow &w) {
            // The disc covers 380 to 520 by 220 to 360 in canvas points; this box leaves 10 free
            // all round it.
            w.model().selection = Selection::fromPath(boxPath(QRectF(370, 210, 160, 160)), false, 600, 400);
            w.model().onSelectionChange();
            w.drawThrough({{450, 290}, {570, 250}});  // the sun, half past the right edge
        });
        shoot("canvas-object-snap-guide", Tool::move, [](CanvasTestWindow &w) {
            const MarkObject fixed{.tool = Tool::rectangle, .a = QPointF(300, 60), .b = QPointF(420, 140),
                                   .left = QStringLiteral("#D03030"), .size = 4};
            const MarkObject moved{.tool = Tool::ellipse, .a = QPointF(60, 200), .b = QPointF(160, 280),
                                   .left = QStringLiteral("#3050D0"), .right = QStringLiteral("#3050D0"), .size = 4,
                                   .style = ShapeStyle::both};
            w.model().activeLayer().objects = {fixed, moved};
            w.model().activeLayer().objectsDidChange();
            // Pressed at the ellipse's centre. The last point is 138 further right, which takes
            // its right edge from 160 to 298, while the picture's middle and the rectangle's left
            // edge both lie at 300.
            w.press({110, 240});
            w.dragTo({200, 230});
            w.dragTo({248, 230});  // its right edge 2 from the middle and the rectangle's left: snapped
        });
        shoot("canvas-rubber-band", Tool::move, [](CanvasTestWindow &w) {
            QList<MarkObject> objects;
            for (int i = 0; i < 4; ++i)
                objects.append(MarkObject{.tool = Tool::rectangle, .a = QPointF(60 + i * 120, 80),
                                          .b = QPointF(140 + i * 120, 160), .left = QStringLiteral("#202020"),
                                          .size = 3});
            w.model().activeLayer().objects = objects;
            w.model().activeLayer().objectsDidChange();
            // The fourth rectangle is selected beforehand and lies outside the band, so the
            // picture shows a standing selection next to the band. The rectangles start at x = 60,
            // 180, 300 and 420, and the band ends at 300.
            w.model().setSelectedObjectID(objects[3].id);
            w.press({40, 300}, Qt::ShiftModifier);
            w.dragTo({300, 120}, Qt::ShiftModifier);
        });
        shoot("canvas-handle-drag", Tool::brush, [](CanvasTestWindow &w) {
            // Handle rectangles are in view coordinates but gestures take canvas points, so the
            // centre is converted back. Index 3 is the same handle that the overlay scene marks;
            // pulling it right widens the canvas.
            const QPointF handle = w.canvas().canvasPoint(w.canvas().canvasHandleRects()[3].center());
            w.press(handle);
            w.dragTo(handle + QPointF(80, 0));
        });
    });
}

// The first two settings matter most for the object scenes: what is drawn stays an object, and it
// goes on the layer at hand instead of a new one.
TEST_F(CanvasScreenshots, ObjectToolsAndTheCropFrame)
{
    settings.setSnaps(false);
    settings.setKeepsObjects(true);
    settings.setAddsOnNewLayer(false);
    settings.setBackStyle(BackStyle::none);
    settings.setShapeStyle(ShapeStyle::outline);
    settings.setCropShape(CropShape::wide16x9);
    inEachLook([&](const QString &suffix) {
        const auto shoot = [&](const char *scene, const std::function<void(CanvasTestWindow &)> &set) {
            shootLandscape(QLatin1String(scene) + suffix, set);
        };
        // Runs inside a scene, with the window already open. The tool change is allowed to finish
        // before size and colour are set, so they are applied with the new tool in place.
        const auto use = [&](Tool tool, double size, QColor colour) {
            settings.setTool(tool);
            runQueuedWork();
            settings.setSize(size);
            settings.setPrimary(colour);
        };
        shoot("canvas-objects-placed", [&](CanvasTestWindow &w) {
            settings.setHasShadow(true);
            settings.setShadow(ObjectShadow{6, 8, 0.5});
            use(Tool::rectangle, 6, QColor(210, 50, 60));
            w.drawThrough({{40, 230}, {200, 340}});
            // Only the rectangle gets a shadow. The setting is shared, so leaving it on would give
            // one to the objects after it and to later scenes.
            settings.setHasShadow(false);
            use(Tool::arrow, 8, QColor(30, 80, 200));
            w.drawThrough({{60, 60}, {230, 190}});
            use(Tool::stamp, 90, QColor(240, 170, 20));
            w.drawThrough({{250, 240}, {340, 330}});
            use(Tool::marker, 32, QColor(11, 143, 137));
            for (const QPointF p : {QPointF(300, 90), QPointF(360, 90), QPointF(420, 90)})
                w.click(p);
            use(Tool::loupe, 140, Qt::black);
            w.drawThrough({{200, 235}, {480, 250}});  // over the rectangle's corner
        });
        shoot("canvas-arrow-in-selection", [&](CanvasTestWindow &w) {
            QPainterPath ellipse;
            ellipse.addEllipse(QRectF(120, 80, 300, 220));
            w.model().selection = Selection::fromPath(ellipse, true, 600, 400);
            w.model().onSelectionChange();
            use(Tool::arrow, 14, QColor(200, 30, 140));
            // Both ends lie outside the ellipse, so the picture shows what the selection does to
            // an object drawn across it.
            w.drawThrough({{60, 100}, {520, 300}});
        });
        shoot("canvas-crop-16x9-drag", [&](CanvasTestWindow &w) {
            use(Tool::crop, 1, Qt::black);
            w.press({20, 20});
            w.dragTo({200, 60});
            // The pull is 400 wide and only 70 high, far from 16:9, where 400 would go with 225.
            // The frame can therefore not be mistaken for a free one.
            w.dragTo({420, 90});
        });
    });
}

TEST_F(CanvasScreenshots, TypingOnTheCanvas)
{
    settings.setKeepsObjects(true);
    settings.setAddsOnNewLayer(false);
    settings.setHasShadow(false);
    settings.setBackStyle(BackStyle::none);
    settings.setFontFamily(FontSpec::defaultFamily());
    settings.setFontSize(24);
    settings.setTextColor(QColor(20, 40, 140));
    inEachLook([&](const QString &suffix) {
        const auto shoot = [&](const char *scene, Tool tool, const std::function<void(CanvasTestWindow &)> &set) {
            // Tool and queued work come before the window is built, so no late tool change can
            // disturb an editor opened by the scene.
            settings.setTool(tool);
            runQueuedWork();
            shootLandscape(QLatin1String(scene) + suffix, set);
        };
        const auto type = [](CanvasTestWindow &w, const QString &text) {
            // A failed ASSERT returns from this lambda only. That is enough to keep the key clicks
            // from going to a null editor.
            ASSERT_TRUE(w.canvas().textEditor());
            QTest::keyClicks(w.canvas().textEditor(), text);
        };
        const auto finish = [](CanvasTestWindow &w) {
            // Ctrl+Return is sent to the editor itself and closes the text; the queued work after
            // it completes the change before the grab.
            QTest::keyClick(w.canvas().textEditor(), Qt::Key_Return, Qt::ControlModifier);
            runQueuedWork();
        };
        // A new text at zoom 2: the border, the caret and the font at twice its size.
        const auto newText = [&](CanvasTestWindow &w) {
            w.canvas().setZoom(2, w.canvas().viewPoint(QPointF(200, 250)));
            runQueuedWork();
            w.click({120, 280});
            type(w, QStringLiteral("Summit"));
        };
        shoot("canvas-text-typing-zoom2", Tool::text, newText);
        shoot("canvas-text-finished-zoom2", Tool::text, [&](CanvasTestWindow &w) {
            // Repeats the typing scene exactly and then finishes it, so the two pictures can be
            // laid side by side to see whether the words shift.
            newText(w);
            finish(w);
        });
        // A bubble's words: wrapped at its width, each line centred.
        const auto bubbleWords = [&](CanvasTestWindow &w) {
            // The drag makes a bubble 220 wide and 120 high. Its editor is expected right after
            // the release, without a further click.
            w.press({80, 340});
            w.dragTo({300, 220});
            w.release({300, 220});
            type(w, QStringLiteral("What a view from up here, all the way to the sea"));
        };
        shoot("canvas-bubble-typing", Tool::bubble, bubbleWords);
        shoot("canvas-bubble-finished", Tool::bubble, [&](CanvasTestWindow &w) {
            bubbleWords(w);
            finish(w);
        });
    });
}

TEST_F(CanvasScreenshots, KeysAndTheRightButton)
{
    settings.setSnaps(false);
    inEachLook([&](const QString &suffix) {
        const auto shoot = [&](const char *scene, Tool tool, const std::function<void(CanvasTestWindow &)> &set) {
            settings.setTool(tool);
            runQueuedWork();
            shootLandscape(QLatin1String(scene) + suffix, set);
        };
        // Sends press and release straight to the canvas, so keyboard focus plays no part. The
        // text goes along because a key event carries both a code and the characters typed.
        const auto key = [](CanvasTestWindow &w, int code, const QString &text = {}) {
            QKeyEvent press(QEvent::KeyPress, code, Qt::NoModifier, text);
            QCoreApplication::sendEvent(&w.canvas(), &press);
            QKeyEvent release(QEvent::KeyRelease, code, Qt::NoModifier, text);
            QCoreApplication::sendEvent(&w.canvas(), &release);
        };
        const auto hoverAt = [](CanvasTestWindow &w, QPointF p) {
            w.sendMouse(QEvent::MouseMove, p, Qt::NoButton, Qt::NoButton);
        };
        settings.setPrimary(QColor(30, 60, 200));
        settings.setSecondary(QColor(230, 60, 40));
        // A left drag in the left colour above a right drag in the right one.
        shoot("canvas-brush-left-and-right-drag", Tool::brush, [&](CanvasTestWindow &w) {
            settings.setSize(14);
            w.drawThrough({{60, 120}, {200, 200}, {320, 130}, {480, 210}});
            // Follows Qt's rule for mouse events: the press names its button and lists it as held,
            // moves name none but still list it, and the release names it with none held.
            w.sendMouse(QEvent::MouseButtonPress, {60, 60}, Qt::RightButton, Qt::RightButton);
            for (int x = 64; x <= 480; x += 4)
                w.sendMouse(QEvent::MouseMove, {double(x), 60 + 40 * std::sin(x / 40.0)}, Qt::NoButton, Qt::RightButton);
            w.sendMouse(QEvent::MouseButtonRelease, {480, 60}, Qt::RightButton, Qt::NoButton);
        });
        shoot("canvas-brush-outline-before-brackets", Tool::brush, [&](CanvasTestWindow &w) {
            // The size is set again in each scene, since the bracket keys below change the shared
            // value and leave it at 20.
            settings.setSize(14);
            hoverAt(w, {300, 200});
        });
        shoot("canvas-brush-outline-after-three-brackets", Tool::brush, [&](CanvasTestWindow &w) {
            settings.setSize(14);  // 16, 18, 20
            for (int i = 0; i < 3; ++i)
                key(w, Qt::Key_BracketRight, QStringLiteral("]"));
            hoverAt(w, {300, 200});
        });
        // Held Space pans at zoom 4, also while the key repeats.
        shoot("canvas-space-pan-zoom4", Tool::brush, [&](CanvasTestWindow &w) {
            w.canvas().setZoom(4, w.canvas().viewPoint(QPointF(450, 110)));
            runQueuedWork();
            // Press and release are sent apart, not through `key`, because Space must stay down
            // during the drag. With the brush chosen, the same drag would otherwise paint.
            QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
            QCoreApplication::sendEvent(&w.canvas(), &space);
            w.press({450, 110});
            w.dragTo({470, 100});
            w.dragTo({490, 95});
            w.release({490, 95});
            QKeyEvent up(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
            QCoreApplication::sendEvent(&w.canvas(), &up);
        });
        // The sun's selection lifted and moved by two arrow presses of 10 (Shift).
        shoot("canvas-two-nudges-of-a-selection", Tool::rectSelect, [&](CanvasTestWindow &w) {
            w.model().selection = Selection::fromPath(boxPath(QRectF(370, 210, 160, 160)), false, 600, 400);
            w.model().onSelectionChange();
            for (int i = 0; i < 2; ++i) {
                // Each press is a nudge of its own and no release is needed. Two of them take the
                // box's left edge from 370 to 390.
                QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::ShiftModifier);
                QCoreApplication::sendEvent(&w.canvas(), &right);
            }
        });
    });
}

} // namespace
