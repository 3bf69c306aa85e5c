/*
 * Checks how object edits are grouped into undo steps, and how loupe pictures and new layers come
 * about. An edit changes a local copy of an object and hands it to the model, which replaces the
 * object on the active layer. The first edit opens a run that later edits join until the timer
 * fires, another command comes or the object selection changes. The loupe tests decode the
 * rendered picture and check its size and pixels.
 */
#include "ModelFixtures.h"

#include "objects/ColorString.h"
#include "platform/CanvasPainter.h"
#include "platform/codec/PictureDecoder.h"
#include "support/TestImages.h"

#include <gtest/gtest.h>

#include <functional>

#include <QCoreApplication>
#include <QElapsedTimer>

namespace {

// Timers fire only while events are processed, so a plain sleep would never let the edit interval
// run out. The loop keeps polling until the time has passed.
void runEventLoop(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

MarkObject textObject()
{
    MarkObject o;
    o.tool = Tool::text;
    o.text = QStringLiteral("Hi");
    o.a = QPointF(10, 40);
    o.left = hexString(Qt::black);
    return o;
}

// Counts by undoing everything, so the history is used up and the model is back at its start
// afterwards. Check edited state and action names before calling it.
int stepCount(UndoManager &undo)
{
    int n = 0;
    while (undo.canUndo()) {
        undo.undo();
        ++n;
    }
    return n;
}

} // namespace

TEST(ObjectEdits, QuickEditsCoalesce)
{
    // The real 0.6 s interval on the event loop: an edit 0.3 s after the first joins its step;
    // once the timer has fired the next edit opens a second one. (A generous margin on both
    // sides keeps this steady on a loaded machine.)
    ModelHarness h(CanvasModel::blank(100, 100));
    // The default is checked first and then raised, so that the 300 ms wait below stays well
    // inside the interval.
    ASSERT_EQ(h.model->objectEditInterval, 600);
    h.model->objectEditInterval = 1500;
    MarkObject t = textObject();
    h.model->activeLayer().objects = {t};
    t.a += QPointF(1, 0);
    h.model->editObjects({t});
    EXPECT_EQ(h.undo.undoActionName(), QStringLiteral("Edit Text"));
    runEventLoop(300);
    t.a += QPointF(1, 0);
    h.model->editObjects({t});
    EXPECT_TRUE(h.model->objectEditOpen);
    QElapsedTimer waited;
    waited.start();
    // Waits for the timer itself and not for a fixed time; the 10 s limit turns a timer that never
    // fires into a failed check instead of a hang.
    while (h.model->objectEditOpen && waited.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_FALSE(h.model->objectEditOpen);
    t.a += QPointF(1, 0);
    h.model->editObjects({t});
    // Three moves of 1 take x from 10 to 13, but only two runs were opened, so onEdit was called
    // twice. Undoing both steps brings x back to 10.
    EXPECT_EQ(h.model->activeLayer().objects[0].a, QPointF(13, 40));
    EXPECT_EQ(h.edits, 2);
    EXPECT_EQ(stepCount(h.undo), 2);
    EXPECT_EQ(h.model->activeLayer().objects[0].a, QPointF(10, 40));
}

TEST(ObjectEdits, AnotherCommandSplitsTheRunAndNamesFollowTheFirstEdit)
{
    ModelHarness h(CanvasModel::blank(100, 100));
    // Ten seconds keeps the timer out of the test, so only the commands below can end a run.
    h.model->objectEditInterval = 10000;
    MarkObject t = textObject(), u = textObject();
    h.model->activeLayer().objects = {t, u};
    t.a += QPointF(1, 0);
    h.model->editObjects({t});
    u.a += QPointF(1, 0);
    h.model->editObjects({t, u});
    EXPECT_EQ(h.undo.undoActionName(), QStringLiteral("Edit Text"));  // the name of the first edit stays
    h.model->invertSelection();
    h.model->invertSelection();
    t.a += QPointF(1, 0);
    // The inversions ended the run, so this edit opens a new step with its own name. Only t has
    // changed, yet the name is plural because two objects were passed.
    h.model->editObjects({t, u});
    EXPECT_EQ(h.undo.undoActionName(), QStringLiteral("Edit Objects"));
    EXPECT_EQ(h.edits, 2);

    // Objects of another layer: nothing at all.
    MarkObject stranger = textObject();
    // The run from the last edit is still open. Without closing it, the final check could not show
    // that the stranger opened none.
    h.model->closeObjectEdit();
    const int before = h.edits;
    h.model->editObjects({stranger});
    EXPECT_EQ(h.edits, before);
    EXPECT_FALSE(h.model->objectEditOpen);
}

TEST(ObjectEdits, ChangingTheObjectSelectionClosesTheRun)
{
    struct Case { const char *what; std::function<void(CanvasModel &, const MarkObject &, const MarkObject &)> between; int steps; };
    // Setting the same primary again changes nothing and keeps the run open. Deselecting ends it
    // even though there is no pixel selection to drop.
    const Case cases[] = {
        {"same primary, nothing else selected", [](CanvasModel &m, const MarkObject &t, const MarkObject &) { m.setSelectedObjectID(t.id); }, 1},
        {"another primary", [](CanvasModel &m, const MarkObject &, const MarkObject &u) { m.setSelectedObjectID(u.id); }, 2},
        {"two objects selected", [](CanvasModel &m, const MarkObject &t, const MarkObject &u) { m.selectObjects({t.id, u.id}); }, 2},
        {"deselect with nothing selected", [](CanvasModel &m, const MarkObject &, const MarkObject &) { m.deselect(); }, 2},
    };
    for (const Case &c : cases) {
        ModelHarness h(CanvasModel::blank(100, 100));
        h.model->objectEditInterval = 10000;
        MarkObject t = textObject(), u = textObject();
        h.model->activeLayer().objects = {t, u};
        // Selected before the first edit, so that the only selection change between the two edits
        // is the one under test.
        h.model->setSelectedObjectID(t.id);
        t.a += QPointF(1, 0);
        h.model->editObjects({t});
        c.between(*h.model, t, u);
        t.a += QPointF(1, 0);
        h.model->editObjects({t});
        EXPECT_EQ(stepCount(h.undo), c.steps) << c.what;
    }
}

TEST(ObjectEdits, UpdateObjectIsTheFastPath)
{
    auto model = CanvasModel::blank(50, 50);
    MarkObject t = textObject();
    model->activeLayer().objects = {t};
    const auto version = model->activeLayer().version();
    const int revision = model->layersRevision();
    // An unchanged object must leave the layer's version alone. A real change raises a new version
    // but not the layers revision.
    model->updateObject(t);
    EXPECT_EQ(model->activeLayer().version(), version);
    t.a += QPointF(2, 2);
    model->updateObject(t);
    EXPECT_NE(model->activeLayer().version(), version);
    EXPECT_EQ(model->layersRevision(), revision);
}

TEST(ObjectEdits, LoupePictures)
{
    auto model = std::make_unique<CanvasModel>(CanvasSnapshot::fromImages({{TestImages::asymmetric(200, 200), 0.1}}, 0));
    MarkObject loupe;
    loupe.tool = Tool::loupe;
    loupe.a = QPointF(50, 50);
    loupe.b = QPointF(150, 150);
    loupe.size = 140;
    loupe.magnify = 1.0;
    model->activeLayer().objects = {loupe};

    const MarkObject rendered = model->renderLoupePicture(loupe);
    ASSERT_TRUE(rendered.picture);
    const auto decoded = decodePicture(*rendered.picture);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->frames.first().image.size(), QSize(140, 140));
    // Clipped to the inscribed circle: the corners stay transparent.
    EXPECT_EQ(TestImages::pixel(decoded->frames.first().image, 1, 1).alpha(), 0);

    // Stores the loupe with its picture, giving the moves below something to keep or replace.
    // Point b is where the lens sits and a is the source it shows, so only moving a calls for a
    // new picture.
    model->updateObject(rendered);
    MarkObject moved = model->activeLayer().objects[0];
    moved.b += QPointF(5, 0);
    model->updateObject(moved);
    EXPECT_EQ(model->activeLayer().objects[0].picture, rendered.picture);  // lens moved: kept
    moved.a += QPointF(40, 0);
    model->updateObject(moved);
    EXPECT_NE(model->activeLayer().objects[0].picture, rendered.picture);  // source moved: new

    // A size below one pixel must still give a 1 × 1 picture, not an empty one.
    loupe.size = 0.4;
    const auto tiny = decodePicture(*model->renderLoupePicture(loupe).picture);
    ASSERT_TRUE(tiny);
    EXPECT_EQ(tiny->frames.first().image.size(), QSize(1, 1));
}

TEST(ObjectEdits, LoupeMagnificationIsRaisedToAtLeast1Point1AndDefaultsTo2)
{
    // White canvas with a black square (30..70) around the loupe's source point (50, 50); a
    // 100-pixel loupe shows a source square of 100 ÷ m, so the square's edge lands at
    // (30 − 50 + 50 ÷ m) × m: 10 for m = 2, 28 for m = 1.1.
    QImage picture = TestImages::filled(200, 200, Qt::white);
    {
        CanvasPainter cp(&picture);
        cp.painter().fillRect(QRectF(30, 30, 40, 40), Qt::black);
    }
    struct Case { std::optional<double> magnify; int edge; };
    // An absent value means 2, while 1.0, NaN and 0.2 all end up at 1.1. At 4 the source spans
    // only 37.5–62.5, wholly inside the black square, so the row is black from column 0.
    const Case cases[] = {{std::nullopt, 10}, {1.0, 28}, {qQNaN(), 28}, {0.2, 28}, {4.0, 0}};
    for (const Case &c : cases) {
        auto model = std::make_unique<CanvasModel>(CanvasSnapshot::fromImages({{picture, 0.1}}, 0));
        MarkObject loupe;
        loupe.tool = Tool::loupe;
        loupe.a = QPointF(50, 50);
        loupe.b = QPointF(150, 150);
        loupe.size = 100;
        loupe.magnify = c.magnify;
        const auto decoded = decodePicture(*model->renderLoupePicture(loupe).picture);
        ASSERT_TRUE(decoded);
        const QImage lens = decoded->frames.first().image;
        ASSERT_EQ(lens.size(), QSize(100, 100));
        const std::string label = c.magnify ? std::to_string(*c.magnify) : "absent";
        // With the edge at 0 there is no white column to its left to read. Row 50 is the middle of
        // the lens, where the circular clip is widest and does not cut off the columns tested.
        if (c.edge > 2) {
            EXPECT_GT(TestImages::pixel(lens, c.edge - 2, 50).red(), 200) << label;
        }
        EXPECT_LT(TestImages::pixel(lens, c.edge + 1, 50).red(), 50) << label;
    }
}

TEST(ObjectEdits, AddingOnNewLayers)
{
    ModelHarness h(CanvasModel::blank(60, 60));
    CanvasModel::PlacementSettings settings{true, 1};
    h.model->placementSettings = [&] { return settings; };
    MarkObject arrow;
    arrow.tool = Tool::arrow;
    // The serial stays at 1, so all three arrows share the layer made for the first. Each needs
    // its own id.
    for (int i = 0; i < 3; ++i) {
        arrow.id = QUuid::createUuid();
        h.model->addObject(arrow);
    }
    EXPECT_EQ(h.model->layers.size(), 2u);
    EXPECT_EQ(h.model->activeLayer().name, QStringLiteral("Arrow 1"));
    EXPECT_EQ(h.model->activeLayer().objects.size(), 3);
    EXPECT_EQ(h.undo.undoActionName(), QStringLiteral("Arrow"));
    EXPECT_FALSE(h.model->selectedObjectID());

    // Numbers are counted per tool name: the text layer starts at 1 although "Arrow 1" exists, and
    // the next arrow layer gets 2.
    settings.toolSerial = 2;
    h.model->addObject(textObject());
    EXPECT_EQ(h.model->activeLayer().name, QStringLiteral("Text 1"));
    settings.toolSerial = 3;
    arrow.id = QUuid::createUuid();
    h.model->addObject(arrow);
    EXPECT_EQ(h.model->activeLayer().name, QStringLiteral("Arrow 2"));
    // Adding the arrow and its layer is one step, so a single undo goes from four layers to three.
    h.undo.undo();
    EXPECT_EQ(h.model->layers.size(), 3u);
}
