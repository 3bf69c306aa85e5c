/*
 * Turns requests to open something into documents on screen. openURLs() sorts its URLs into
 * folders, videos and other files; a folder leads on to the first file in its listing. Listing a
 * folder and reading a video happen on a worker through Dispatch, and the results come back to the
 * main thread, where documents are made and errors shown. An OpenEnd goes along with the open,
 * carrying the window for errors and the callback that has to run however the open turns out.
 * installShellOperations() offers these operations to the editor through EditorShell.
 */
#include "app/AppDelegate.h"

#include "app/ContextMenus.h"
#include "app/PictureController.h"

#include "documents/Alert.h"
#include "documents/DocumentController.h"
#include "documents/ImageDocument.h"
#include "documents/OpenPanel.h"
#include "documents/PanelFallbacks.h"
#include "documents/PanelRegistry.h"
#include "documents/Prompter.h"
#include "editor/EditorWindowController.h"
#include "editor/shell/EditorShell.h"
#include "editor/status/EditorStatus.h"
#include "files/PictureFile.h"
#include "objects/ToolSettings.h"
#include "platform/Dispatch.h"
#include "platform/codec/PictureType.h"
#include "viewer/FolderBrowser.h"
#include "viewer/StandardizedFileURL.h"
#include "viewer/VideoFiles.h"
#include "viewer/photos/PhotosLibraryWindow.h"

#include <QDir>
#include <QFileInfo>

namespace {

// cleanPath() drops a trailing slash, without which QFileInfo would give an empty name:
// "/home/Pictures/" becomes "Pictures". The root folder still has no name, so its whole URL is
// shown instead.
QString lastComponent(const QUrl &url)
{
    const QString name = url.isLocalFile() ? QFileInfo(QDir::cleanPath(url.toLocalFile())).fileName() : url.fileName();
    return name.isEmpty() ? url.toDisplayString() : name;
}

// Shows an open operation's error as documents show theirs, on the window given (none:
// application-modal).
void presentOpenError(const Error &error, const QString &name, QWidget *window = nullptr)
{
    presentError(error, name, ErrorContext::opening, window);
}

// The document controller's open with display, its error presented; `opened` runs with the
// document when it opened, then `end` in every case.
void openWithDisplay(const QUrl &url, std::function<void(Document *)> opened, QPointer<QWidget> window,
                     std::function<void()> end)
{
    DocumentController *controller = DocumentController::shared();
    if (!controller) {
        // Nothing can open without a controller, but the end must still be reported, or the count
        // kept by openURLs() would not reach zero.
        if (end)
            end();
        return;
    }
    // The window is held by a QPointer, so if it is destroyed before this callback runs, the error
    // is shown application-modal instead of on a dead window.
    controller->openDocumentWithContentsOfURL(
        url, true,
        [url, opened = std::move(opened), window, end = std::move(end)](Document *document, bool, const std::optional<Error> &error) {
            if (error)
                presentOpenError(*error, lastComponent(url), window);
            else if (document && opened)
                opened(document);
            if (end)
                end();
        });
}

bool isFolder(const QUrl &url)
{
    // A flag that cannot be read (not a local file, nothing there) counts as a file.
    return url.isLocalFile() && QFileInfo(url.toLocalFile()).isDir();
}

} // namespace

void AppDelegate::installShellOperations()
{
    // Starts from a copy of the current operations, so those not assigned below keep their values
    // when the whole set is installed again.
    EditorShell shell = EditorShell::shared();
    shell.chooseFolderToBrowse = [] { chooseFolderToBrowse(); };
    shell.openURLs = [](const QList<QUrl> &urls) { openURLs(urls); };
    shell.openFolder = [](const QUrl &folder) { openFolder(folder); };
    shell.openVideo = [](const QUrl &video) { openVideo(video); };
    shell.openUntitledDocument = [] { openUntitledDocument(); };
    shell.openImageAsNewPicture = [](const QImage &image, const QString &name, const std::optional<QUrl> &folder) {
        openImageAsNewPicture(image, name, folder);
    };
    shell.canvasContextMenu = [](Tool tool, QObject *controller) -> QMenu * {
        // The controller comes in as a plain QObject; one that is not an editor window controller,
        // or null, gives no menu.
        auto *window = qobject_cast<EditorWindowController *>(controller);
        return window ? ContextMenus::canvasContextMenu(tool, *window) : nullptr;
    };
    // No asset: the window as it is; else at that photo of its album ("all" when none is named).
    shell.showPhotosLibrary = [](const QString &asset, const QString &album) {
        if (asset.isEmpty())
            showPhotosLibrary();
        else
            showPhotosLibrary(PhotoRef{asset, album.isEmpty() ? QStringLiteral("all") : album});
    };
    // As its close button would, so the window's own clean-up runs.
    shell.closePhotosLibrary = [] {
        if (PhotosLibraryWindow *window = photosLibraryWindow())
            window->close();
    };
    EditorShell::install(std::move(shell));
}

