/*
 * Puts image documents in real editor windows on known shared settings and hands tests the window,
 * its model and its undo stack. SetUp fixes the settings and swaps in the real window maker;
 * TearDown waits for background reads, deletes leftover frames and puts the earlier maker back.
 * The opening helpers make a document, find its editor through windowOf and pass it to show, which
 * waits for activation and posted work. Static "next" values on ImageDocument carry options into
 * the document about to be made, so they are set just before the open.
 */
#include "EditorFixture.h"

#include "canvas/CanvasView.h"
#include "editor/SizeDialog.h"
#include "editor/status/EditorStatus.h"
#include "model/CanvasModel.h"
#include "model/Selection.h"
#include "objects/PhotoRef.h"
#include "objects/ToolSettings.h"
#include "platform/DefaultsStore.h"
#include "platform/UndoManager.h"
#include "platform/codec/PictureType.h"
#include "platform/windows/WindowFrame.h"
#include "platform/windows/WindowTabs.h"
#include "viewer/FolderBrowser.h"

#include "support/TestImages.h"

#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QGuiApplication>
#include <QPainterPath>
#include <QTest>
#include <QWindow>

void EditorFixture::SetUp()
{
    ImageDocumentsFixture::SetUp();
    windows.reset();  // real windows instead of the fakes
    // The maker is shared by all image documents, so the one replaced here is kept for TearDown to
    // put back.
    m_previousMaker = EditorWindowController::install();

    // Every test starts from the same shared settings, whatever the one before changed.
    ToolSettings &settings = *ToolSettings::shared();
    settings.setTool(Tool::brush);
    settings.setOpenIn(OpenIn::newTab);
    settings.setAutoHide(false);
    settings.setFullViewOnStart(false);
    settings.setPanelOnRight(false);
    settings.setStartInViewer(false);
    settings.setStripOnSave(false);
    settings.setZoomToFit(true);
    settings.setShrinkToFit(true);
    settings.setSnaps(true);
    settings.setShowGrid(false);
    DefaultsStore *defaults = settings.defaults();
    // These keys are removed rather than set, so a window of this test finds no value stored by an
    // earlier one.
    for (const char *key : {"LMSideOpen", "LMToolbarOpen", "LMLastOpened", "LMLastPicture"})
        (void)defaults->remove(QString::fromLatin1(key));
    EditorStatus::resetLastFullView();
    WindowTabs::shared().setAllowsTabbing(true);
    turn();
}

void EditorFixture::TearDown()
{
    // Reads a window's browser started may still run; they must end before the program does.
    EXPECT_TRUE(FolderBrowser::waitForAllWork(20000));
    // An empty hook replaces any a test set, since a lambda kept there could refer to locals of a
    // test that has ended.
    EditorWindowController::setExportHook({});
    ImageDocumentsFixture::TearDown();
    for (WindowFrame *frame : WindowTabs::shared().frames())
        delete frame;
    // Deferred deletes left by the teardown run here, before the maker goes back.
    turn();
    ImageDocument::setWindowControllerMaker(std::move(m_previousMaker));
    EditorStatus::resetLastFullView();
}

EditorWindowController *EditorFixture::fileShown(const QString &path)
{
    const Result<PictureFile> picture = PictureFile::open(QUrl::fromLocalFile(path));
    EXPECT_TRUE(picture) << (picture ? "" : picture.error().message.toStdString());
    if (!picture)
        return nullptr;
    // The result owns the document until release() below, so an early return before that frees it.
    // The plain pointer stays usable afterwards.
    Result<std::unique_ptr<Document>> made = controller->makeUntitledDocumentOfType(QStringLiteral("public.png"));
    auto *document = made ? qobject_cast<ImageDocument *>(made->get()) : nullptr;
    if (!document)
        return nullptr;
    // Loading comes before makeWindowControllers, so the window is built on a document that
    // already holds the picture.
    document->load(*picture);
    controller->addDocument(made->release());
    document->makeWindowControllers();
    EditorWindowController *window = windowOf(document);
    show(window);
    return window;
}

EditorWindowController *EditorFixture::windowOf(const ImageDocument *document)
{
    if (!document)
        return nullptr;
    // Controllers of another kind are passed over by the cast; a document without an editor gives
    // null.
    for (WindowController *controller : document->windowControllers())
        if (auto *editor = qobject_cast<EditorWindowController *>(controller))
            return editor;
    return nullptr;
}

EditorWindowController *EditorFixture::openShown(const QString &name, const QImage &image, const QString &type)
{
    const QString file = writeFile(name, encoded(image, type.isEmpty() ? PictureType::png() : type));
    ImageDocument *document = open(file, true);
    // A failed open may give null here; windowOf passes null through and the caller gets no
    // window.
    EditorWindowController *window = windowOf(document);
    if (window)
        show(window);
    return window;
}

EditorWindowController *EditorFixture::untitledShown(QSize size)
{
    // The size is static, so it must be set before the open and put back after it, or later
    // untitled documents would take this test's size.
    ImageDocument::nextBlankSize = size;
    Result<Document *> made = controller->openUntitledDocumentAndDisplay(true);
    ImageDocument::nextBlankSize = QSizeF(800, 600);
    EXPECT_TRUE(made);
    EditorWindowController *window = made ? windowOf(qobject_cast<ImageDocument *>(*made)) : nullptr;
    if (window)
        show(window);
    return window;
}

