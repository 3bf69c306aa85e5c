// The editor window's creation: its size, its tabs, its first fit, its content and its wiring.
#include "EditorFixture.h"

#include "documents/support/ScriptedPrompter.h"

#include "canvas/CanvasScrollView.h"
#include "canvas/CanvasView.h"
#include "editor/status/EditorStatus.h"
#include "files/MetadataStore.h"
#include "model/CanvasModel.h"
#include "objects/ColorString.h"
#include "platform/codec/PictureEncoder.h"
#include "objects/ToolSettings.h"
#include "panels/Workbench.h"
#include "platform/UndoManager.h"
#include "platform/codec/PictureType.h"
#include "platform/windows/WindowFrame.h"
#include "platform/windows/WindowTabs.h"
#include "support/QtPrinters.h"
#include "support/TestImages.h"

#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTabBar>
#include <QTest>

namespace {

TEST(EditorWindowSize, TheContentFollowsThePictureWithinNinetyPercentOfTheScreen)
{
    struct Case {
        QSizeF canvas;
        QSize visible;
        QSize content;
    };
    // The figures follow from the picture plus 410 × 244, at least 1080 × 720, and at most 90 % of
    // the screen. So 1000 × 600 gives 1410 × 844, and 4000 × 3000 is held to 1728 × 972. The upper
    // limit wins over the lower one: on a screen 768 high the content is 691 high, below 720.
    const Case cases[] = {
        {{100, 100}, {1920, 1080}, {1080, 720}},
        {{4000, 3000}, {1920, 1080}, {1728, 972}},
        {{1000, 600}, {1920, 1080}, {1410, 844}},
        {{1000, 600}, {1440, 900}, {1296, 810}},  // the area used without a screen
        {{100, 100}, {1366, 768}, {1080, 691}},   // 0.9 × 768 = 691.2
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.canvas.width() << " × " << c.canvas.height() << " on "
                                        << c.visible.width() << " × " << c.visible.height());
        EXPECT_EQ(EditorWindowController::contentSize(c.canvas, c.visible), c.content);
    }
    // This is the limit for resizing, smaller than the 1080 × 720 a window starts with, so a
    // window can be made smaller than it opened.
    EXPECT_EQ(EditorWindowController::minimumContentSize, QSize(1020, 560));
}

class EditorWindowSetUp : public EditorFixture {};

TEST_F(EditorWindowSetUp, ARealWindowOnTheFullHDScreenTakesItsContentSize)
{
    // The numbers below hold for this screen alone, so another test platform stops here with a
    // clear cause. The expected size is the third row of the table above, now measured on a real
    // window.
    ASSERT_EQ(QGuiApplication::primaryScreen()->availableGeometry().size(), QSize(1920, 1080));
    EditorWindowController *window = untitledShown(QSize(1000, 600));
    ASSERT_TRUE(window);
    EXPECT_EQ(window->window()->size(), QSize(1410, 844));
    EXPECT_EQ(window->frame()->contentSize(), QSize(1410, 844));
    // Centred on the screen, the first frame of the program.
    const QRect frame = window->frame()->frameGeometry();
    // Half of 1920 × 1080 is 960 × 540; two pixels either way are allowed for rounding.
    EXPECT_LE(std::abs(frame.center().x() - 960), 2);
    EXPECT_LE(std::abs(frame.center().y() - 540), 2);
}

TEST_F(EditorWindowSetUp, TheWindowIsItsTabPageAndHasTheEditorMinimum)
{
    EditorWindowController *window = openShown(QStringLiteral("a.png"), TestImages::filled(100, 100, Qt::red));
    ASSERT_TRUE(window);
    QWidget *page = window->window();
    // The page carries a property named by CanvasView and sits inside the frame. Code that needs
    // the editor window must ask hostWindow(), because QWidget::window() on an embedded page leads
    // to the surrounding frame.
    EXPECT_TRUE(page->property(CanvasView::editorWindowProperty).toBool());
    EXPECT_EQ(page->minimumSize(), QSize(1020, 560));
    ASSERT_TRUE(window->frame());
    EXPECT_TRUE(window->frame()->isAncestorOf(page));
    EXPECT_EQ(window->canvasView()->hostWindow(), page) << "the canvas's window is the tab page, not the frame";
    EXPECT_EQ(window->frame()->windowHandle()->title(), QStringLiteral("a.png"));
}

