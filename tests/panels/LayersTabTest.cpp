/*
 * Drives the layers tab inside a whole workbench and compares the row widgets, the model and the
 * recorded undo steps after each action. LayersFixture builds the host and hands out the tab, its
 * rows and menu items; OpacityFixture adds presses and moves on the slider at a given value, and
 * DropFixture replaces the drag loop with hand-made drag events. Actions go in as mouse, key or
 * menu events or as direct model calls, and settle() normally runs before widgets are read.
 * layers() clears the recorded steps, so that a test counts only what it does itself.
 */
#include "WorkbenchHost.h"

#include "controls/ValueSlider.h"
#include "model/Layer.h"
#include "objects/ColorString.h"
#include "panels/ElidedLabel.h"
#include "panels/LayerRow.h"
#include "panels/LayersTab.h"
#include "panels/RenameField.h"
#include "panels/SidePanel.h"
#include "panels/smallviews/ChevronMenuButton.h"
#include "panels/smallviews/CoinButton.h"
#include "support/WidgetGrab.h"

#include <QApplication>
#include <QCheckBox>
#include <QDrag>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Gives each test its own host with a blank white 200 by 150 canvas, which starts with a single
// layer.
class LayersFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        host = std::make_unique<WorkbenchHost>(QSize(1000, 760), CanvasModel::blank(200, 150, QColor(Qt::white)));
        host->showActive();
    }
    void TearDown() override
    {
        // The drag hook is static and outlives the tab. A test that stops early on an ASSERT would
        // otherwise leave its hook, with pointers to deleted rows, to the next test.
        LayersTab::setDragExec({});
        host.reset();
    }

    CanvasModel &model() { return host->model(); }
    LayersTab &tab()
    {
        auto *found = host->workbench().dockedSidePanel()->findChild<LayersTab *>();
        EXPECT_TRUE(found);
        return *found;
    }
    // `count` layers in all, the active one given.
    void layers(int count, int active)
    {
        // This only adds layers. A loop that changes their number has to bring it back down before
        // the next pass, or `count` is not what it gets.
        while (int(model().layers.size()) < count)
            model().newLayer();
        model().selectLayer(active);
        settle();
        // Cleared last, so that nothing recorded while building the layers counts as the test's
        // own step.
        host->steps.clear();
    }
    // Goes by the layer's id, because the rows run top first while `index` counts from the bottom:
    // with three layers, index 2 is the first row.
    LayerRow *rowOf(int index) { return tab().row(model().layers[index]->id); }
    QAction *item(QMenu &menu, const QString &title)
    {
        for (QAction *action : menu.actions()) {
            if (action->text() == title)
                return action;
        }
        ADD_FAILURE() << "no item " << title.toStdString();
        return nullptr;
    }
    void settle() { WorkbenchHost::settle(); }

    std::unique_ptr<WorkbenchHost> host;
};

TEST_F(LayersFixture, OneLayerDisablesWhatNeedsTwo)
{
    LayersTab &t = tab();
    ASSERT_EQ(t.rows().size(), 1);
    EXPECT_FALSE(t.upButton()->isEnabled());
    EXPECT_FALSE(t.downButton()->isEnabled());
    EXPECT_FALSE(t.deleteButton()->isEnabled());
    EXPECT_TRUE(t.newButton()->isEnabled());
    EXPECT_TRUE(t.duplicateButton()->isEnabled());
    EXPECT_FALSE(item(*t.combineMenu(), "Combine All")->isEnabled());
    EXPECT_FALSE(item(*t.combineMenu(), "Combine Visible")->isEnabled());
    // The test owns the menu it asked for, so the unique_ptr deletes it.
    std::unique_ptr<QMenu> menu(t.makeRowMenu(0));
    EXPECT_FALSE(item(*menu, "Combine Down")->isEnabled());
    EXPECT_FALSE(item(*menu, "Delete")->isEnabled());
    EXPECT_TRUE(item(*menu, "Rename…")->isEnabled());
    EXPECT_TRUE(item(*menu, "Duplicate")->isEnabled());
    EXPECT_EQ(t.newButton()->help(), "New Layer (Ctrl+Shift+N)");
    EXPECT_EQ(t.upButton()->help(), "Move Layer Up (Ctrl+])");
}

