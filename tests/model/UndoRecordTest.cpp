#include "ModelFixtures.h"

#include "model/Adjustment.h"
#include "model/UndoRecord.h"
#include "support/TestImages.h"

#include <gtest/gtest.h>

#include <QPainter>

#include <functional>

namespace {

// Every channel varies, so any misplaced pixel shows.
QImage varied(int w, int h, int seed)
{
    QImage image(w, h, QImage::Format_RGBA8888_Premultiplied);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uchar *p = image.scanLine(y) + x * 4;
            const int a = 255 - (x * 3 + y * 5 + seed) % 90;
            p[0] = uchar((x * 7 + y * 3 + seed) % 256 * a / 255);
            p[1] = uchar((x * 11 + y * 13 + seed * 3) % 256 * a / 255);
            p[2] = uchar((x + y * 17 + seed * 7) % 256 * a / 255);
            p[3] = uchar(a);
        }
    return image;
}

// A picture value with every bitmap copied, so nothing the model does later can reach it.
CanvasSnapshot deepCopy(CanvasSnapshot s)
{
    for (Frame &frame : s.frames) {
        frame.thumbnail = frame.thumbnail.copy();
        for (LayerSnapshot &layer : frame.layers)
            layer.pixels = layer.pixels.copy();
    }
    if (s.selection)
        s.selection->mask = s.selection->mask.copy();
    if (s.floating)
        s.floating->image = s.floating->image.copy();
    return s;
}

::testing::AssertionResult samePicture(const CanvasSnapshot &actual, const CanvasSnapshot &expected)
{
    if (actual.width != expected.width || actual.height != expected.height)
        return ::testing::AssertionFailure() << "size";
    if (actual.activeFrame != expected.activeFrame || actual.loopCount != expected.loopCount)
        return ::testing::AssertionFailure() << "active frame or loop count";
    if (actual.frames.size() != expected.frames.size())
        return ::testing::AssertionFailure() << "frame count";
    for (qsizetype f = 0; f < actual.frames.size(); ++f) {
        const Frame &a = actual.frames[f], &e = expected.frames[f];
        if (a.id != e.id || a.delay != e.delay || a.activeIndex != e.activeIndex || a.layers.size() != e.layers.size())
            return ::testing::AssertionFailure() << "frame " << f;
        for (qsizetype l = 0; l < a.layers.size(); ++l) {
            const LayerSnapshot &al = a.layers[l], &el = e.layers[l];
            if (al.id != el.id || al.name != el.name || al.visible != el.visible || al.opacity != el.opacity
                || !(al.objects == el.objects))
                return ::testing::AssertionFailure() << "layer " << l << " of frame " << f;
            if (al.pixels.size() != el.pixels.size()
                || al.pixels.convertToFormat(QImage::Format_RGBA8888_Premultiplied)
                       != el.pixels.convertToFormat(QImage::Format_RGBA8888_Premultiplied))
                return ::testing::AssertionFailure() << "pixels of layer " << l << " of frame " << f;
        }
    }
    if (actual.selection.has_value() != expected.selection.has_value()
        || (actual.selection && (actual.selection->mask != expected.selection->mask
                                 || actual.selection->bounds != expected.selection->bounds)))
        return ::testing::AssertionFailure() << "selection";
    if (actual.floating.has_value() != expected.floating.has_value()
        || (actual.floating && (actual.floating->image != expected.floating->image
                                || actual.floating->rect != expected.floating->rect
                                || !(actual.floating->objects == expected.floating->objects))))
        return ::testing::AssertionFailure() << "floating selection";
    return ::testing::AssertionSuccess();
}

// Two varied layers, an object on the top one and a rectangular selection.
std::unique_ptr<ModelHarness> scene()
{
    auto h = std::make_unique<ModelHarness>(CanvasModel::blank(150, 100));
    h->model->activeLayer().replaceBacking(varied(150, 100, 1));
    h->model->newLayer();
    h->model->activeLayer().replaceBacking(varied(150, 100, 40));
    h->model->activeLayer().objects = {filledBox({90, 10, 20, 15}, QColor(20, 30, 200))};
    h->model->activeLayer().objectsDidChange();
    h->model->applySelection(*Selection::fromPath(rectPath({20, 15, 60, 40}), true, 150, 100), SelectionMode::replace,
                             QStringLiteral("Select"));
    h->undo.removeAllActions();
    return h;
}

} // namespace