// The tab of an edited picture carries the mark the title bar shows, in the frame's tab bar,
// and loses it when the edit is undone.
TEST_F(EditorWindowSetUp, AnEditedPicturesTabShowsTheEditedMarkOfItsTitle)
{
    // Set before the first open, since both documents must land in one frame for the tab bar to
    // hold two tabs. Their order in the bar is the order of opening, so index 0 is the edited
    // picture.
    ToolSettings::shared()->setOpenIn(OpenIn::newTab);
    EditorWindowController *edited = openShown(QStringLiteral("edit.png"), TestImages::filled(60, 40, Qt::red));
    EditorWindowController *other = openShown(QStringLiteral("other.png"), TestImages::filled(60, 40, Qt::blue));
    ASSERT_TRUE(edited && other);
    WindowFrame *frame = edited->frame();
    ASSERT_EQ(other->frame(), frame);
    QTabBar *bar = frame->tabBar();
    ASSERT_EQ(bar->count(), 2);
    edited->perform(QStringLiteral("rotateCW"));
    // The rotation's undo step is closed by hand and the loop is run before the tab text is read;
    // the assertion on the document then makes sure there is an edit to show.
    undoOf(edited).closeOpenStep();
    turn();
    ASSERT_TRUE(edited->imageDocument()->isDocumentEdited());
    EXPECT_EQ(bar->tabText(0), QStringLiteral("edit.png*"));
    EXPECT_EQ(bar->tabText(1), QStringLiteral("other.png"));
    // The title bar belongs to the current tab, and the picture opened last is in front. The
    // edited one has to be made current before its tab text can be compared with the title.
    frame->setCurrentWindow(edited->window());
    EXPECT_EQ(bar->tabText(0), frame->windowHandle()->title()) << "as the title bar shows it";
    undoOf(edited).undo();
    turn();
    EXPECT_EQ(bar->tabText(0), QStringLiteral("edit.png"));
}

