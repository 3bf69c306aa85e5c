// Leaving viewer mode, the welcome card, the tool watch and what the controller's closures do
// once it is closed or gone.
#include "EditorFixture.h"

#include "canvas/CanvasView.h"
#include "platform/beep/SystemBeep.h"
#include "editor/status/EditorStatus.h"
#include "files/MetadataStore.h"
#include "model/CanvasModel.h"
#include "objects/ToolSettings.h"
#include "panels/Workbench.h"
#include "platform/UndoManager.h"
#include "platform/windows/WindowTabs.h"
#include "support/TestImages.h"

#include <QMouseEvent>
#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QTest>

namespace {

// Takes a real editor window in and out of viewer mode and checks the mode, the tool, the note and
// the beeps on the way. A tool chosen in the shared settings reaches the window a turn later, so
// tests call turn() to deliver it, or act before the turn to catch a change that is still queued.
// Where only the state of viewing matters, it is set on the status directly. Two tests then close
// or delete the controller and make sure that queued changes and closures copied earlier no longer
// have any effect.
class EditorViewerMode : public EditorFixture {};

// Choosing a tool is enough to leave the card if the tool draws. In both outcomes the chosen tool
// stays selected.
TEST_F(EditorViewerMode, OnTheWelcomeCardASelectionToolKeepsViewerModeADrawingToolLeavesIt)
{
    struct Case {
        Tool tool;
        bool leaves;
        Tool toolAfter;
    };
    const Case cases[] = {
        {Tool::rectSelect, false, Tool::rectSelect},
        {Tool::magicWand, false, Tool::magicWand},
        {Tool::hand, false, Tool::hand},
        {Tool::pencil, true, Tool::pencil},
        {Tool::text, true, Tool::text},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(rawValue(c.tool).toStdString());
        // Starts each case from the hand and delivers that change before the window exists, so the
        // window sees only the tool of its own case and nothing left over from the previous one.
        ToolSettings::shared()->setTool(Tool::hand);
        turn();
        EditorWindowController *window = welcomeWindow();
        ToolSettings::shared()->setTool(c.tool);
        EXPECT_TRUE(window->status().isWelcome()) << "the tool arrives a turn later";
        turn();
        EXPECT_EQ(window->status().isWelcome(), !c.leaves);
        EXPECT_EQ(window->status().viewing(), !c.leaves);
        EXPECT_EQ(ToolSettings::shared()->tool(), c.toolAfter);
        // Closed before the next case, so that an old welcome window does not react to the next
        // tools.
        window->imageDocument()->close();
        turn();
    }
}

// Merely choosing the hand keeps the card, but pressing on it counts as wanting to draw: the
// window leaves viewer mode, and the hand is exchanged for the brush.
TEST_F(EditorViewerMode, APressOnTheWelcomeCardWithTheHandLeavesItWithTheBrush)
{
    ToolSettings::shared()->setTool(Tool::hand);
    turn();
    EditorWindowController *window = welcomeWindow();
    CanvasView *canvas = window->canvasView();
    const QPoint middle = canvas->rect().center();
    QTest::mousePress(canvas, Qt::LeftButton, {}, middle);
    QTest::mouseRelease(canvas, Qt::LeftButton, {}, middle);
    turn();
    EXPECT_FALSE(window->status().isWelcome());
    EXPECT_FALSE(window->status().viewing());
    EXPECT_EQ(ToolSettings::shared()->tool(), Tool::brush);
}

// The tool from before viewing comes back only if the hand is still selected on leaving; any other
// tool is taken as the user's own choice.
TEST_F(EditorViewerMode, LeavingGivesTheToolBackUnlessTheUserChoseAnother)
{
    EditorWindowController *window = openShown(QStringLiteral("a.png"), TestImages::filled(80, 60, Qt::gray));
    ASSERT_TRUE(window);
    struct Case {
        const char *name;
        Tool before;
        Tool whileViewing;
        Tool after;
    };
    // With the brush remembered, leaving with the hand gives the brush, while leaving with the
    // pencil keeps the pencil.
    const Case cases[] = {
        {"the brush comes back", Tool::brush, Tool::hand, Tool::brush},
        {"a pencil chosen while viewing stays", Tool::brush, Tool::pencil, Tool::pencil},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // What entering viewer mode leaves behind.
        window->status().setViewing(true);
        window->status().setPlace(EditorStatus::Place{3, 12});
        // Written through the probe, because the test builds the viewing state by hand and so
        // nothing else has remembered a tool.
        EditorWindowProbe::toolBeforeViewing(*window) = c.before;
        ToolSettings::shared()->setTool(c.whileViewing);
        WindowTabs::shared().setSubtitle(window->window(), QStringLiteral("3 of 12"));
        // Delivers the tool change while the window is still viewing, so it cannot arrive after
        // viewer mode was left and blur the result.
        turn();

        window->setViewerMode(false);
        EXPECT_FALSE(window->status().viewing());
        // Leaving also clears the position in the folder, the subtitle of the tab and the
        // remembered tool; any of them left over would describe a state that has ended.
        EXPECT_FALSE(window->status().place());
        EXPECT_EQ(WindowTabs::shared().subtitle(window->window()), QString());
        EXPECT_EQ(ToolSettings::shared()->tool(), c.after);
        EXPECT_FALSE(window->toolBeforeViewing());
    }
}

// Leaving is refused for a video, so the status must still say viewing afterwards, and the note
// tells the user what the keys do instead.
TEST_F(EditorViewerMode, AVideoStaysInViewerModeWithABeepAndANote)
{
    EditorWindowController *window = openShown(QStringLiteral("a.png"), TestImages::filled(80, 60, Qt::gray));
    ASSERT_TRUE(window);
    // A video source placed on the document of an ordinary picture; that alone decides the
    // refusal, and no playback is involved.
    window->imageDocument()->video = VideoSource{QUrl::fromLocalFile(QStringLiteral("/tmp/clip.mp4")), QSizeF(80, 60), 3, 30};
    window->status().setViewing(true);
    ScopedBeepCounter beeps;
    window->setViewerMode(false);
    EXPECT_EQ(beeps.count(), 1);
    EXPECT_TRUE(window->status().viewing());
    EXPECT_EQ(window->status().note(), QStringLiteral("Videos are for watching \u00B7 \u2191 \u2193 go to the other files"));
}

// A refused request beeps and leaves the status as it was. One counter covers both windows, so its
// count goes from 0 to 1 for the window without a source and to 2 for the edited one.
TEST_F(EditorViewerMode, EnteringViewerModeNeedsASourceAndNoEdits)
{
    EditorWindowController *window = openShown(QStringLiteral("a.png"), TestImages::filled(80, 60, Qt::gray));
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->canEnterViewer());
    ScopedBeepCounter beeps;
    window->workbench()->actions().setViewing(true);
    EXPECT_EQ(beeps.count(), 0);
    EXPECT_TRUE(window->status().viewing());
    // Back to edit mode, so that the request after the drawing starts from a window that is not
    // viewing.
    window->workbench()->actions().setViewing(false);