// The Combine menu draws the chevron of the panels' symbols after its title.
TEST_F(LayersFixture, TheCombineButtonOnScreen)
{
    layers(3, 1);
    auto *combine = qobject_cast<ChevronMenuButton *>(tab().combineButton());
    ASSERT_TRUE(combine);
    EXPECT_EQ(combine->text(), "Combine");
    EXPECT_EQ(combine->width(), 82);
    // The chevron's rectangle has to lie wholly inside the button, or it would be clipped at this
    // width of 82.
    EXPECT_TRUE(QRectF(combine->rect()).contains(combine->chevronRect()));
    WidgetGrab::saveScreenshots(tab(), QStringLiteral("layers-tab-combine"));
}

TEST_F(LayersFixture, TheMoveButtonsFollowTheActiveLayer)
{
    struct Case {
        int active;
        bool up, down;
    };
    // Of indices 0 to 2, the middle layer can go both ways, the top one, 2, only down and the
    // bottom one, 0, only up.
    for (const Case c : {Case{1, true, true}, Case{2, false, true}, Case{0, true, false}}) {
        layers(3, c.active);
        EXPECT_EQ(tab().upButton()->isEnabled(), c.up) << c.active;
        EXPECT_EQ(tab().downButton()->isEnabled(), c.down) << c.active;
        EXPECT_TRUE(rowOf(c.active)->isActive());
    }
    // Top first: index 2 heads the list.
    EXPECT_EQ(tab().rows().first()->id(), model().layers[2]->id);
    EXPECT_EQ(tab().rows().last()->id(), model().layers[0]->id);
}

TEST_F(LayersFixture, AHiddenLayerIsFadedItsTickOffAndNotCounted)
{
    layers(3, 2);
    // Kept across the hiding so that the row found afterwards can be compared with it; a rebuilt
    // list would give another pointer.
    LayerRow *row = rowOf(1);
    QTest::mouseClick(row->tick(), Qt::LeftButton);
    // The second tick brings up the combine button. Hiding layer 1 then leaves one counted layer
    // out of two ticked, too few to combine.
    QTest::mouseClick(rowOf(2)->tick(), Qt::LeftButton);
    EXPECT_TRUE(tab().combineSelectedButton()->isVisible());
    QTest::mouseClick(row->eye(), Qt::LeftButton, {}, QPoint(12, 12));
    settle();
    EXPECT_FALSE(model().layers[1]->visible);
    // Exactly one step: the two ticks before it recorded none.
    EXPECT_EQ(host->steps, QStringList{"Hide Layer"});
    EXPECT_EQ(rowOf(1), row) << "the same row, updated in place";
    EXPECT_DOUBLE_EQ(row->shownOpacity(), 0.55);
    EXPECT_FALSE(row->tick()->isEnabled());
    EXPECT_EQ(row->tick()->toolTip(), "Show this layer to combine it");
    EXPECT_EQ(row->eye()->symbol(), "eye.slash");
    EXPECT_EQ(row->eye()->help(), "Show layer");
    EXPECT_TRUE(model().checkedLayers().contains(model().layers[1]->id)) << "the tick is kept";
    EXPECT_FALSE(tab().combineSelectedButton()->isVisible()) << "but not counted";
    EXPECT_FALSE(item(*tab().combineMenu(), "Combine Selected")->isEnabled());
}