void AppDelegate::openURLs(const QList<QUrl> &urls, OpenContext context)
{
    // URLs past maximumURLs are dropped without a message, and the count below covers just those
    // taken.
    const QList<QUrl> taken = urls.mid(0, maximumURLs);
    // Each open ends on its own; the last to end tells the caller.
    auto remaining = std::make_shared<qsizetype>(taken.size());
    // With three URLs the count goes 3, 2, 1, 0, and the third end calls finished. It is shared
    // because opens can end after this method has returned. It is a plain number, not an atomic
    // one, so ends must arrive on one thread; the folder and video paths go through
    // Dispatch::toMain first.
    const std::function<void()> oneEnded = [remaining, finished = context.finished] {
        if (--*remaining == 0 && finished)
            finished();
    };
    // With nothing taken, no open would ever count down to zero, so the caller is told here.
    if (taken.isEmpty() && context.finished)
        context.finished();
    const OpenEnd end{context.window, oneEnded};
    for (const QUrl &url : taken) {
        // The primary copy decides what each one is.
        if (PictureController *pictures = PictureController::shared(); pictures && pictures->other() && pictures->handOver(url)) {
            // The other copy has it now; for the count, this one has ended.
            end();
            continue;
        }
        // The folder test comes first, so a folder whose name looks like a video's is still
        // browsed.
        if (isFolder(url))
            browseFolder(url, {}, end);
        else if (isVideo(url))
            openVideoAndEnd(url, {}, end);
        else
            openWithDisplay(url, {}, end.window, end.done);
    }
}

void AppDelegate::openFolder(const QUrl &folder, Fallback fallback)
{
    browseFolder(folder, std::move(fallback), {});
}

void AppDelegate::browseFolder(const QUrl &folder, Fallback fallback, OpenEnd end)
{
    // The job can run after this method has returned, so it holds its own copies of the folder and
    // callbacks. The fallback and the end are called back on the main thread, not on the worker.
    Dispatch::async(Dispatch::Priority::userInitiated, [folder, fallback = std::move(fallback), end = std::move(end)] {
        // Read here, off the main thread, straight from the settings' store.
        Result<QList<QUrl>> listed = FolderBrowser::listFolder(folder, includeVideosSetting());
        Dispatch::toMain([folder, listed = std::move(listed), fallback, end] { openListed(folder, listed, fallback, end); });
    });
}

void AppDelegate::openListed(const QUrl &folder, const Result<QList<QUrl>> &listed, const Fallback &fallback, const OpenEnd &end)
{
    // A failed listing and an empty one both count as nothing to open. A fallback replaces either
    // message; without one, a failure shows its error and an empty folder its own alert. The end
    // runs after whichever was chosen.
    if (!listed || listed->isEmpty()) {
        if (fallback) {
            fallback();
        } else if (!listed) {
            presentOpenError(listed.error(), lastComponent(folder), end.window);
        } else {
            Alert alert;
            alert.message = QStringLiteral("There are no pictures in \u201C%1\u201D.").arg(lastComponent(folder));
            alert.buttons = {QStringLiteral("OK")};
            alert.window = end.window;
            Prompter::shared().run(alert);
        }
        end();
        return;
    }
    openFirstFile(listed->first(), end);
}

void AppDelegate::openFirstFile(const QUrl &file, const OpenEnd &end)
{
    if (isVideo(file)) {
        openVideoAndEnd(file, {}, end);
        return;
    }
    openWithDisplay(
        file,
        [](Document *document) {
            // Viewer mode is switched on just for an unedited picture that has a source URL. One
            // with unsaved changes stays in the mode it is in, and a window already viewing is
            // left alone.
            auto *picture = qobject_cast<ImageDocument *>(document);
            if (!picture || !picture->sourceURL() || picture->isDocumentEdited())
                return;
            // The folder's pictures can be stepped through from here.
            for (WindowController *controller : picture->windowControllers())
                if (auto *editor = qobject_cast<EditorWindowController *>(controller); editor && !editor->status().viewing())
                    editor->setViewerMode(true);
        },
        end.window, end.done);
}

void AppDelegate::chooseFolderToBrowse()
{
    // The panel comes from a registry as a QObject, so it may be missing or of another type;
    // openPanelFallback() is asked then. Cancelling a real panel returns without asking again. The
    // unique_ptr keeps the panel alive until its URLs have been read.
    std::unique_ptr<QObject> made = makePanel(QStringLiteral("NSOpenPanel"), QStringLiteral("openPanel"));
    if (auto *panel = qobject_cast<OpenPanel *>(made.get())) {
        panel->setCanChooseFiles(false);
        panel->setCanChooseDirectories(true);
        panel->setMessage(QStringLiteral("Choose a folder of pictures to look through."));
        panel->setPrompt(QStringLiteral("Browse"));
        if (panel->run() && !panel->urls().isEmpty())
            openFolder(panel->urls().first());
        return;
    }
    if (const std::optional<QUrl> folder = openPanelFallback())
        openFolder(*folder);
}