// Undo, redo and undo again of every pixel command give back the pictures before and after the
// command byte for byte, while the steps keep only what changed.
TEST(UndoRecord, EveryPixelCommandUndoesRedoesAndUndoesToTheSameBytes)
{
    const QImage pasted = varied(30, 20, 77);
    struct Command {
        const char *name;
        std::function<void(CanvasModel &)> run;
    };
    const std::vector<Command> commands = {
        {"brush", [](CanvasModel &m) { paintStep(m, {40, 30, 30, 30}, QColor(250, 0, 0, 200), QStringLiteral("Brush")); }},
        {"bucket fill", [](CanvasModel &m) { m.deselect(); m.fill(QColor(0, 200, 0), 40, true, {5, 5}); }},
        {"redaction", [](CanvasModel &m) { m.redact(RedactStyle::pixelate, QColor(Qt::black), {30, 20, 50, 30}, 8); }},
        {"cut", [](CanvasModel &m) { m.deleteSelection(QStringLiteral("Cut")); }},
        {"delete", [](CanvasModel &m) { m.deleteSelection(QStringLiteral("Delete")); }},
        {"paste", [&](CanvasModel &m) { m.paste(pasted, false, 60, 40); m.dropSelection(); }},
        {"lift and drop", [](CanvasModel &m) {
             m.startMovingSelection();
             m.floating->rect.translate(17, -9);
             m.dropSelection();
         }},
        {"remove background", [](CanvasModel &m) { m.deselect(); m.removeBackground(30, true, true, {3, 3}); }},
        {"adjustment in the selection", [](CanvasModel &m) { m.applyAdjustment({Adjustment::Kind::blur, {5}, false, true}); }},
        {"adjustment everywhere", [](CanvasModel &m) { m.deselect(); m.applyAdjustment({Adjustment::Kind::invert, {}, true, false}); }},
        {"combine", [](CanvasModel &m) { m.combineDown(); }},
        {"resize image", [](CanvasModel &m) { m.resizeImage(90, 70, true); }},
        {"resize canvas", [](CanvasModel &m) { m.resizeCanvas(170, 90, CanvasAnchor::center, QColor(Qt::white)); }},
        {"crop", [](CanvasModel &m) { m.crop(QStringLiteral("Crop"), QRectF(10, 10, 100, 60)); }},
        {"rotate", [](CanvasModel &m) { m.rotateOrFlip(1, QStringLiteral("Rotate")); }},
        {"flip", [](CanvasModel &m) { m.rotateOrFlip(4, QStringLiteral("Flip")); }},
        {"turn objects into pixels", [](CanvasModel &m) { m.turnObjectsIntoPixels(); }},
    };
    const int guardFailures = UndoRecord::guardFailures();
    for (const Command &command : commands) {
        SCOPED_TRACE(command.name);
        auto h = scene();
        const CanvasSnapshot before = deepCopy(h->model->snapshot());
        h->undo.beginUndoGrouping();
        command.run(*h->model);
        h->undo.endUndoGrouping();
        ASSERT_TRUE(h->undo.canUndo()) << "the command made no step";
        const CanvasSnapshot after = deepCopy(h->model->snapshot());
        EXPECT_FALSE(samePicture(after, before)) << "the command changed nothing";

        h->undo.undo();
        EXPECT_TRUE(samePicture(h->model->snapshot(), before));
        h->undo.redo();
        EXPECT_TRUE(samePicture(h->model->snapshot(), after));
        h->undo.undo();
        EXPECT_TRUE(samePicture(h->model->snapshot(), before));
        // No command changed pixels outside its step.
        EXPECT_EQ(UndoRecord::guardFailures(), guardFailures);
    }
}

