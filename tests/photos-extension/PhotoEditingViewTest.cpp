// The session's view, its tree and what the tree's controls may do without a document.

#include "photos-extension/PhotoSessionFixture.h"

#include "canvas/CanvasScrollView.h"
#include "canvas/CanvasView.h"
#include "editor/status/EditorStatus.h"
#include "files/MetadataStore.h"
#include "model/CanvasModel.h"
#include "model/Layer.h"
#include "panels/FramesTab.h"
#include "panels/StatusStrip.h"
#include "panels/Workbench.h"
#include "panels/smallviews/CoinButton.h"
#include "platform/UndoManager.h"
#include "support/TestImages.h"

#include <QApplication>
#include <QMenu>
#include <QPointer>
#include <QTest>
#include <QToolButton>

#include <functional>

namespace {

// The visible top-level widgets, which include dialogs and menus. Comparing the set taken before
// an action with the one after it shows whether anything opened or closed.
QSet<QWidget *> shownWindows()
{
    QSet<QWidget *> shown;
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (widget->isVisible())
            shown.insert(widget);
    return shown;
}

using PhotoEditingView = PhotoSessionFixture;

TEST_F(PhotoEditingView, IsAPlainWidgetOfTheViewSizeMarkedAsTheEditorsWindow)
{
    // A controller of its own, not the fixture's, because this is about the view before any start.
    PhotoEditingViewController session;
    QWidget *view = session.view();
    ASSERT_TRUE(view);
    EXPECT_EQ(view->geometry(), QRect(0, 0, 1100, 760));
    EXPECT_TRUE(view->property(CanvasView::editorWindowProperty).toBool());
    EXPECT_TRUE(view->findChildren<QWidget *>().isEmpty()) << "nothing in it before a start";
    EXPECT_EQ(session.view(), view) << "made once";
}

TEST_F(PhotoEditingView, HoldsTheEditorsTreeFittedOneTurnAfterTheStart)
{
    const PhotoEditingInput input = fileInput(writeFile(QStringLiteral("Big.jpg"), PhotoFixtures::jpegBytes(3000, 2000)));
    // This first start is just for the window. The second one below is made directly on the
    // controller, so that the test can look at the session before the event loop has turned.
    start(fileInput(QString()));  // places the view in its window
    PhotoEditingViewController &session = controller();
    // Set to false so that its change to true can be seen and pinned to the turn after the start.
    session.status().setFitsWindow(false);
    session.startContentEditing(input, QImage());

    Workbench *tree = session.workbench();
    ASSERT_TRUE(tree);
    EXPECT_EQ(tree->parentWidget(), session.view());
    ASSERT_TRUE(session.scrollView());
    EXPECT_EQ(tree->scrollView(), session.scrollView());
    EXPECT_EQ(session.scrollView()->documentView(), session.canvasView());
    EXPECT_EQ(&tree->model(), session.model());
    EXPECT_EQ(&tree->status(), &session.status());
    EXPECT_EQ(&tree->metadata(), &session.metadata());
    EXPECT_FALSE(session.status().fitsWindow()) << "the fit waits a turn";

    // The fit waits because the new view has no final size until its layout has run.
    QCoreApplication::processEvents();
    EXPECT_TRUE(session.status().fitsWindow());
    // The starting fit is not the both-ways one that the strip's fit button turns on, as in
    // ZoomAndFitWork.
    EXPECT_FALSE(canvas().fitsBothWays());
    const QRectF shown = canvas().pictureRect();
    const QSize visible = session.scrollView()->viewport()->size();
    EXPECT_LT(canvas().zoom(), 1);
    // One pixel of slack for rounding when the picture is scaled to the viewport.
    EXPECT_LE(shown.width(), visible.width() + 1);
    EXPECT_LE(shown.height(), visible.height() + 1);
    EXPECT_GT(shown.width(), visible.width() / 2) << "fitted, not just small";
    EXPECT_TRUE(canvas().hasFocus()) << "the canvas takes the keys";
    settle();
    // The first start's tree must be gone by now. Looking at direct children alone finds a
    // leftover one beside the current tree.
    EXPECT_EQ(session.view()->findChildren<Workbench *>(Qt::FindDirectChildrenOnly),
              QList<Workbench *>{session.workbench()});
}

TEST_F(PhotoEditingView, TheStackIsTheSessionsOwnForModelAndMetadata)
{
    PhotoEditingViewController &session = start(fileInput(QString()));
    // Pixel steps and metadata steps share one stack, so a single undo takes back whichever came
    // last.
    EXPECT_EQ(session.model()->undoManager.data(), &session.undo());
    EXPECT_EQ(session.metadata().undoManager.data(), &session.undo());
    // In this stack zero means unlimited, so the cost limit checked next is what keeps the history
    // from growing without end.
    EXPECT_EQ(session.undo().levelsOfUndo(), 0) << "no level limit";
    EXPECT_GT(session.undo().costLimit(), 0) << "the memory budget still bounds it";
}

TEST_F(PhotoEditingView, ASecondStartReplacesTheModelAndTheTreeAndTheOldModelGoesLast)
{
    PhotoEditingViewController &session = start(fileInput(QString()), TestImages::filled(200, 100, Qt::white));
    stroke();
    ASSERT_TRUE(session.canUndo());
    // These pointers turn null when their objects are destroyed, so they can be checked after the
    // old session's parts are gone.
    const QPointer<Workbench> oldTree = session.workbench();
    const QPointer<CanvasView> oldCanvas = session.canvasView();
    const QPointer<CanvasModel> oldModel = session.model();
    // Set at the moment the old model is destroyed: true if the canvas had already gone, false if
    // it was still there and could have read a dead model.
    bool treeGoneFirst = false;
    // The canvas is the tree's deepest reader of the model.
    QObject::connect(oldModel.data(), &QObject::destroyed, [&] { treeGoneFirst = oldCanvas.isNull(); });

    session.startContentEditing(fileInput(QString()), TestImages::filled(300, 150, Qt::white));
    // Right after the second start the old canvas still exists, merely hidden. It is destroyed
    // later, within settle(), so code still running in it is not cut off.
    ASSERT_TRUE(oldCanvas);
    EXPECT_TRUE(oldCanvas->isHidden()) << "retired at once";
    EXPECT_NE(session.model(), oldModel.data());
    EXPECT_EQ(session.model()->width, 300);
    EXPECT_NE(session.workbench(), oldTree.data());
    EXPECT_FALSE(session.canUndo()) << "the old picture's steps went with it";

    // The old tree and the old model go here, in the order that the destroyed handler above
    // records.
    settle();
    EXPECT_FALSE(oldTree);
    EXPECT_FALSE(oldModel);
    EXPECT_TRUE(treeGoneFirst);
    EXPECT_EQ(session.view()->findChildren<Workbench *>(Qt::FindDirectChildrenOnly).size(), 1);

    stroke();
    EXPECT_TRUE(session.canUndo()) << "the new picture edits as the first did";
    EXPECT_TRUE(session.edited());
}

TEST_F(PhotoEditingView, GoingAwayTakesTheTreeBeforeTheModel)
{
    auto session = std::make_unique<PhotoEditingViewController>();
    QWidget window;
    // Stands in for the host, which puts the view in a window of its own while the session goes on
    // owning it.
    session->view()->setParent(&window);
    window.show();
    session->startContentEditing(fileInput(QString()), TestImages::filled(200, 100, Qt::white));
    settle();
    const QPointer<Workbench> tree = session->workbench();
    const QPointer<QWidget> view = session->view();
    const QPointer<CanvasView> canvas = session->canvasView();
    bool treeGoneFirst = false;
    // Runs inside session.reset() below, and so sees which of the QPointers are already null when
    // the model goes.
    QObject::connect(session->model(), &QObject::destroyed, [&] { treeGoneFirst = tree.isNull() && canvas.isNull(); });
    session.reset();
    EXPECT_TRUE(treeGoneFirst);
    EXPECT_FALSE(view) << "the view leaves the host's window";
    EXPECT_TRUE(window.findChildren<QWidget *>().isEmpty());
}

// The reverse of the test above: the view dies with its window while the session lives on. The
// model belongs to the session, so messages must still work on it without a canvas.
TEST_F(PhotoEditingView, AWindowClosedFirstLeavesTheSessionWhole)
{
    auto session = std::make_unique<PhotoEditingViewController>();
    auto window = std::make_unique<QWidget>();
    session->view()->setParent(window.get());
    window->show();
    session->startContentEditing(fileInput(QString()), TestImages::filled(60, 40, Qt::white));
    settle();
    window.reset();  // the view and the tree with it
    EXPECT_FALSE(session->canvasView());
    session->selectEverything();
    EXPECT_TRUE(session->model()->selection);
    // The session must have noticed that its view is gone, or ending it would delete the view a
    // second time.
    session.reset();
}

// A control of the tree, found and used as a user would.
struct DeckCase {
    const char *name;
    std::function<void(Workbench &)> use;
    // Brings the control into view before the state to compare with is recorded, so that opening a
    // panel does not count as a change. Left empty where the control already shows.
    std::function<void(Workbench &)> prepare = {};
};

void PrintTo(const DeckCase &c, std::ostream *os)
{
    *os << c.name;
}

// The frames tab in a docked side panel.
void showFramesTab(Workbench &tree)
{
    // toggleAutoHide() flips the state, so it is called only when the panels are hidden; called
    // regardless, it would hide panels that were showing.
    tree.status().setFocused(false);
    if (tree.status().panelsHidden())
        tree.status().toggleAutoHide();
    tree.status().setDrawerTab(DrawerTab::frames);
    tree.status().setSideOpen(true);
}

StatusStrip &strip(Workbench &tree)
{
    // Dereferenced without a check, so a caller must know that the tree has a strip; the deck test
    // asserts it first.
    return *qobject_cast<StatusStrip *>(tree.statusStrip());
}

// Goes by position in the menu: 0 is resizing the image and 1 resizing the canvas. Reordering the
// menu means changing the cases below. A failed assertion leaves this helper but not the test that
// called it.
void triggerSizeMenu(Workbench &tree, int index)
{
    QMenu *menu = strip(tree).sizeMenuButton()->menu();
    ASSERT_TRUE(menu);
    menu->actions().at(index)->trigger();
}

class PhotoEditingDeck : public PhotoSessionFixture, public ::testing::WithParamInterface<DeckCase> {};

// In this session there is no document behind the picture, so controls that open, export, browse
// or resize must do nothing at all. One body checks this for each of them by comparing the state
// before and after.
TEST_P(PhotoEditingDeck, ControlsNeedingADocumentChangeNothing)
{
    PhotoEditingViewController &session = start(fileInput(QString()), TestImages::filled(120, 80, Qt::yellow));
    Workbench &tree = *session.workbench();
    ASSERT_TRUE(tree.statusStrip());
    if (GetParam().prepare) {
        GetParam().prepare(tree);
        settle();
    }
    // Recorded after prepare() has settled, since opening the side panel may itself alter the
    // zoom.
    const QImage before = picture();
    const double zoom = canvas().zoom();
    const QSet<QWidget *> windows = shownWindows();

    GetParam().use(tree);
    settle();

    EXPECT_EQ(shownWindows(), windows) << "no dialog, sheet or window";
    EXPECT_FALSE(session.canUndo());
    EXPECT_EQ(picture(), before);
    EXPECT_EQ(QSize(session.model()->width, session.model()->height), QSize(120, 80));
    EXPECT_FALSE(session.status().viewing());
    EXPECT_EQ(canvas().zoom(), zoom);
    EXPECT_FALSE(session.status().playingFrame());
}

INSTANTIATE_TEST_SUITE_P(
    Controls, PhotoEditingDeck,
    ::testing::Values(
        DeckCase{"PreviousPicture", [](Workbench &tree) { QTest::mouseClick(strip(tree).previousButton(), Qt::LeftButton); }},
        DeckCase{"NextPicture", [](Workbench &tree) { QTest::mouseClick(strip(tree).nextButton(), Qt::LeftButton); }},
        DeckCase{"ResizeImage", [](Workbench &tree) { triggerSizeMenu(tree, 0); }},
        DeckCase{"ResizeCanvas", [](Workbench &tree) { triggerSizeMenu(tree, 1); }},
        DeckCase{"Export", [](Workbench &tree) { QTest::mouseClick(strip(tree).exportButton(), Qt::LeftButton); }},
        DeckCase{"ViewerMode", [](Workbench &tree) { QTest::mouseClick(strip(tree).viewerButton(), Qt::LeftButton); }},
        DeckCase{"PlayFrames",
                 [](Workbench &tree) {
                     // The tab is there to be found because showFramesTab() ran first as this
                     // case's prepare step.
                     FramesTab *frames = tree.findChild<FramesTab *>();
                     ASSERT_TRUE(frames);
                     QTest::mouseClick(frames->playButton(), Qt::LeftButton);
                 },
                 showFramesTab},
        DeckCase{"OpenBrowseAndEditFrame",
                 [](Workbench &tree) {
                     // The welcome card's and the video stage's controls: neither shows here.
                     tree.actions().openPicture();
                     tree.actions().browseFolder();
                     tree.actions().editFrame();
                     tree.actions().browse(1);
                     EXPECT_EQ(tree.actions().videoMenu(), nullptr);
                 }}),
    [](const ::testing::TestParamInfo<DeckCase> &info) { return std::string(info.param.name); });

TEST_F(PhotoEditingView, ZoomAndFitWork)
{
    // Larger than the view, so fitting has to shrink it and the fitted zoom is below 1, clearly
    // apart from the 200% chosen later.
    PhotoEditingViewController &session = start(fileInput(QString()), TestImages::filled(2400, 1600, Qt::white));
    Workbench &tree = *session.workbench();
    const double fitted = canvas().zoom();
    ASSERT_LT(fitted, 1);
    QMenu *zoomMenu = strip(tree).zoomMenu();
    ASSERT_TRUE(zoomMenu);
    QAction *twice = nullptr;
    // Found by its label, so the order of the zoom menu does not matter here.
    for (QAction *action : zoomMenu->actions())
        if (action->text() == QStringLiteral("200%"))
            twice = action;
    ASSERT_TRUE(twice);
    twice->trigger();
    EXPECT_DOUBLE_EQ(canvas().zoom(), 2);
    // Choosing a zoom by hand ends the fitting; otherwise the next layout would undo the choice.
    EXPECT_FALSE(session.status().fitsWindow());

    QTest::mouseClick(strip(tree).fitButton(), Qt::LeftButton);
    EXPECT_TRUE(session.status().fitsWindow());
    EXPECT_TRUE(canvas().fitsBothWays());
    // A tolerance of 2 percent, since the space to fit into may differ slightly from that at the
    // start.
    EXPECT_NEAR(canvas().zoom(), fitted, fitted * 0.02);

    strip(tree).fitNowAction()->trigger();
    EXPECT_TRUE(session.status().fitsWindow());
    // Ends the both-ways fit. For a picture this large both kinds of fit give about the same zoom,
    // so the flag is what tells them apart.
    tree.actions().fitAgain();
    EXPECT_FALSE(canvas().fitsBothWays());
    EXPECT_NEAR(canvas().zoom(), fitted, fitted * 0.02);
}

} // namespace
