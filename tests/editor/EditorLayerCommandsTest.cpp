// The Layer menu's and the Animation submenu's commands on a real window.
#include "EditorCommandFixture.h"
#include "ScriptedPlayback.h"

#include "editor/shell/EditorShell.h"
#include "support/TestImages.h"

#include <QTest>

#include "platform/DefaultsStore.h"
#include "platform/UndoManager.h"

namespace {

using EditorLayerCommands = EditorCommandFixture;

TEST_F(EditorLayerCommands, LayerCommandsRegisterTheirSteps)
{
    struct Case {
        const char *selector;
        const char *step;
        int layersAfter;
    };
    // The rows run in order on one document, so each count builds on the row before. One layer
    // becomes 2, then 3; the two moves keep 3; Combine Down gives 2, a new layer 3, and Combine
    // Visible 1. Moving or adding a row changes the counts after it.
    const Case cases[] = {
        {"newLayer", "New Layer", 2},           {"duplicateLayer", "Duplicate Layer", 3},
        {"layerDown", "Move Layer Down", 3},    {"layerUp", "Move Layer Up", 3},
        {"combineDown", "Combine Down", 2},     {"newLayer", "New Layer", 3},
        {"combineVisible", "Combine Visible", 1}, {"newLayer", "New Layer", 2},
        {"deleteLayer", "Delete Layer", 1},     {"newLayer", "New Layer", 2},
        {"combineAll", "Combine All", 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.selector);
        run(c.selector);
        turn();
        EXPECT_EQ(document().undoManager()->undoActionName(), QString::fromLatin1(c.step));
        EXPECT_EQ(int(model().layers.size()), c.layersAfter);
    }
    // The bottom layer keeps its name through all the combining.
    EXPECT_EQ(model().layers.front()->name, QStringLiteral("Base Layer"));
}

TEST_F(EditorLayerCommands, CombineDownOverAVideoOpensTheShownFrameAsANewPicture)
{
    ScriptedPlaybacks playbacks;
    QList<QImage> opened;
    EditorShell shell;
    // Records the picture instead of opening a window for it; the other two arguments do not
    // matter here.
    shell.openImageAsNewPicture = [&](const QImage &image, const QString &, const std::optional<QUrl> &) {
        opened.append(image);
    };
    // install returns the shell it replaced. It is put back at the end, because the hook refers to
    // this test's local list.
    const EditorShell previous = EditorShell::install(shell);
    EditorWindowController *video = videoWindow(QUrl::fromLocalFile(writeFile(QStringLiteral("clip.mp4"), "movie")));
    ASSERT_TRUE(video);
    // The video's poster is dark grey, so a yellow pixel below can only have come from the frame
    // on show.
    playbacks.last().frame = TestImages::filled(32, 18, Qt::yellow);
    ASSERT_TRUE(video->perform(QStringLiteral("combineDown")));
    // The picture may arrive after perform has returned, so the test waits for it before counting.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !opened.isEmpty(); }, 2000));
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.first().pixelColor(0, 0), QColor(Qt::yellow));
    EXPECT_EQ(modelOf(video).layers.size(), 1u) << "no layers combined";
    EditorShell::install(previous);
}

TEST_F(EditorLayerCommands, CombineSelectedTakesTheTickedVisibleLayers)
{
    run("newLayer");
    run("newLayer");
    // Of the three layers the bottom and the top are ticked and the middle is not. Two become one,
    // which leaves 3 - 2 + 1 = 2.
    model().setCheckedLayers({model().layers[0]->id, model().layers[2]->id});
    run("combineSelected");
    turn();
    EXPECT_EQ(document().undoManager()->undoActionName(), QStringLiteral("Combine Selected"));
    EXPECT_EQ(model().layers.size(), 2u);
}

TEST_F(EditorLayerCommands, MovesAtTheEndsAndCombineDownWithoutALayerBelowDoNothing)
{
    // A single layer is top and bottom at once and cannot be deleted, so each of the four commands
    // has nothing to act on.
    run("layerUp");
    run("layerDown");
    run("combineDown");
    run("deleteLayer");
    turn();
    EXPECT_EQ(steps, 0);
    EXPECT_EQ(model().layers.size(), 1u);
}

TEST_F(EditorLayerCommands, TurningObjectsIntoPixelsBakesTheActiveLayer)
{
    addBox(QRectF(10, 10, 50, 50), Qt::red);
    run("bakeObjects");
    turn();
    // Only the object list and the step name are checked, not the pixels drawn.
    EXPECT_TRUE(model().activeLayer().objects.isEmpty());
    EXPECT_EQ(document().undoManager()->undoActionName(), QStringLiteral("Turn Objects into Pixels"));
}