    EditorWindowController *blank = untitledShown();
    EXPECT_FALSE(blank->canEnterViewer()) << "no source";
    blank->workbench()->actions().setViewing(true);
    EXPECT_EQ(beeps.count(), 1);
    EXPECT_FALSE(blank->status().viewing());
    // Edits the first window, which could enter viewer mode a moment ago, so the edit is the only
    // thing that changed for it.
    draw(window->imageDocument());
    EXPECT_FALSE(window->canEnterViewer()) << "edited";
    window->workbench()->actions().setViewing(true);
    EXPECT_EQ(beeps.count(), 2);
    EXPECT_FALSE(window->status().viewing());
}

// Calls the model's edit callback directly, twice. The first call leaves viewer mode and sets the
// note; the second finds the window already in edit mode and must not announce the note again.
TEST_F(EditorViewerMode, AnEditInViewerModeSwitchesToEditModeWithItsNote)
{
    EditorWindowController *window = openShown(QStringLiteral("a.png"), TestImages::filled(80, 60, Qt::gray));
    ASSERT_TRUE(window);
    window->status().setViewing(true);
    int notes = 0;
    QObject::connect(&window->status(), &EditorStatus::noteChanged, [&] { ++notes; });
    window->imageDocument()->canvas()->onEdit();
    EXPECT_FALSE(window->status().viewing());
    EXPECT_EQ(window->status().note(), ImageDocument::editModeNote());
    EXPECT_EQ(notes, 1);
    window->imageDocument()->canvas()->onEdit();
    EXPECT_EQ(notes, 1) << "only when it left viewer mode";
}