TEST_F(LayersFixture, TwoTickedLayersCombineByEachRoad)
{
    enum Road { button, menuItem, rowItem };
    // Each pass builds three layers, ticks 0 and 2, and combines them by another control. The
    // checks after the switch are the same for all three.
    for (Road road : {button, menuItem, rowItem}) {
        SCOPED_TRACE(int(road));
        layers(3, 0);
        QTest::mouseClick(rowOf(0)->tick(), Qt::LeftButton);
        QTest::mouseClick(rowOf(2)->tick(), Qt::LeftButton);
        ASSERT_TRUE(tab().combineSelectedButton()->isVisible());
        EXPECT_EQ(tab().combineSelectedButton()->text(), "Combine 2 Selected");
        EXPECT_TRUE(item(*tab().combineMenu(), "Combine Selected")->isEnabled());
        // Row 1 is not ticked itself, yet its menu offers the item, since that depends on the
        // ticks and not on the row clicked.
        std::unique_ptr<QMenu> menu(tab().makeRowMenu(1));
        EXPECT_TRUE(item(*menu, "Combine Selected")->isEnabled());
        switch (road) {
        case button:
            QTest::mouseClick(tab().combineSelectedButton(), Qt::LeftButton);
            break;
        case menuItem:
            item(*tab().combineMenu(), "Combine Selected")->trigger();
            break;
        case rowItem:
            item(*menu, "Combine Selected")->trigger();
            break;
        }
        settle();
        // Layers 0 and 2 became one and the unticked layer 1 stayed, which makes two.
        EXPECT_EQ(model().layers.size(), 2u);
        EXPECT_TRUE(model().checkedLayers().isEmpty());
        EXPECT_FALSE(tab().combineSelectedButton()->isVisible());
        EXPECT_EQ(host->steps, QStringList{"Combine Selected"});
        // Brings the model back to a single layer, so that layers(3, 0) adds two new, unticked
        // ones in the next pass.
        model().combineAll();
        settle();
    }
}

TEST_F(LayersFixture, CombineInEveryFrameNeedsTwoFramesAndSeveralLayers)
{
    // Fetched once and read after each change, so the tab has to update this action in place. A
    // rebuilt menu would leave the pointer dangling.
    QAction *every = item(*tab().combineMenu(), "Combine in Every Frame");
    EXPECT_FALSE(every->isVisible()) << "one frame";
    model().addFrame(false);
    settle();
    EXPECT_TRUE(every->isVisible());
    EXPECT_FALSE(every->isEnabled()) << "one layer in each frame";
    model().newLayer();
    settle();
    EXPECT_TRUE(every->isEnabled());
}

TEST_F(LayersFixture, TheNoteCountsObjectsElseShowsTheOpacity)
{
    struct Case {
        int objects;
        double opacity;
        const char *note;
    };
    // Objects win over opacity: three of them at 0.5 give "3 editable" and not "50%". Without
    // objects 0.333 is shown as 33%, and full opacity leaves no note at all.
    for (const Case c : {Case{3, 0.5, "3 editable"}, Case{0, 0.333, "33%"}, Case{0, 1, ""}}) {
        Layer &layer = model().activeLayer();
        layer.objects.clear();
        for (int i = 0; i < c.objects; ++i)
            layer.objects.append(boxObject(QRectF(10 + 20 * i, 10, 10, 10)));
        // The list of objects was changed directly, so the layer has to be told before
        // refreshAfterEdit brings the rows up to date.
        layer.objectsDidChange();
        model().setLayerOpacityLive(0, c.opacity);
        model().refreshAfterEdit();
        settle();
        EXPECT_EQ(rowOf(0)->noteLabel()->text(), c.note);
        // The first character of an empty note is the terminating zero, so the label is expected
        // to be hidden for it.
        EXPECT_EQ(rowOf(0)->noteLabel()->isVisible(), *c.note != 0);
    }
}

TEST_F(LayersFixture, ALongNameIsCutToOneLineAndNeverWidensThePanel)
{
    // 200 wide letters cannot fit into the row, so the shown text has to end in an ellipsis,
    // U+2026, and stay one line high.
    model().renameLayer(QString(200, QLatin1Char('W')), 0);
    settle();
    ElidedLabel *name = rowOf(0)->nameLabel();
    EXPECT_TRUE(name->shownText().endsWith(QChar(0x2026)));
    EXPECT_EQ(name->height(), QFontMetrics(name->font()).height());
    EXPECT_EQ(host->workbench().dockedSidePanel()->width(), 266);
    EXPECT_LE(rowOf(0)->width(), 246);
}

// ---- Opacity ------------------------------------------------------------------------------