TEST_F(EditorWindowSetUp, OpenInDecidesWhetherTheNextDocumentJoinsTheFrontFrame)
{
    struct Case {
        OpenIn openIn;
        bool joins;
    };
    // For two blank documents sameTab acts like newTab: the second joins the frame of the first.
    // With newWindow the window refuses tabs, so the second gets a frame of its own and no tab bar
    // shows.
    const Case cases[] = {{OpenIn::newWindow, false}, {OpenIn::sameTab, true}, {OpenIn::newTab, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(rawValue(c.openIn).toStdString());
        ToolSettings::shared()->setOpenIn(c.openIn);
        EditorWindowController *first = untitledShown();
        EditorWindowController *second = untitledShown();
        ASSERT_TRUE(first && second);
        EXPECT_EQ(second->frame() == first->frame(), c.joins);
        EXPECT_EQ(first->frame()->tabBar()->isVisible(), c.joins) << "the bar shows from two tabs";
        EXPECT_EQ(WindowTabs::shared().tabbingMode(first->window()),
                  c.openIn == OpenIn::newWindow ? TabbingMode::disallowed : TabbingMode::preferred);
        // Closing a document changes the controller's list, so the loop walks a copy. The turn
        // afterwards lets the windows go before the next row, whose first document could otherwise
        // join a frame left over from this one.
        for (Document *document : QList(controller->documents()))
            document->close();
        turn();
    }
}

TEST_F(EditorWindowSetUp, AfterTheSettingChangesTheActivatedWindowDecidesForTheNextDocument)
{
    ToolSettings::shared()->setOpenIn(OpenIn::newWindow);
    EditorWindowController *first = untitledShown();
    // Changing the setting does not touch windows that are already open. The first window still
    // refuses tabs from its creation under newWindow, so the second gets its own frame although
    // the setting now asks for tabs.
    ToolSettings::shared()->setOpenIn(OpenIn::newTab);
    EditorWindowController *second = untitledShown();
    ASSERT_TRUE(first && second);
    EXPECT_NE(second->frame(), first->frame()) << "the front window was made refusing tabs";

    // Activating a window applies the setting to it again.
    show(first);
    EXPECT_EQ(WindowTabs::shared().tabbingMode(first->window()), TabbingMode::preferred);
    // The first window is in front and accepts tabs again, so the third document joins it. The
    // second half is the reverse: showing the second window under newWindow makes it refuse, and
    // the fourth document stands alone.
    EditorWindowController *third = untitledShown();
    EXPECT_EQ(third->frame(), first->frame());

    ToolSettings::shared()->setOpenIn(OpenIn::newWindow);
    show(second);
    EditorWindowController *fourth = untitledShown();
    EXPECT_NE(fourth->frame(), second->frame());
    EXPECT_NE(fourth->frame(), first->frame());
}

TEST_F(EditorWindowSetUp, ClosingATabOrItsFrameAsksTheDocumentsCloseQuestions)
{
    ScriptedPrompter prompter;
    EditorWindowController *clean = untitledShown();
    EditorWindowController *edited = untitledShown();
    ASSERT_EQ(clean->frame(), edited->frame());
    draw(edited->imageDocument());
    // Whether these objects are destroyed is the thing being tested, and a QPointer turns null
    // when that happens where a plain pointer would dangle.
    QPointer<WindowFrame> frame = clean->frame();
    QPointer<ImageDocument> cleanDocument = clean->imageDocument();
    QPointer<ImageDocument> editedDocument = edited->imageDocument();

    // The frame's close button: the clean tab goes, the edited one asks and stays.
    prompter.choose(QStringLiteral("Cancel"));
    frame->close();
    turn();
    // One alert for two tabs: the unedited document closed without asking, and the one question
    // came from the edited document. Cancelling it keeps the frame alive with that single tab.
    EXPECT_EQ(prompter.alerts().size(), 1);
    EXPECT_FALSE(cleanDocument);
    ASSERT_TRUE(editedDocument);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->windows(), QList<QWidget *>{edited->window()});

    // The tab's own close button.
    prompter.choose(QStringLiteral("Don’t Save"));
    // The edited tab is now at index 0, because the other one is gone. The alert count runs on
    // from the first close, so 2 means one more question; with the last tab closed the frame goes
    // too.
    Q_EMIT frame->tabBar()->tabCloseRequested(0);
    turn();
    EXPECT_EQ(prompter.alerts().size(), 2);
    EXPECT_FALSE(editedDocument);
    EXPECT_FALSE(frame);
    EXPECT_TRUE(controller->documents().isEmpty());
}

TEST_F(EditorWindowSetUp, SeveralFramesOpenOnTheFramesTabOneOnTheLayersTab)
{
    ImageDocument::nextImage = TestImages::filled(60, 40, Qt::blue);
    ImageDocument *single = untitled();
    EXPECT_EQ(windowOf(single)->status().drawerTab(), DrawerTab::layers);

    const QString gif = writeFile(QStringLiteral("three.gif"),
                                  [] {
                                      QList<TimedImage> frames;
                                      for (QColor color : {Qt::red, Qt::green, Qt::blue})
                                          frames.append(TimedImage{TestImages::filled(30, 20, color), 0.1});
                                      Result<QByteArray> bytes = encodePicture(frames, 0, PictureType::gif(), std::nullopt, 0.9);
                                      return bytes.value_or(QByteArray());
                                  }());
    ImageDocument *animated = open(gif);
    ASSERT_TRUE(animated);
    // Confirms that the file was read back with three frames, so that the tab checked next rests
    // on the frame count and not on a failed encoding.
    ASSERT_EQ(animated->canvas()->frames.size(), 3);
    EXPECT_EQ(windowOf(animated)->status().drawerTab(), DrawerTab::frames);
}