// A step that changes a small part of one layer keeps that part, not the layer.
TEST(UndoRecord, APixelEditKeepsOnlyTheRectanglesItChanged)
{
    auto h = std::make_unique<ModelHarness>(CanvasModel::blank(1000, 800));
    h->model->activeLayer().replaceBacking(varied(1000, 800, 3));
    const qint64 layerBytes = 1000 * 800 * 4;
    for (int i = 0; i < 5; ++i)
        paintStep(*h->model, {100.0 + i * 150, 100, 30, 30}, QColor(0, 0, 255), QStringLiteral("Brush"));
    // Each dab touches at most four tiles; each keeps its changed rectangle only.
    EXPECT_LE(h->undo.totalCost(), 5 * 2 * 30 * 30 * 4);
    EXPECT_GT(h->undo.totalCost(), 0);
    // A change everywhere keeps the whole layer.
    paintStep(*h->model, {0, 0, 1000, 800}, QColor(0, 255, 0, 128), QStringLiteral("Fill"));
    EXPECT_GE(h->undo.totalCost(), layerBytes);
}

// With a small history budget, whole-picture steps keep only the newest that fit, and undo goes
// back exactly as far as they reach.
TEST(UndoRecord, TheHistoryBudgetKeepsTheNewestStepsThatFit)
{
    auto h = std::make_unique<ModelHarness>(CanvasModel::blank(1000, 500));
    const qint64 layerBytes = 1000 * 500 * 4;
    h->undo.setCostLimit(3 * layerBytes + layerBytes / 2);  // room for three whole layers
    QList<QColor> colours;
    for (int i = 0; i < 12; ++i) {
        colours.append(QColor(i * 20, 255 - i * 20, 100));
        paintStep(*h->model, {0, 0, 1000, 500}, colours.last(), QStringLiteral("Fill"));
        EXPECT_LE(h->undo.totalCost(), h->undo.costLimit());
    }
    int undone = 0;
    while (h->undo.canUndo()) {
        h->undo.undo();
        ++undone;
        EXPECT_EQ(TestImages::pixel(h->model->activeLayer().pixelImage(), 500, 250), colours[11 - undone]);
    }
    EXPECT_EQ(undone, 3);
    // The redo steps bring every undone step back.
    for (int i = 0; i < undone; ++i)
        h->undo.redo();
    EXPECT_EQ(TestImages::pixel(h->model->activeLayer().pixelImage(), 500, 250), colours.last());
}

// A bitmap changed without a step (here by a helper that leaves registering to its caller) is
// noticed when the step before it is undone.
TEST(UndoRecord, PixelsChangedOutsideAStepAreNoticed)
{
#ifndef NDEBUG
    GTEST_SKIP() << "debug builds stop at the assertion instead";
#endif
    auto h = scene();
    paintStep(*h->model, {40, 30, 10, 10}, QColor(Qt::red), QStringLiteral("Brush"));
    h->model->fillSelection(QColor(Qt::green));  // no step of its own
    const int before = UndoRecord::guardFailures();
    h->undo.undo();
    EXPECT_EQ(UndoRecord::guardFailures(), before + 1);
}

// Selection steps keep the parts of the mask they changed, and undo gives each mask back.
TEST(UndoRecord, SelectionStepsKeepOnlyTheChangedPartsOfTheMask)
{
    auto h = std::make_unique<ModelHarness>(CanvasModel::blank(1000, 800));
    std::vector<QImage> masks;
    for (int i = 0; i < 10; ++i) {
        h->model->applySelection(*Selection::fromPath(rectPath({10.0 + i * 7, 10.0 + i * 5, 60, 40}), true, 1000, 800),
                                 SelectionMode::replace, QStringLiteral("Select"));
        masks.push_back(h->model->selection->mask.copy());
    }
    // Far below one mask (800 kB) for all ten steps together.
    EXPECT_LT(h->undo.totalCost(), 1000 * 800 / 4);
    for (int i = 8; i >= 0; --i) {
        h->undo.undo();
        ASSERT_TRUE(h->model->selection);
        EXPECT_EQ(h->model->selection->mask, masks[std::size_t(i)]) << i;
    }
    h->undo.undo();
    EXPECT_FALSE(h->model->selection);
}