TEST_F(EditorLayerCommands, TheTogglesFlipAndWriteTheirKeys)
{
    struct Case {
        const char *selector;
        const char *key;
        // A pointer to the getter lets one loop read three different settings.
        bool (ToolSettings::*get)() const;
    };
    const Case cases[] = {
        {"toggleKeepObjects", "LMKeepsObjects", &ToolSettings::keepsObjects},
        {"toggleOnionSkin", "LMOnionSkin", &ToolSettings::onionSkin},
        {"toggleStripOnSave", "LMStripOnSave", &ToolSettings::stripOnSave},
    };
    for (const Case &c : cases) {
        const bool before = (settings().*c.get)();
        // Two runs flip the setting away and back, so it ends as it began. Both the getter and the
        // stored default are checked after each run.
        for (bool expected : {!before, before}) {
            run(c.selector);
            EXPECT_EQ((settings().*c.get)(), expected) << c.selector;
            EXPECT_EQ(settings().defaults()->value(QString::fromLatin1(c.key)), PlistValue(expected)) << c.key;
        }
    }
}

TEST_F(EditorLayerCommands, FrameStepsWrapAroundWithoutAStepOrAnEdit)
{
    // Three new frames on top of the first make four, and the newest, index 3, is active.
    for (int i = 0; i < 3; ++i)
        run("newFrame");
    turn();
    ASSERT_EQ(model().frames.size(), 4);
    EXPECT_EQ(model().activeFrame(), 3);
    // Adding the frames edited the document; the count is cleared so that the last check sees only
    // what stepping did.
    document().updateChangeCount({ChangeKind::cleared});
    const int before = steps;

    run("nextFrame");
    EXPECT_EQ(model().activeFrame(), 0) << "after the last comes the first";
    run("previousFrame");
    EXPECT_EQ(model().activeFrame(), 3) << "before the first comes the last";
    turn();
    EXPECT_EQ(steps, before);
    EXPECT_FALSE(document().isDocumentEdited());
}

TEST_F(EditorLayerCommands, FrameCommandsBringTheFramesTabForward)
{
    struct Case {
        const char *name;
        bool focused;  // Full View: the panels are hidden
        bool panelOnRight;
    };
    const Case cases[] = {{"docked", false, false}, {"Full View, right", true, true}, {"Full View, left", true, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        settings().setPanelOnRight(c.panelOnRight);
        status().setFocused(c.focused);
        // Every case starts from the opposite of what the command should leave: panel closed, no
        // peek, the peek on the wrong side and the layers tab in front. A value that was right
        // beforehand would prove nothing.
        status().setSideOpen(false);
        status().sidePeek = false;
        status().peekOnRight = !c.panelOnRight;
        status().setDrawerTab(DrawerTab::layers);
        int announced = 0;
        // Connected after the setup, so that only announcements made during the command are
        // counted.
        const QMetaObject::Connection counting =
            QObject::connect(&status(), &EditorStatus::changed, [&announced] { ++announced; });
        run("newFrame");
        QObject::disconnect(counting);
        EXPECT_EQ(status().drawerTab(), DrawerTab::frames);
        // With the panels hidden the command peeks on the panel's side; otherwise it opens the
        // docked panel.
        if (c.focused) {
            EXPECT_FALSE(status().sideOpen());
            EXPECT_TRUE(status().sidePeek);
            EXPECT_EQ(status().peekOnRight, c.panelOnRight);
            EXPECT_GE(announced, 3) << "the tab, the side and the peek";
        } else {
            EXPECT_TRUE(status().sideOpen());
            EXPECT_FALSE(status().sidePeek);
        }
    }
    // The three cases left four frames, so after the duplicate there is one to delete.
    status().setFocused(false);
    run("duplicateFrame");
    turn();
    EXPECT_EQ(document().undoManager()->undoActionName(), QStringLiteral("Duplicate Frame"));
    run("deleteFrame");
    turn();
    EXPECT_EQ(document().undoManager()->undoActionName(), QStringLiteral("Delete Frame"));
}

TEST_F(EditorLayerCommands, PlayAnimationStartsAndStopsThePlayback)
{
    // Playing needs a second frame.
    run("newFrame");
    run("togglePlay");
    EXPECT_TRUE(status().playingFrame());
    run("togglePlay");
    EXPECT_FALSE(status().playingFrame());
}

} // namespace
