/*
 * Checks how a canvas follows the shared tool settings, its model's selection and the picture's
 * size. Changes of the settings reach the canvas through queued work, so the tests change a
 * setting, call runQueuedWork and only then read the canvas, the model or the undo stack. The link
 * also runs the other way: selecting an object makes its canvas the owner of the settings' object
 * editing, and a colour set from then on restyles the selection as an undo step. As the windows
 * share one settings object, ownership has to pass between them and end with the window.
 */
#include "CanvasFixture.h"
#include "CanvasViewProbe.h"

#include "objects/ColorString.h"
#include "support/QtPrinters.h"
#include "support/TestImages.h"

#include <gtest/gtest.h>

namespace {

class CanvasWiring : public CanvasFixture {
protected:
    void SetUp() override
    {
        CanvasFixture::SetUp();
        // Starts each test with a free frame, since a square one would change the expected crop
        // rectangles. The queue is emptied next, so this change cannot reach a window the test
        // creates later.
        settings.setCropShape(CropShape::free);
        runQueuedWork();
    }
};

// Both colours are the same, and QRectF's bottom right is the exact corner: a rectangle at (10,
// 10) of 30 by 20 ends at (40, 30).
MarkObject box(QRectF rect, QColor color)
{
    MarkObject object;
    object.tool = Tool::rectangle;
    object.a = rect.topLeft();
    object.b = rect.bottomRight();
    object.left = hexString(color);
    object.right = hexString(color);
    object.size = 3;
    return object;
}

// Puts objects on the active layer without an undo step.
void addObjects(CanvasModel &model, const QList<MarkObject> &objects)
{
    for (const MarkObject &object : objects)
        model.activeLayer().objects.append(object);
    // Called once after the whole list is in, because appending to the list directly does not go
    // through the model.
    model.activeLayer().objectsDidChange();
}

TEST_F(CanvasWiring, AToolChangeArrivesOneTurnLaterAndClearsTheObjectSelectionButForMove)
{
    auto window = CanvasTestWindow::blank(200, 100);
    CanvasModel &model = window->model();
    const MarkObject a = box(QRectF(10, 10, 30, 20), Qt::blue);
    addObjects(model, {a});

    // Move comes first and must keep the selection. The object is selected anew in each pass, so
    // the pencil pass starts with something to clear.
    for (Tool tool : {Tool::move, Tool::pencil}) {
        SCOPED_TRACE(rawValue(tool).toStdString());
        model.setSelectedObjectID(a.id);
        runQueuedWork();
        settings.setTool(tool);
        EXPECT_EQ(model.selectedObjectID(), a.id);  // not yet
        runQueuedWork();
        EXPECT_EQ(model.selectedObjectID().has_value(), tool == Tool::move);
    }
}

TEST_F(CanvasWiring, WorkQueuedForADestroyedViewDoesNothing)
{
    // Built without a window, so that the view can be destroyed while the model and the status
    // live on.
    auto model = CanvasModel::blank(200, 100);
    const MarkObject a = box(QRectF(10, 10, 30, 20), Qt::blue);
    addObjects(*model, {a});
    EditorStatus status;
    auto view = std::make_unique<CanvasView>(*model, status);
    model->setSelectedObjectID(a.id);
    // This call and the two settings below leave work waiting for the view, which is destroyed
    // before the queue runs.
    view->scheduleRefit();
    settings.setTool(Tool::pencil);  // would clear the object selection one turn later
    settings.setPrimary(Qt::red);    // would restyle the object
    view.reset();
    model->onDisplay(std::nullopt);  // the callbacks outlive the view and do nothing
    model->onSelectionChange();
    model->onSizeChange();
    runQueuedWork();
    // Had any of the queued work still run, the pencil would have cleared the selection or the red
    // would have changed the object.
    EXPECT_EQ(model->selectedObjectID(), a.id);
    EXPECT_EQ(model->activeLayer().objects.first(), a);
}

TEST_F(CanvasWiring, TheCropToolTakesTheSelectionsIntegralBoundsInsideThePicture)
{
    struct Case {
        const char *name;
        CropShape shape;
        std::optional<QRectF> floating;
        std::optional<QRectF> selection;
        QRectF expected;
    };
    // The floating row spans x -10.5 to 89.8 and y 20.2 to 70.2. Rounded outwards that is -11 to
    // 90 and 20 to 71, and cut to the picture it is 90 by 51 at (0, 20); the plain selection
    // beside it is ignored. Without any overlap the whole picture is taken. The square row takes
    // the shorter side, 50, about the centre x of 70, so it starts at 45.
    const Case cases[] = {
        {"selection", CropShape::free, std::nullopt, QRectF(20, 10, 100, 50), QRectF(20, 10, 100, 50)},
        {"floating", CropShape::free, QRectF(-10.5, 20.2, 100.3, 50), QRectF(0, 0, 5, 5), QRectF(0, 20, 90, 51)},
        {"nothing", CropShape::free, std::nullopt, std::nullopt, QRectF(0, 0, 300, 200)},
        {"outside", CropShape::free, QRectF(400, 20, 30, 30), std::nullopt, QRectF(0, 0, 300, 200)},
        {"square inside", CropShape::square, std::nullopt, QRectF(20, 10, 100, 50), QRectF(45, 10, 50, 50)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Leaves the crop tool of the previous row, so that choosing Crop below is a real change.
        // The queue is emptied before the new window exists.
        settings.setTool(Tool::brush);
        settings.setCropShape(c.shape);
        runQueuedWork();
        auto window = CanvasTestWindow::blank(300, 200);
        CanvasModel &model = window->model();
        if (c.selection)
            select(model, *c.selection);
        if (c.floating)
            model.floating = FloatingSelection{TestImages::filled(10, 10, Qt::red), *c.floating, {}, false, {}};
        settings.setTool(Tool::crop);
        runQueuedWork();
        // Ends the test here if there is no frame, because the next line dereferences it.
        ASSERT_TRUE(window->canvas().cropRect());
        EXPECT_EQ(*window->canvas().cropRect(), c.expected);
        EXPECT_EQ(window->status().selectionSize(), c.expected.size());
    }
}

TEST_F(CanvasWiring, TheCropFrameStaysWithTheCropToolAndFollowsShapeAndPictureChanges)
{
    auto window = CanvasTestWindow::blank(400, 100);
    CanvasModel &model = window->model();
    CanvasView &canvas = window->canvas();
    select(model, QRectF(50, 0, 300, 100));
    settings.setTool(Tool::crop);
    runQueuedWork();
    ASSERT_EQ(canvas.cropRect(), QRectF(50, 0, 300, 100));

    // Choosing Crop again keeps the frame, and publishes nothing.
    int published = 0;
    QObject::connect(&window->status(), &EditorStatus::selectionSizeChanged, [&] { ++published; });
    select(model, QRectF(0, 0, 10, 10));
    // The selection above may publish a size of its own, so counting starts after it.
    published = 0;
    settings.setTool(Tool::crop);
    runQueuedWork();
    EXPECT_EQ(canvas.cropRect(), QRectF(50, 0, 300, 100));
    EXPECT_EQ(published, 0);

    settings.setCropShape(CropShape::square);
    runQueuedWork();
    // The height limits the square to 100, and the old centre x of 200 puts its left edge at 150.
    EXPECT_EQ(canvas.cropRect(), QRectF(150, 0, 100, 100));  // about the same centre
    EXPECT_EQ(window->status().selectionSize(), QSizeF(100, 100));
    settings.setCropShape(CropShape::free);
    runQueuedWork();
    // Going back to free keeps the square; the former width of 300 does not return.
    EXPECT_EQ(canvas.cropRect(), QRectF(150, 0, 100, 100));

    // A new picture size resets the frame to the whole picture.
    model.resizeImage(200, 100, true);
    // No queued work is run in between, so the frame must already be reset when resizeImage
    // returns.
    EXPECT_EQ(canvas.cropRect(), QRectF(0, 0, 200, 100));

    settings.setTool(Tool::move);
    runQueuedWork();
    EXPECT_FALSE(canvas.cropRect());
}

TEST_F(CanvasWiring, ANewCropFrameStopsPlayback)
{
    auto window = CanvasTestWindow::animation({0.5, 0.5});
    window->canvas().togglePlay();
    // Without running playback the checks below would pass for no reason.
    ASSERT_TRUE(window->status().playingFrame());
    settings.setTool(Tool::crop);
    runQueuedWork();
    EXPECT_FALSE(window->status().playingFrame());
    // The timer is checked beside the status, since a timer left running would go on advancing the
    // frames.
    EXPECT_FALSE(CanvasViewProbe::playTimer(window->canvas()).isActive());
}

TEST_F(CanvasWiring, SelectingAnObjectAndUnrelatedSettingsAddNoStep)
{
    auto window = CanvasTestWindow::blank(200, 100);
    CanvasModel &model = window->model();
    const MarkObject a = box(QRectF(10, 10, 30, 20), Qt::blue);
    addObjects(model, {a});
    settings.setTool(Tool::move);
    runQueuedWork();
    model.setSelectedObjectID(a.id);
    runQueuedWork();
    EXPECT_EQ(settings.objectOwner(), &window->canvas());
    // What the canvas holds as shown must equal the object as the settings would restyle it, so
    // the selection alone gives no difference to record.
    EXPECT_EQ(CanvasViewProbe::shownObject(window->canvas()), settings.restyle(a));
    // Tolerance has no part in a rectangle's look, so the canvas must not take this change for an
    // edit.
    settings.setTolerance(77);
    runQueuedWork();
    EXPECT_FALSE(window->undo().canUndo());
    EXPECT_EQ(model.selectedObject(), a);
}

TEST_F(CanvasWiring, OnlySettingsTheCanvasShowsRepaintIt)
{
    auto window = CanvasTestWindow::blank(200, 100);
    CanvasView &canvas = window->canvas();
    settings.setTool(Tool::brush);
    // Empties the queue so that a repaint caused by the tool change is not counted in the first
    // row.
    runQueuedWork();
    // The values are set relative to the current ones where possible, so each row is a real change
    // whatever the settings held before. The size repaints because the brush is the tool and its
    // outline shows it.
    const struct {
        const char *change;
        std::function<void()> apply;
        bool repaints;
    } cases[] = {
        {"primary colour", [&] { settings.setPrimary(QColor(10, 200, 30)); }, false},
        {"secondary colour", [&] { settings.setSecondary(QColor(200, 10, 30)); }, false},
        {"tolerance", [&] { settings.setTolerance(settings.tolerance() + 5); }, false},
        {"size (the brush outline)", [&] { settings.setSize(settings.size() + 3); }, true},
        {"pixel grid", [&] { settings.setShowGrid(!settings.showGrid()); }, true},
        {"onion skin", [&] { settings.setOnionSkin(!settings.onionSkin()); }, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.change);
        // A new recorder for each row, made after the previous row's work has run, sees only the
        // paints of its own change.
        PaintRecorder paints(&canvas);
        c.apply();
        runQueuedWork();
        EXPECT_EQ(!paints.regions.isEmpty(), c.repaints);
    }
}

TEST_F(CanvasWiring, AColourChangeRestylesTheSelectedObjectsInOneStep)
{
    auto window = CanvasTestWindow::blank(200, 100);
    CanvasModel &model = window->model();
    const MarkObject a = box(QRectF(10, 10, 30, 20), Qt::blue);
    const MarkObject b = box(QRectF(60, 40, 20, 20), Qt::green);
    addObjects(model, {a, b});
    settings.setTool(Tool::move);
    model.selectObjects({a.id, b.id});
    // The canvas must have taken up the selection before the colour changes, or the two would
    // arrive in the same turn.
    runQueuedWork();

    settings.setPrimary(Qt::red);
    runQueuedWork();
    ASSERT_TRUE(window->undo().canUndo());
    EXPECT_EQ(window->undo().undoActionName(), QStringLiteral("Edit Objects"));
    for (const MarkObject &object : model.selectedObjects())
        EXPECT_EQ(object.left, QStringLiteral("#FF0000"));
    // The two boxes together span x 10 to 80 and y 10 to 60, so 70 by 50; the line width is not
    // added.
    EXPECT_EQ(window->status().selectionSize(), QSizeF(70, 50));
    // A single undo has to bring back both objects, which shows that they were restyled in one
    // step.
    window->undo().undo();
    EXPECT_EQ(model.activeLayer().objects, (QList<MarkObject>{a, b}));
}

TEST_F(CanvasWiring, OnlyOneCanvasEditsObjectsThroughTheSettings)
{
    auto first = CanvasTestWindow::blank(200, 100);
    auto second = CanvasTestWindow::blank(200, 100);
    const MarkObject a = box(QRectF(10, 10, 30, 20), Qt::blue);
    const MarkObject b = box(QRectF(10, 10, 30, 20), Qt::blue);
    addObjects(first->model(), {a});
    addObjects(second->model(), {b});
    settings.setTool(Tool::move);

    first->model().setSelectedObjectID(a.id);
    runQueuedWork();
    ASSERT_EQ(settings.objectOwner(), &first->canvas());
    // Selecting in the second window takes the settings over, and the first window loses its
    // selection, so one colour change cannot edit both pictures.
    second->model().setSelectedObjectID(b.id);
    runQueuedWork();
    EXPECT_EQ(settings.objectOwner(), &second->canvas());
    EXPECT_FALSE(first->model().selectedObjectID());

    settings.setPrimary(Qt::red);
    runQueuedWork();
    EXPECT_EQ(second->model().selectedObject()->left, QStringLiteral("#FF0000"));
    EXPECT_EQ(first->model().activeLayer().objects.first(), a);
    EXPECT_FALSE(first->undo().canUndo());

    // A canvas without a selected object releases the settings only when it holds them.
    first->model().onSelectionChange();
    // The call above came from a canvas that is not the owner, so it must not take the settings
    // from the second one.
    EXPECT_EQ(settings.objectOwner(), &second->canvas());
    EXPECT_EQ(settings.objectKind(), Tool::rectangle);
    second->model().setSelectedObjectID(std::nullopt);
    // Read without running the queue: the owner is released as soon as the selection ends.
    EXPECT_EQ(settings.objectOwner(), nullptr);
    EXPECT_FALSE(settings.objectKind());
}

TEST_F(CanvasWiring, AClosedWindowReleasesTheSettingsItHeld)
{
    auto window = CanvasTestWindow::blank(200, 100);
    const MarkObject a = box(QRectF(10, 10, 30, 20), Qt::blue);
    addObjects(window->model(), {a});
    window->model().setSelectedObjectID(a.id);
    ASSERT_EQ(settings.objectKind(), Tool::rectangle);
    // The settings outlive the window and hold a pointer to its canvas, so the canvas has to let
    // go of them before it is gone.
    window.reset();
    EXPECT_FALSE(settings.objectKind());
    EXPECT_EQ(settings.objectOwner(), nullptr);
}

TEST_F(CanvasWiring, TheOwnerCallbacksStartEmptyAndTheViewTakesClickFocus)
{
    // The view refers to the model and the status, so both are declared first and destroyed after
    // it.
    auto model = CanvasModel::blank(20, 20);
    EditorStatus status;
    CanvasView view(*model, status);
    EXPECT_FALSE(view.onBrowse);
    EXPECT_FALSE(view.onGoBack);
    EXPECT_FALSE(view.onVideoKey);
    EXPECT_FALSE(view.onLeaveWelcome);
    EXPECT_FALSE(view.onContextMenu);
    EXPECT_EQ(view.focusPolicy(), Qt::ClickFocus);
    EXPECT_FALSE(view.testAttribute(Qt::WA_OpaquePaintEvent));
    EXPECT_FALSE(view.autoFillBackground());
    // The view has no parent here, so it must cope without a window around it.
    EXPECT_FALSE(view.isInWindow());
    EXPECT_EQ(view.hostWindow(), nullptr);
}

} // namespace