TEST_F(EditorWindowSetUp, OnlyTheFirstBlankWithoutASourceShowsTheWelcomeCard)
{
    // The flag is set for the first document and not touched again. The second one being an
    // ordinary blank shows that it applies to a single document.
    ImageDocument::nextIsFirstBlank = true;
    ImageDocument *first = untitled();
    EditorWindowController *welcome = windowOf(first);
    EXPECT_TRUE(welcome->status().isWelcome());
    EXPECT_TRUE(welcome->status().viewing());

    EditorWindowController *second = windowOf(untitled());
    EXPECT_FALSE(second->status().isWelcome());
    EXPECT_FALSE(second->status().viewing());
}

// The zoom of a view at each of its paints.
class PaintZooms : public QObject {
public:
    // An event filter sees the paint event before the view handles it, so the zoom recorded is the
    // one the view is about to paint with. QObject drops the filter by itself when this object is
    // destroyed.
    explicit PaintZooms(CanvasView *view) : m_view(view) { view->installEventFilter(this); }
    QList<double> zooms;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_view && event->type() == QEvent::Paint)
            zooms.append(m_view->zoom());
        // Returning true would swallow the event, and the view would not paint or show at all.
        return false;
    }

private:
    // Not owned. It is read while an event of this same view is being delivered, so the view still
    // exists at that moment.
    CanvasView *m_view;
};

TEST_F(EditorWindowSetUp, TheFirstShowFitsOnceBeforeTheFirstPaint)
{
    const QString file = writeFile(QStringLiteral("large.png"), encoded(TestImages::filled(4000, 3000, Qt::darkGreen), PictureType::png()));
    // Opened without being shown, which leaves time to install the filter before the first paint
    // and to see that no fit has happened yet.
    ImageDocument *document = open(file, false);
    EditorWindowController *window = windowOf(document);
    ASSERT_TRUE(window);
    EXPECT_FALSE(window->didInitialFit());
    PaintZooms paints(window->canvasView());
    // As an open shows it: from a turn of the event loop, which paints before it ends.
    QMetaObject::invokeMethod(qApp, [window] { window->showWindow(); }, Qt::QueuedConnection);
    QCoreApplication::processEvents();
    EXPECT_TRUE(window->didInitialFit());
    ASSERT_TRUE(QTest::qWaitForWindowActive(window->frame()));
    turn();
    const double fitted = window->canvasView()->zoom();
    // The content is at most 1728 × 972 on the test screen, and 972 / 3000 is 0.324, so a fitted
    // zoom has to be well below one half.
    EXPECT_LT(fitted, 0.5);
    ASSERT_FALSE(paints.zooms.isEmpty());
    // The first paint must already use the final zoom. A fit made after showing would leave a 1 at
    // the head of the list, visible to the user as a jump.
    EXPECT_EQ(paints.zooms.first(), fitted) << "never painted at 100 % first";
    EXPECT_TRUE(window->status().fitsWindow());
    EXPECT_EQ(QApplication::focusWidget(), window->canvasView());

    // A zoom chosen by hand leaves fit mode, and showing the window again must keep it: the
    // initial fit was used up by the first show.
    window->workbench()->actions().setZoom(2);
    window->showWindow();
    turn();
    EXPECT_EQ(window->canvasView()->zoom(), 2) << "a second show does not fit";
    EXPECT_FALSE(window->status().fitsWindow());
}