class OpacityFixture : public LayersFixture {
protected:
    ValueSlider &slider() { return *tab().opacitySlider(); }
    // Finds the point where the handle's centre stands for `value`, given from 0 to 1, by asking
    // the style for the groove and the handle. The centre starts half a handle in and travels the
    // groove's width less the handle's. With a groove of 210 at x 0, a handle of 10 and a range of
    // 0 to 100, 0.4 is position 40, which is 80 of 200 pixels, so x is 85.
    QPoint at(double value)
    {
        QStyleOptionSlider option;
        option.initFrom(&slider());
        option.orientation = Qt::Horizontal;
        option.minimum = slider().minimum();
        option.maximum = slider().maximum();
        option.sliderPosition = slider().sliderPosition();
        const QRect groove = slider().style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, &slider());
        const QRect handle = slider().style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, &slider());
        const int span = groove.width() - handle.width();
        const int x = groove.x() + handle.width() / 2
                      + QStyle::sliderPositionFromValue(slider().minimum(), slider().maximum(),
                                                        int(std::lround(value * slider().maximum())), span);
        return QPoint(x, slider().height() / 2);
    }
    void press(double value) { QTest::mousePress(&slider(), Qt::LeftButton, {}, at(value)); }
    void moveTo(double value)
    {
        // A move is caused by no button, hence Qt::NoButton, but the left one is listed as held.
        // Without that the slider would see a hover and not a drag.
        QMouseEvent move(QEvent::MouseMove, at(value), slider().mapToGlobal(at(value)), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(&slider(), &move);
    }
    void release(double value) { QTest::mouseRelease(&slider(), Qt::LeftButton, {}, at(value)); }
};

TEST_F(OpacityFixture, AClickWithoutMovingIsOneStep)
{
    press(1);
    release(1);
    settle();
    // The press and release make a step even though the opacity was 1 before and is 1 after.
    EXPECT_EQ(host->steps, QStringList{"Layer Opacity"});
    EXPECT_DOUBLE_EQ(model().layers[0]->opacity, 1);
}

TEST_F(OpacityFixture, ADragThereAndBackIsOneStepThatRestoresThePicture)
{
    layers(2, 1);
    // Read before the press, so that the comparison after the release covers the whole drag.
    const int revision = model().layersRevision();
    press(1);
    moveTo(0.4);
    // The tolerance is needed because the value passes through whole pixels and whole slider
    // positions on its way to the model.
    EXPECT_NEAR(model().layers[1]->opacity, 0.4, 0.01) << "live";
    EXPECT_EQ(tab().opacityLabel()->text(), "40%") << "the label follows";
    // More moves within the same press must not add steps; only one is expected after the release.
    moveTo(0.2);
    moveTo(1);
    release(1);
    settle();
    EXPECT_EQ(host->steps, QStringList{"Layer Opacity"});
    EXPECT_GT(model().layersRevision(), revision) << "the end refreshes the tab";
    // Undo restores the picture as it was before the drag.
    model().layers[1]->objects = {boxObject(QRectF(10, 10, 60, 40), Qt::red)};
    // The red box gives the layer something to see. On an empty layer a change of opacity would
    // not show in the flattened picture.
    model().layers[1]->objectsDidChange();
    model().refreshAfterEdit();
    settle();
    const QImage before = model().flatten(false);
    press(1);
    moveTo(0.4);
    moveTo(1);
    release(1);
    settle();
    // One undo takes back the whole drag. It must not stop at 0.4, the value halfway through.
    host->undo().undo();
    settle();
    EXPECT_EQ(model().flatten(false), before);
    EXPECT_DOUBLE_EQ(model().layers[1]->opacity, 1);
    // This drag ends away from its start, so the picture really differs until the undo. That shows
    // the image comparison can tell the two states apart.
    press(1);
    moveTo(0.1);
    release(0.1);
    settle();
    ASSERT_NEAR(model().layers[1]->opacity, 0.1, 0.01);
    EXPECT_NE(model().flatten(false), before);
    host->undo().undo();
    settle();
    EXPECT_EQ(model().flatten(false), before);
}

TEST_F(OpacityFixture, AJumpOnTheGrooveIsInsideItsStep)
{
    // Starts at 0.8, so that the handle stands well away from the place pressed next.
    model().setLayerOpacityLive(0, 0.8);
    model().refreshAfterEdit();
    settle();
    press(0.2);  // away from the handle: jumps there
    release(0.2);
    settle();
    EXPECT_NEAR(model().layers[0]->opacity, 0.2, 0.01);
    EXPECT_EQ(host->steps, QStringList{"Layer Opacity"});
    host->undo().undo();
    // The tight tolerance asks for the very value from before the press. The step therefore has to
    // take the old opacity before the jump changes it.
    EXPECT_NEAR(model().layers[0]->opacity, 0.8, 1e-9);
}