EditorWindowController *EditorFixture::welcomeWindow()
{
    // Static as well: set before untitledShown, because it marks the next blank document made.
    ImageDocument::nextIsFirstBlank = true;
    EditorWindowController *window = untitledShown();
    EXPECT_TRUE(window && window->status().isWelcome() && window->status().viewing());
    return window;
}

EditorWindowController *EditorFixture::pictureShown(const QImage &picture)
{
    ImageDocument::nextImage = picture;
    // The blank size is the picture's own, so a 40 by 30 picture asks for a 40 by 30 document.
    return untitledShown(picture.size());
}

CanvasModel &EditorFixture::modelOf(const EditorWindowController *window)
{
    // The window and its document must exist, as both are dereferenced unchecked; undoOf has the
    // same condition.
    return *window->imageDocument()->canvas();
}

UndoManager &EditorFixture::undoOf(const EditorWindowController *window)
{
    return *window->imageDocument()->undoManager();
}

QStringList EditorFixture::undoNames(UndoManager &undo)
{
    QStringList names;
    // Undoes down to the bottom, noting each name, then redoes everything. Steps already undone on
    // entry are redone too: with two done and one undone, all three end up done.
    while (undo.canUndo()) {
        names.append(undo.undoActionName());
        undo.undo();
    }
    while (undo.canRedo())
        undo.redo();
    return names;
}

void EditorFixture::selectRect(CanvasModel &model, const QRectF &rect)
{
    QPainterPath path;
    path.addRect(rect);
    const std::optional<Selection> selection = Selection::fromPath(path, false, model.width, model.height);
    // A failed assertion returns from this helper only; the calling test goes on without a
    // selection.
    ASSERT_TRUE(selection);
    model.applySelection(*selection, SelectionMode::replace, QStringLiteral("Rectangle Select"));
}

QColor EditorFixture::canvasPixel(const QImage &image, int x, int y)
{
    // Image rows count from the top and canvas y from the bottom. In an image 48 high, y 0 reads
    // row 47 and y 47 reads row 0.
    return TestImages::pixel(image, x, image.height() - 1 - y);
}

SizeDialog *EditorFixture::sheetOf(const EditorWindowController *window)
{
    // findChildren also returns hidden dialogs, so visibility decides which one counts as shown.
    for (SizeDialog *dialog : window->window()->findChildren<SizeDialog *>())
        if (dialog->isVisible())
            return dialog;
    return nullptr;
}

QPoint EditorFixture::canvasPointInFrame(const EditorWindowController *window)
{
    const QWidget *canvas = window->canvasView();
    // mapTo needs the frame to be an ancestor of the canvas.
    return canvas->mapTo(window->frame(), canvas->rect().center());
}

void EditorFixture::show(EditorWindowController *window)
{
    window->showWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(window->frame()));
    turn();
}

void EditorFixture::turn()
{
    // processEvents alone does not run these deferred deletes, so they are sent by name. One pass
    // can post work for the next, hence three; the count is fixed so that work which keeps posting
    // itself cannot hang a test.
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

void EditorUnderX11::SetUp()
{
    // The skip returns from SetUp, so the test body does not run on another platform.
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs an X server";
    EditorFixture::SetUp();
}

EditorFixture::DragResult EditorFixture::dragOnto(WindowFrame *frame, const QMimeData &data, QPoint point)
{
    // The events go straight to the native window, with no real mouse or system drag. The frame
    // must have been shown, as windowHandle is null before a native window exists.
    QWindow *surface = frame->windowHandle();
    DragResult result;
    const Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
    QDragEnterEvent enter(point, offered, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(surface, &enter);
    result.entered = enter.isAccepted();
    result.enterAction = enter.dropAction();
    QDragMoveEvent move(point + QPoint(1, 1), offered, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(surface, &move);
    // The drop is sent even when the enter was refused, so the two results are independent.
    QDropEvent drop(QPointF(point + QPoint(1, 1)), offered, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(surface, &drop);
    result.dropped = drop.isAccepted();
    return result;
}

PictureFile EditorFixture::videoPicture(const QUrl &url)
{
    // Nothing here decodes the file at the URL, so tests can write a few bytes of text and call it
    // a movie.
    PictureFile video;
    video.url = url;
    // A library video is named by its asset's title.
    if (PhotoRef::fromUrl(url))
        video.title = QStringLiteral("Sunset");
    video.type = QStringLiteral("public.mpeg-4");
    video.snapshot = CanvasSnapshot::fromImages({TimedImage{TestImages::filled(32, 18, Qt::darkGray), 0.1}}, 0);
    video.video = VideoSource{url, QSizeF(32, 18), 10, 30};
    return video;
}

EditorWindowController *EditorFixture::videoWindow(const QUrl &url)
{
    Result<std::unique_ptr<Document>> made = controller->makeUntitledDocumentOfType(QStringLiteral("public.png"));
    EXPECT_TRUE(made);
    auto *document = made ? qobject_cast<ImageDocument *>(made->get()) : nullptr;
    if (!document)
        return nullptr;
    document->load(videoPicture(url));
    controller->addDocument(made->release());
    document->makeWindowControllers();
    EditorWindowController *window = windowOf(document);
    // The browser would otherwise read neighbouring files itself; set before the window is shown,
    // the opener answers with the same made-up video.
    window->browser().setOpener([](const QUrl &file) -> Result<PictureFile> { return videoPicture(file); });
    show(window);
    return window;
}