void AppDelegate::openUntitledDocument()
{
    DocumentController *controller = DocumentController::shared();
    if (!controller)
        return;
    if (Result<Document *> made = controller->openUntitledDocumentAndDisplay(true); !made)
        presentOpenError(made.error(), QStringLiteral("Untitled"));
}

void AppDelegate::openVideo(const QUrl &url, Fallback fallback)
{
    openVideoAndEnd(url, std::move(fallback), {});
}

// Shows the document that already has this video, if there is one; otherwise reads the file on a
// worker and loads it into a new untitled document on the main thread. Each way out calls the end
// once, so a new return here needs it too.
void AppDelegate::openVideoAndEnd(const QUrl &url, Fallback fallback, OpenEnd end)
{
    DocumentController *controller = DocumentController::shared();
    if (!controller) {
        end();
        return;
    }
    // Both sides are standardized before comparing, so different spellings of one path can match
    // the same open document.
    const QUrl wanted = standardizedFileURL(url);
    for (Document *document : controller->documents()) {
        auto *open = qobject_cast<ImageDocument *>(document);
        if (!open)
            continue;
        if (const std::optional<QUrl> source = open->sourceURL(); source && standardizedFileURL(*source) == wanted) {
            open->showWindows();
            end();
            return;
        }
    }
    Dispatch::async(Dispatch::Priority::userInitiated, [wanted, fallback = std::move(fallback), end = std::move(end)] {
        Result<PictureFile> read = PictureFile::open(wanted);
        Dispatch::toMain([wanted, read = std::move(read), fallback, end] {
            // Fetched again rather than captured, as the controller may have gone while the file
            // was being read.
            DocumentController *controller = DocumentController::shared();
            if (!controller) {
                end();
                return;
            }
            std::optional<Error> failure;
            if (read) {
                Result<std::unique_ptr<Document>> made = controller->makeUntitledDocumentOfType(PictureType::png());
                auto *document = made ? qobject_cast<ImageDocument *>(made->get()) : nullptr;
                if (document) {
                    // The document is loaded before the controller and the windows get it, so the
                    // windows are made with its content in place. Until release(), the unique_ptr
                    // frees it on any way out.
                    document->load(*read);
                    controller->addDocument(made->release());
                    document->makeWindowControllers();
                    document->showWindows();
                    end();
                    return;
                }
                // A document of the wrong class was made without an error, so a general one stands
                // in; otherwise the maker's own error is passed on. Success has returned by now,
                // so failure is set wherever it is read below.
                failure = made ? Error::make(ErrorCode::fileReadUnknown) : made.error();
            } else {
                failure = read.error();
            }
            if (fallback)
                fallback();
            else
                presentOpenError(*failure, lastComponent(wanted), end.window);
            end();
        });
    });
}

void AppDelegate::openImageAsNewPicture(const QImage &image, const QString &name, const std::optional<QUrl> &folder)
{
    DocumentController *controller = DocumentController::shared();
    // The open call has no parameters for the image and folder, so they wait in these statics and
    // must be set before it.
    ImageDocument::nextImage = image;
    ImageDocument::nextSaveFolder = folder;
    // A missing controller becomes an ordinary error, so the statics are still emptied and the
    // user is told by the same path as any failed open.
    Result<Document *> made = controller ? controller->openUntitledDocumentAndDisplay(true)
                                         : Result<Document *>(fail(ErrorCode::fileReadUnknown));
    // Read by the document's creation, or left over when it failed: empty in every case.
    ImageDocument::nextImage.reset();
    ImageDocument::nextSaveFolder.reset();
    if (!made) {
        presentOpenError(made.error(), name);
        return;
    }
    auto *document = qobject_cast<ImageDocument *>(*made);
    if (!document)
        return;
    document->setDisplayName(name);
    // The windows were made during the open, before the name was set, so their titles have to be
    // refreshed.
    for (WindowController *window : document->windowControllers())
        window->synchronizeWindowTitleWithDocumentName();
    // Edited from the start: closing it asks to save.
    document->updateChangeCount(ChangeType{ChangeKind::done});
    // The tool setting is shared, not this picture's own. The hand and the selection tools give
    // way to the brush; another tool stays chosen.
    ToolSettings &settings = *ToolSettings::shared();
    if (settings.tool() == Tool::hand || isSelection(settings.tool()))
        settings.setTool(Tool::brush);
}

// The leading :: in the body is needed: the member's name hides the free function, which takes the
// settings as well.
void AppDelegate::toggleSetting(BoolSetting setting)
{
    ::toggleSetting(*ToolSettings::shared(), setting);
}