TEST_F(OpacityFixture, TheLabelReadsTheEndsAndTheWheelChangesNothing)
{
    press(1);
    moveTo(0);
    EXPECT_EQ(tab().opacityLabel()->text(), "0%");
    moveTo(1);
    EXPECT_EQ(tab().opacityLabel()->text(), "100%");
    release(1);
    settle();
    // The press and release above made a step of their own, which would hide whether the wheel
    // makes one.
    host->steps.clear();
    // An angle delta of -120 is one notch of a common wheel, turned towards the user.
    QWheelEvent wheel(at(0.5), slider().mapToGlobal(at(0.5)), {}, QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(&slider(), &wheel);
    settle();
    EXPECT_DOUBLE_EQ(model().layers[0]->opacity, 1);
    EXPECT_TRUE(host->steps.isEmpty());
    EXPECT_EQ(slider().focusPolicy(), Qt::NoFocus);
    // The percentage keeps its width as it changes.
    const QFontMetrics digits(tab().opacityLabel()->font());
    // Each digit has to be as wide as 0, so that "10%" and "47%" take the same room and the label
    // does not shift during a drag.
    for (char digit = '1'; digit <= '9'; ++digit)
        EXPECT_EQ(digits.horizontalAdvance(QLatin1Char(digit)), digits.horizontalAdvance(QLatin1Char('0'))) << digit;
}

// ---- Rename -------------------------------------------------------------------------------

TEST_F(LayersFixture, RenameEndsByEachRoad)
{
    enum End { returnKey, escape, focusElsewhere };
    struct Case {
        const char *name;
        QString typed;
        End end;
        QString expected;
        bool step;
    };
    const QString old = model().layers[0]->name;
    // A step is expected only where the name really changes. An emptied field and an unchanged
    // name both end with the old name and no step, while leading, doubled and trailing spaces are
    // kept as typed.
    const Case cases[] = {
        {"Return keeps", "Sky", returnKey, "Sky", true},
        {"Escape cancels", "Sky", escape, old, false},
        {"focus elsewhere keeps", "Sea", focusElsewhere, "Sea", true},
        {"emptied keeps the old", "", returnKey, old, false},
        {"the same name", old, returnKey, old, false},
        {"spaces kept", "  two  words ", returnKey, "  two  words ", true},
    };
    // Gives the focus another place to go. It has to be shown, since a hidden widget cannot take
    // the focus, and the host deletes it as its parent.
    auto *elsewhere = new QLineEdit(host.get());
    elsewhere->move(400, 10);
    elsewhere->show();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Puts the old name back after the case before. The steps are cleared after this, so that
        // this rename is not counted.
        model().renameLayer(old, 0);
        settle();
        host->steps.clear();
        tab().beginRename(model().layers[0]->id);
        RenameField *field = rowOf(0)->renameField();
        ASSERT_TRUE(field);
        EXPECT_TRUE(field->hasFocus());
        EXPECT_EQ(field->text(), old);
        // Removes the old name before typing. For the case with empty text the field is left
        // empty, as keyClicks then sends nothing.
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClicks(field, c.typed);
        switch (c.end) {
        case returnKey:
            QTest::keyClick(field, Qt::Key_Return);
            break;
        case escape:
            QTest::keyClick(field, Qt::Key_Escape);
            break;
        case focusElsewhere:
            elsewhere->setFocus(Qt::MouseFocusReason);
            break;
        }
        settle();
        EXPECT_EQ(model().layers[0]->name, c.expected);
        EXPECT_EQ(host->steps, c.step ? QStringList{"Rename Layer"} : QStringList{});
        // Whichever way the editing ended, the tab forgets the id, the field is gone and the label
        // shows the model's name again.
        EXPECT_FALSE(tab().editingID());
        EXPECT_FALSE(rowOf(0)->renameField());
        EXPECT_EQ(rowOf(0)->nameLabel()->text(), c.expected);
    }
}