// Each rebuild replaces the canvas view; the old one must stop at once, or a settings change it
// queued still restyles its object and registers a step on the document's undo history.
TEST_F(EditorWindowSetUp, SettingUpTheContentAgainLeavesOneLiveCanvasView)
{
    EditorWindowController *window = openShown(QStringLiteral("a.png"), TestImages::filled(200, 100, Qt::white));
    ASSERT_TRUE(window);
    CanvasModel &model = *window->imageDocument()->canvas();
    QPointer<CanvasView> old = window->canvasView();
    QPointer<Workbench> oldTree = window->workbench();

    window->setUpContent();
    // The old view is still alive here, since its deletion waits for the event loop. During that
    // gap it must already be hidden and cut off from the model, which the next checks look at.
    ASSERT_TRUE(old);
    EXPECT_NE(window->canvasView(), old.data());
    EXPECT_NE(window->workbench(), oldTree.data());
    EXPECT_TRUE(old->isHidden()) << "retired at once";

    // The model's callbacks reach the new view only.
    const QSizeF oldFrame = old->frameSize();
    // The canvas grows from 200 × 100 to 300 × 150. If the old view were still connected to the
    // model its frame would change as well, so an unchanged size proves it no longer listens.
    model.resizeCanvas(300, 150, CanvasAnchor::center, std::nullopt);
    EXPECT_EQ(old->frameSize(), oldFrame);
    turn();
    EXPECT_FALSE(old);
    EXPECT_FALSE(oldTree);
    // Counts the canvas views under the page after the deferred deletion has run; a second one
    // would be a leftover of the rebuild.
    EXPECT_EQ(window->window()->findChildren<CanvasView *>().size(), 1);
    EXPECT_EQ(window->canvasView()->scrollView(), window->scrollView());
    EXPECT_TRUE(window->canvasView()->isVisible());
}

TEST_F(EditorWindowSetUp, AReplacedModelsViewNoLongerActsOnASettingsChangeItQueued)
{
    EditorWindowController *window = openShown(QStringLiteral("a.png"), TestImages::filled(200, 100, Qt::white));
    ASSERT_TRUE(window);
    ImageDocument *document = window->imageDocument();
    CanvasModel &model = *document->canvas();
    ToolSettings::shared()->setTool(Tool::move);
    turn();
    MarkObject box;
    box.tool = Tool::rectangle;
    box.a = QPointF(20, 20);
    box.b = QPointF(80, 60);
    box.left = box.right = hexString(Qt::blue);
    box.size = 3;
    model.activeLayer().objects.append(box);
    // The object was appended straight to the layer's list, so the change has to be announced by
    // hand before the object is selected.
    model.activeLayer().objectsDidChange();
    model.setSelectedObjectID(box.id);
    turn();
    // The test depends on this state: with the object selected, its view owns the tool settings,
    // and a colour change is meant for that object. Without the owner, the final checks would pass
    // for the wrong reason.
    ASSERT_EQ(ToolSettings::shared()->objectOwner(), window->canvasView());
    // History and edited mark are wiped after the set-up, so an undo step or an edit found at the
    // end can only stem from what follows.
    document->undoManager()->removeAllActions();
    document->updateChangeCount({ChangeKind::cleared});

    ToolSettings::shared()->setPrimary(Qt::red);  // queued for the view that shows the object
    // Reading new data replaces the document's model while the colour change is still waiting in
    // the queue. The model reference taken above is not used past this point.
    ASSERT_TRUE(document->read(encoded(TestImages::filled(50, 50, Qt::black), PictureType::png()), PictureType::png()));
    // One turn of the loop in posting order: the queued change comes before the old view's
    // deferred deletion.
    QCoreApplication::processEvents();
    turn();
    // A late change by the old view would show up here as an undo step on a freshly read document
    // and mark it as edited.
    EXPECT_FALSE(document->undoManager()->canUndo());
    EXPECT_FALSE(document->isDocumentEdited());
    EXPECT_EQ(ToolSettings::shared()->objectOwner(), nullptr) << "the old view let the settings go";
}

} // namespace