// Covers both orders: a change queued before the close and delivered after it, and a change made
// after the close. Either would make an open welcome window leave its card, since both are drawing
// tools.
TEST_F(EditorViewerMode, AfterTheWindowWillCloseAToolChangeDoesNothing)
{
    EditorWindowController *welcome = welcomeWindow();
    ToolSettings::shared()->setTool(Tool::pencil);  // queued before the close
    welcome->windowWillClose();
    EXPECT_TRUE(welcome->isClosed());
    turn();
    EXPECT_TRUE(welcome->status().isWelcome());
    ToolSettings::shared()->setTool(Tool::brush);
    turn();
    EXPECT_TRUE(welcome->status().viewing());
}

// Views, model and metadata hold closures that can be called after their controller has been
// deleted. Each must notice that and return without a beep, a dialog or a use of the dead
// controller.
TEST_F(EditorViewerMode, TheClosuresAndCallbacksOfAControllerThatIsGoneDoNothing)
{
    // Applies to the next document made, so it has to be set before untitled().
    ImageDocument::nextIsFirstBlank = true;
    ImageDocument *document = untitled();
    EditorWindowController *window = windowOf(document);
    ASSERT_TRUE(window);
    // The closures are copied while the controller still exists, so that they can be called later
    // without going through the window's views.
    const EditorActions actions = window->workbench()->actions();
    const std::function<void()> leaveWelcome = window->canvasView()->onLeaveWelcome;
    const std::function<void(int)> onBrowse = window->canvasView()->onBrowse;
    const std::function<bool()> onGoBack = window->canvasView()->onGoBack;
    const auto onContextMenu = window->canvasView()->onContextMenu;
    // The canvas belongs to the document, which outlives the controller here, so this reference
    // and the callbacks on it stay valid.
    CanvasModel &model = *document->canvas();
    const std::function<void()> onEdit = model.onEdit;
    const std::function<void()> beep = document->metadata()->beep;

    ToolSettings::shared()->setTool(Tool::pencil);  // the watch's delivery is queued
    // Deleted before the turn, so the queued tool change is delivered when there is no controller
    // left to take it.
    delete window;
    turn();

    ScopedBeepCounter beeps;
    actions.setZoom(3);
    actions.setFitsWindow(true);
    actions.fitAgain();
    actions.setViewing(false);
    actions.togglePlay();
    actions.exportImage();
    actions.adjust(std::nullopt, true);
    actions.browse(1);
    // Closures that return something need an answer for this case too: no menu here, and false
    // from going back below.
    EXPECT_EQ(actions.videoMenu(), nullptr);
    actions.resizeImage();
    actions.resizeCanvas();
    leaveWelcome();
    onBrowse(1);
    EXPECT_FALSE(onGoBack());
    onContextMenu(QMouseEvent(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::RightButton, Qt::RightButton,
                              Qt::NoModifier),
                  QPointF(5, 5));
    onEdit();
    beep();
    EXPECT_EQ(beeps.count(), 0);
    // The document lives on and must not keep a pointer to the deleted controller in its list.
    EXPECT_TRUE(document->windowControllers().isEmpty());
    // Exporting and resizing would normally bring up a dialog, so all top-level windows are
    // searched for a visible one.
    const QWidgetList windows = QApplication::topLevelWidgets();
    EXPECT_TRUE(std::none_of(windows.begin(), windows.end(), [](QWidget *w) { return w->isVisible() && qobject_cast<QDialog *>(w); }))
        << "no sheet for a window that is gone";
}

// A setter that skipped equal values would swallow the second announcement, and a user who saves
// twice would see no sign of the second save.
TEST_F(EditorViewerMode, ANoteSetTwiceWithTheSameTextIsAnnouncedTwice)
{
    EditorWindowController *window = untitledShown();
    std::vector<QString> seen;
    // The note is read at the moment of each signal, so it must already be set when the signal
    // goes out.
    QObject::connect(&window->status(), &EditorStatus::noteChanged, [&] { seen.push_back(*window->status().note()); });
    window->setNote(QStringLiteral("Saved to My Stamps"));
    window->setNote(QStringLiteral("Saved to My Stamps"));
    EXPECT_EQ(seen, (std::vector<QString>{QStringLiteral("Saved to My Stamps"), QStringLiteral("Saved to My Stamps")}));
}

} // namespace