TEST_F(LayersFixture, DoubleClickingAnInactiveRowActivatesItAndOpensTheField)
{
    layers(2, 1);
    LayerRow *row = rowOf(0);
    const QPoint middle(row->width() / 2, row->height() / 2);
    QTest::mouseClick(row, Qt::LeftButton, {}, middle);
    EXPECT_EQ(model().activeIndex(), 0) << "the first click selects";
    // Goes to the same pointer as the first click. If selecting rebuilt the rows, this would reach
    // a deleted widget and the field would not open.
    QTest::mouseDClick(row, Qt::LeftButton, {}, middle);
    settle();
    EXPECT_EQ(rowOf(0), row) << "the row that took the first click takes the second";
    ASSERT_TRUE(row->renameField());
    EXPECT_EQ(tab().editingID(), model().layers[0]->id);
    EXPECT_TRUE(row->renameField()->hasFocus());
    EXPECT_EQ(host->steps, QStringList{}) << "selecting is no step";
}

TEST_F(LayersFixture, AnOpenRenameSurvivesUnrelatedEditsAndTabClicksAndCommitsOnLeaving)
{
    layers(2, 1);
    tab().beginRename(model().layers[0]->id);
    // A QPointer turns null when its object is deleted, so the check after the edits proves that
    // this very field survived them.
    QPointer<RenameField> field = rowOf(0)->renameField();
    ASSERT_TRUE(field);
    // Typed without clearing the field first. The text is later just "Ink", so the field has to
    // open with the old name selected.
    QTest::keyClicks(field, "Ink");
    model().setLayerVisible(false, 1);  // another layer changes
    host->status().setDrawerTab(DrawerTab::layers);  // the current tab clicked again
    QTest::mouseClick(host->workbench().dockedSidePanel()->tabButton(DrawerTab::layers), Qt::LeftButton);
    settle();
    ASSERT_TRUE(field);
    EXPECT_EQ(rowOf(0)->renameField(), field.data());
    EXPECT_EQ(field->text(), "Ink");
    // Drops what hiding the other layer recorded, which leaves only the step made by leaving the
    // tab.
    host->steps.clear();
    QTest::mouseClick(host->workbench().dockedSidePanel()->tabButton(DrawerTab::frames), Qt::LeftButton);
    settle();
    EXPECT_EQ(model().layers[0]->name, "Ink") << "leaving the tab keeps the text";
    EXPECT_EQ(host->steps, QStringList{"Rename Layer"});
}

TEST_F(LayersFixture, ARenameOfAVanishedLayerOnlyEndsAndASecondRenameKeepsTheFirst)
{
    layers(3, 2);
    tab().beginRename(model().layers[1]->id);
    QTest::keyClicks(rowOf(1)->renameField(), "First");
    // Opening a second field ends the first as Return would: its text becomes the name of layer 1.
    tab().beginRename(model().layers[2]->id);
    settle();
    EXPECT_EQ(model().layers[1]->name, "First") << "the open one ends with keep";
    EXPECT_EQ(tab().editingID(), model().layers[2]->id);
    // Copied before the deletion, because the layer can no longer be asked for its id afterwards.
    const QUuid gone = model().layers[2]->id;
    // Layer 2 is still the active one from layers(3, 2), so it is the one removed. The rename then
    // has no layer to write to and just ends.
    model().deleteLayer();  // the layer being renamed goes
    settle();
    EXPECT_FALSE(tab().editingID());
    EXPECT_FALSE(tab().row(gone));
    EXPECT_EQ(tab().rows().size(), 2);
}

// ---- Drags and drops ----------------------------------------------------------------------

class DropFixture : public LayersFixture {
protected:
    // Sends the drag events a drop on `target` makes, as Qt's drag loop would.
    static Qt::DropAction dropOn(QWidget *target, QDrag &drag)
    {
        const QPointF point(target->width() / 2.0, target->height() / 2.0);
        QDragEnterEvent enter(point.toPoint(), Qt::MoveAction, drag.mimeData(), Qt::LeftButton, {});
        QApplication::sendEvent(target, &enter);
        // Qt sends no drop to a widget that refused the enter event, so a refusal ends the drag
        // here.
        if (!enter.isAccepted())
            return Qt::IgnoreAction;
        QDragMoveEvent move(point.toPoint(), Qt::MoveAction, drag.mimeData(), Qt::LeftButton, {});
        QApplication::sendEvent(target, &move);
        QDropEvent drop(point, Qt::MoveAction, drag.mimeData(), Qt::LeftButton, {});
        QApplication::sendEvent(target, &drop);
        // The result stands for what QDrag::exec would return, and a drop that was not accepted
        // counts as ignored.
        return drop.isAccepted() ? drop.dropAction() : Qt::IgnoreAction;
    }
    // A drag of the row at `from` dropped on the row at `to` (layer indices).
    void drag(int from, int to)
    {
        QWidget *target = rowOf(to);
        // The hook holds a pointer to the target row, so it is taken out again as soon as
        // startDrag returns.
        LayersTab::setDragExec([target](QDrag &drag) { return dropOn(target, drag); });
        tab().startDrag(*rowOf(from));
        LayersTab::setDragExec({});
    }
};

TEST_F(DropFixture, EachRowOnRowDropPutsTheLayerInTheTargetsPlace)
{
    // Goes through all 16 pairs of four rows, including each row dropped on itself.
    for (int from = 0; from < 4; ++from) {
        for (int to = 0; to < 4; ++to) {
            SCOPED_TRACE(QStringLiteral("%1 onto %2").arg(from).arg(to).toStdString());
            layers(4, 0);
            QList<QUuid> ids;
            for (const auto &layer : model().layers)
                ids.append(layer->id);
            drag(from, to);
            settle();
            QList<QUuid> expected = ids;
            // QList::move takes the item out and puts it in again at `to`: moving 0 to 2 in A B C
            // D gives B C A D. The same rule holds in both directions.
            expected.move(from, to);
            QList<QUuid> now;
            for (const auto &layer : model().layers)
                now.append(layer->id);
            EXPECT_EQ(now, expected);
            EXPECT_EQ(host->steps, from == to ? QStringList{} : QStringList{"Reorder Layers"});
            // The moved layer ends up active in its new place. A row dropped on itself moves
            // nothing, so the active index is not tied to `to` there.
            if (from != to) {
                EXPECT_EQ(model().activeIndex(), to);
            }
            EXPECT_FALSE(tab().dragging());
            EXPECT_FALSE(tab().dropTarget());
            host->undo().removeAllActions();
        }
        // Cut back to one layer, so that the next `from` starts with newly made ones.
        while (model().layers.size() > 1)
            model().deleteLayer();
    }
}

TEST_F(DropFixture, TheDraggedRowFadesAndTheTargetIsOutlined)
{
    layers(3, 0);
    LayerRow *dragged = rowOf(0);
    LayerRow *target = rowOf(2);
    bool seen = false;
    // The checks sit inside the hook because the fading and the outline last only as long as the
    // drag.
    LayersTab::setDragExec([&](QDrag &drag) {
        QDragEnterEvent enter(QPoint(10, 10), Qt::MoveAction, drag.mimeData(), Qt::LeftButton, {});
        QApplication::sendEvent(target, &enter);
        EXPECT_TRUE(enter.isAccepted());
        // A UUID without braces has 36 characters: 32 hex digits and 4 hyphens.
        EXPECT_EQ(drag.mimeData()->text().size(), 36);
        EXPECT_DOUBLE_EQ(dragged->shownOpacity(), 0.5);
        EXPECT_TRUE(target->isDropTarget());
        EXPECT_FALSE(dragged->isDropTarget());
        // Proves that the hook ran. Without it the checks above could be skipped and the test
        // would still pass.
        seen = true;
        return Qt::IgnoreAction;  // dropped elsewhere
    });
    tab().startDrag(*dragged);
    EXPECT_TRUE(seen);
    EXPECT_FALSE(tab().dragging()) << "cleared whatever the outcome";
    EXPECT_FALSE(target->isDropTarget());
    EXPECT_DOUBLE_EQ(dragged->shownOpacity(), 1);

    // Outside text is refused now, right after a drag that ended without a drop.
    QMimeData outside;
    // A real layer id in the form the tab's own drags use, so the text itself gives no reason to
    // refuse it.
    outside.setText(model().layers[0]->id.toString(QUuid::WithoutBraces));
    QDragEnterEvent enter(QPoint(10, 10), Qt::MoveAction, &outside, Qt::LeftButton, {});
    QApplication::sendEvent(target, &enter);
    EXPECT_FALSE(enter.isAccepted());
    // Sent although the enter was refused, so the drop handler has to turn it down by itself.
    QDropEvent drop(QPointF(10, 10), Qt::MoveAction, &outside, Qt::LeftButton, {});
    QApplication::sendEvent(target, &drop);
    settle();
    EXPECT_FALSE(drop.isAccepted());
    EXPECT_EQ(host->steps, QStringList{});
}

TEST_F(DropFixture, ARealPressAndMoveOffscreenLeavesNoDragState)
{
    layers(2, 1);
    LayerRow *row = rowOf(0);
    const QPoint start(row->width() / 2, row->height() / 2);
    QTest::mousePress(row, Qt::LeftButton, {}, start);
    // Three times the distance at which Qt starts a drag, so the move cannot pass for a shaky
    // click.
    const QPoint far = start + QPoint(0, 3 * QApplication::startDragDistance());
    QMouseEvent move(QEvent::MouseMove, far, row->mapToGlobal(far), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(row, &move);
    QTest::mouseRelease(row, Qt::LeftButton, {}, far);
    settle();
    EXPECT_FALSE(tab().dragging());
    EXPECT_FALSE(tab().dropTarget());
    // The row of layer 0 was pressed while layer 1 was active, so a selection on press or release
    // would show here.
    EXPECT_EQ(model().activeIndex(), 1) << "a drag selects nothing";
    EXPECT_EQ(host->steps, QStringList{});
}

// ---- Row menus ----------------------------------------------------------------------------

TEST_F(LayersFixture, ARowsMenuActsOnItsOwnLayer)
{
    struct Case {
        const char *item;
        const char *step;
    };
    for (const Case c : {Case{"Duplicate", "Duplicate Layer"}, Case{"Combine Down", "Combine Down"},
                         Case{"Turn Objects into Pixels", "Turn Objects into Pixels"}, Case{"Delete", "Delete Layer"}}) {
        SCOPED_TRACE(c.item);
        // The active layer is 2 while the menu belongs to row 1. An action that took the active
        // layer instead would fail the checks below.
        layers(3, 2);
        model().layers[1]->objects = {boxObject(QRectF(10, 10, 20, 20))};
        model().layers[1]->objectsDidChange();
        model().refreshAfterEdit();
        // The ids are kept because the indices shift once a layer is copied, merged or removed.
        const QUuid id = model().layers[1]->id;
        const QUuid top = model().layers[2]->id;
        std::unique_ptr<QMenu> menu(tab().makeRowMenu(1));
        QAction *action = item(*menu, c.item);
        ASSERT_TRUE(action && action->isEnabled());
        action->trigger();
        settle();
        EXPECT_EQ(host->steps, QStringList{c.step});
        const QString name = c.item;
        if (name == "Duplicate") {
            EXPECT_EQ(model().activeIndex(), 2) << "the copy above the row's layer";
            EXPECT_EQ(model().layers[1]->id, id);
        } else if (name == "Combine Down") {
            EXPECT_EQ(model().layers.size(), 2u);
            // With layer 1 merged into 0, the former top moves down from index 2 to 1, and the
            // merged layer at 0 becomes active.
            EXPECT_EQ(model().layers[1]->id, top) << "the row's layer went into the one below it";
            EXPECT_EQ(model().activeIndex(), 0);
        } else if (name == "Turn Objects into Pixels") {
            EXPECT_TRUE(model().layers[1]->objects.isEmpty());
            EXPECT_EQ(model().activeIndex(), 1);
        } else {
            EXPECT_EQ(model().layers.size(), 2u);
            for (const auto &layer : model().layers) {
                EXPECT_NE(layer->id, id);
            }
        }
        // Back to one layer, so that the next case builds its three anew.
        while (model().layers.size() > 1)
            model().deleteLayer();
        settle();
    }
}

} // namespace
