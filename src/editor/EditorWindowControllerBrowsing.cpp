// Viewer mode's browsing through a folder or album, showing another picture, going back, and
// the canvas context menu.
#include "editor/EditorWindowController.h"

#include "canvas/CanvasView.h"
#include "platform/beep/SystemBeep.h"
#include "editor/SettingToggles.h"
#include "editor/shell/EditorShell.h"
#include "editor/status/EditorStatus.h"
#include "files/PictureFile.h"
#include "model/CanvasModel.h"
#include "objects/PhotoRef.h"
#include "objects/ToolSettings.h"
#include "panels/LastOpened.h"
#include "platform/windows/FileReveal.h"
#include "viewer/FolderBrowser.h"

#include <QFileInfo>
#include <QLayout>
#include <QMenu>
#include <QMouseEvent>

#include <limits>

namespace {

// Shown by reportNoAccess(), which picks between the two texts by the kind of URL the browser
// stands at.
const QString folderNoAccess =
    QStringLiteral("Kolvane may not look into this folder. Check its permissions in the file manager.");
const QString albumNoAccess =
    QStringLiteral("Kolvane may not look into your Photos library. Check the permissions of its folder.");

// An empty optional counts as no photo, so callers may pass a missing target or source unchecked
// and get the folder wording.
bool isPhotoURL(const std::optional<QUrl> &url)
{
    return url && PhotoRef::fromUrl(*url).has_value();
}

} // namespace

// Connects the browser's callbacks to this window; assigning them replaces the handlers set
// before. They hold a QPointer instead of a bare this, because it turns null when the controller
// is destroyed and a callback that comes late then does nothing.
void EditorWindowController::wireBrowser()
{
    const QPointer<EditorWindowController> self(this);
    m_browser->onShow = [self](const PictureFile &picture) {
        if (self)
            self->showBrowsedPicture(picture);
    };
    m_browser->onLook = [self](const PictureLook &look) {
        if (self)
            self->showBrowsedLook(look);
    };
    m_browser->onFailed = [self](const QUrl &url) {
        if (self)
            self->browsedPictureFailed(url);
    };
    // Carries no data: updatePlace() reads the target and the list from the browser afresh.
    m_browser->onChange = [self] {
        if (self)
            self->updatePlace();
    };
    m_browser->onNoAccess = [self] {
        if (self)
            self->reportNoAccess();
    };
}

// ---- Stepping ------------------------------------------------------------------------------

void EditorWindowController::browse(int step)
{
    if (!m_status->viewing() || m_status->isWelcome())
        return;
    // A picture opened into the window keeps its place until its layer is there; a step's
    // look gives way to the next step.
    if (const ImageDocument *document = m_imageDocument; document && document->hasPendingLayer() && !document->showsLook())
        return;
    FolderBrowser &browser = *m_browser;
    bool moved = false;
    // The smallest and largest int are marks for the first and last picture, sent by
    // firstPicture() and lastPicture(), and not distances. They must be caught before step(). In a
    // list of 12 files the largest int becomes goTo(11).
    if (step == std::numeric_limits<int>::min())
        moved = browser.goTo(0);
    else if (step == std::numeric_limits<int>::max())
        moved = browser.goTo(int(browser.files().size()) - 1);
    else
        moved = browser.step(step);
    if (moved)
        return;

    // The note names the end the picture stands at, whatever the direction asked.
    const QString kind = isPhotoURL(browser.target()) ? QStringLiteral("album") : QStringLiteral("folder");
    // The order of the tests matters. A list not yet read may hold too few files, and would
    // wrongly be called a single picture if its size were tested first. The size test in turn
    // keeps first() from being asked of an empty list. At the first of five files the note says
    // "first" even when a step forward was what failed.
    QString note;
    if (!browser.isListed())
        note = QStringLiteral("Reading the %1\u2026").arg(kind);
    else if (browser.files().size() <= 1)
        note = QStringLiteral("This is the only picture in its %1").arg(kind);
    else if (browser.target() && browser.files().first() == *browser.target())
        note = QStringLiteral("This is the first picture");
    else
        note = QStringLiteral("This is the last picture");
    m_status->setNote(note);
}

// Puts a picture the browser has read into the document. The conditions are tested on delivery as
// well as in browse(), since viewer mode may have ended or an edit begun in between; an edited
// document is never replaced from here.
void EditorWindowController::showBrowsedPicture(const PictureFile &picture)
{
    ImageDocument *document = m_imageDocument;
    if (!document || !m_status->viewing() || document->isDocumentEdited())
        return;
    if (m_canvasView && m_canvasView->isBusy()) {
        // Typing, adjusting, a sheet or a drag: stay on the picture shown and list around it.
        if (const std::optional<QUrl> source = document->sourceURL())
            m_browser->open(*source);
        return;
    }
    // Playback stops while the old content is still there. After the load the view is reset first
    // and the video set up last, the same order as in showPicture().
    if (m_canvasView)
        m_canvasView->stopPlaying();
    document->load(picture);
    // An incomplete picture's note wins over its place. The comparison with the target keeps a
    // photo that arrives after a further step from rewriting the note for the picture now aimed
    // at.
    if (picture.incomplete)
        m_status->setNote(ImageDocument::incompleteNote());
    else if (isPhotoURL(picture.url) && m_browser->target() == picture.url)
        updatePlace();  // a photo's name is known only now: the note named the one before
    if (m_canvasView)
        m_canvasView->resetForNewPicture();
    setUpVideo();
    // Taken from the document after loading, so what is remembered is what it really holds. Looks
    // are not remembered, as showBrowsedLook() never gets here.
    if (const std::optional<QUrl> source = document->sourceURL())
        rememberLastOpened(*source);
}

// Shows a look ahead of the picture itself. While the canvas is busy it is simply dropped;
// pointing the browser back at the shown picture is left to showBrowsedPicture().
void EditorWindowController::showBrowsedLook(const PictureLook &look)
{
    ImageDocument *document = m_imageDocument;
    if (!document || !m_status->viewing() || document->isDocumentEdited() || (m_canvasView && m_canvasView->isBusy()))
        return;
    if (m_canvasView)
        m_canvasView->stopPlaying();
    document->showLook(look);
    // The document may decline the look, so it is asked afterwards. Without this test the view
    // would be reset, and its zoom with it, though the content stayed the same.
    if (!document->showsLook())
        return;
    showNewContent();
}

void EditorWindowController::browsedPictureFailed(const QUrl &)
{
    // Whichever look shows, of this file or of one stepped away from before it.
    ImageDocument *document = m_imageDocument;
    // With no look showing, the failed step changed nothing on screen and there is nothing to take
    // back.
    if (!document || !document->showsLook())
        return;
    // The picture on screen before the step comes back, as it stays when no look was shown.
    document->abandonLook();
    showNewContent();
}

// Shared by a look that appears and a look that is given up. The layout and the workbench come
// before resetForNewPicture(), which works with the size they give the view.
void EditorWindowController::showNewContent()
{
    // The new content is shown and laid out at once, so that the fit below has its size: a
    // turn later the picture would first be painted at 100 %.
    if (QLayout *layout = window()->layout())
        layout->activate();
    // In Qt a child of a hidden window reports itself as not visible, so the window is asked
    // first; otherwise a hidden window would lead to show() on every call.
    if (m_workbench && window()->isVisible() && !m_workbench->isVisible())
        m_workbench->show();
    if (m_canvasView)
        m_canvasView->resetForNewPicture();
    setUpVideo();
}

// Works out the place from the browser's target and list, and writes it to the status, the
// subtitle and the note. Outside viewer mode, or without a target, all three stay as they were.
void EditorWindowController::updatePlace()
{
    if (!m_status->viewing() || !m_browser->target())
        return;
    const QUrl target = *m_browser->target();
    // The index is -1 while the target is not in the list, for instance before the list is read;
    // no place is given then.
    const qsizetype index = m_browser->files().indexOf(target);
    if (index < 0)
        return;
    // Places count from 1: index 2 in a list of 10 reads "3 of 10".
    const int place = int(index) + 1;
    const int count = int(m_browser->files().size());
    m_status->setPlace(EditorStatus::Place{place, count});
    const QString position = QStringLiteral("%1 of %2").arg(place).arg(count);
    setSubtitle(position);
    // A local file's name comes from its URL and is right at once. A photo's comes from the
    // document, which may still hold the picture before; showBrowsedPicture() therefore calls this
    // method again after loading.
    QString name;
    if (target.isLocalFile())
        name = QFileInfo(target.toLocalFile()).fileName();
    else if (const ImageDocument *document = m_imageDocument; document && !document->displayName().isEmpty())
        name = document->displayName();
    else
        name = QStringLiteral("Photo");
    // The picture on show broke off: that says more than its place, which the subtitle gives.
    if (const ImageDocument *document = m_imageDocument; document && document->incomplete && document->sourceURL() == target)
        m_status->setNote(ImageDocument::incompleteNote());
    else
        m_status->setNote(name + QStringLiteral(" \u00B7 ") + position);
}

void EditorWindowController::reportNoAccess()
{
    m_status->setNote(isPhotoURL(m_browser->target()) ? albumNoAccess : folderNoAccess);
}

// Unlike showBrowsedPicture(), this replaces the content without asking about edits, a busy canvas
// or viewer mode, so the caller has to have settled those.
void EditorWindowController::showPicture(const PictureFile &picture)
{
    ImageDocument *document = m_imageDocument;
    if (!document)
        return;
    if (m_canvasView)
        m_canvasView->stopPlaying();
    // Cleared because browse() and canGoBack() refuse while the welcome state is set.
    m_status->setIsWelcome(false);
    document->load(picture);
    if (picture.incomplete)
        m_status->setNote(ImageDocument::incompleteNote());
    if (m_canvasView)
        m_canvasView->resetForNewPicture();
    setUpVideo();
    // Asked after the load, since document->video belongs to the new content. A video goes to
    // viewer mode whatever the setting says, and a window already viewing has the mode set again
    // for the new picture.
    if (ToolSettings::shared()->startInViewer() || m_status->viewing() || document->video)
        setViewerMode(true);
}

// ---- The commands --------------------------------------------------------------------------

void EditorWindowController::toggleViewer(QAction *)
{
    setViewerMode(!m_status->viewing());
}

void EditorWindowController::toggleStartInViewer(QAction *)
{
    flipSettingAndSave(*ToolSettings::shared(), {&ToolSettings::startInViewer, &ToolSettings::setStartInViewer},
                       QStringLiteral("LMStartInViewer"));
}

void EditorWindowController::toggleReverseBrowsing(QAction *)
{
    toggleSetting(*ToolSettings::shared(), {&ToolSettings::reverseBrowsing, &ToolSettings::setReverseBrowsing});
}

void EditorWindowController::nextPicture(QAction *)
{
    browse(1);
}

void EditorWindowController::previousPicture(QAction *)
{
    browse(-1);
}

void EditorWindowController::firstPicture(QAction *)
{
    browse(std::numeric_limits<int>::min());
}

void EditorWindowController::lastPicture(QAction *)
{
    browse(std::numeric_limits<int>::max());
}

// ---- Going back ----------------------------------------------------------------------------

bool EditorWindowController::canGoBack() const
{
    // goBack() reads the document and its source without a check of its own and relies on both
    // being tested here. An edited document does not count as one to go back from.
    const ImageDocument *document = m_imageDocument;
    return m_status->viewing() && !m_status->isWelcome() && document && document->sourceURL()
           && !document->isDocumentEdited();
}

void EditorWindowController::goBack(QAction *)
{
    if (!canGoBack()) {
        systemBeep();
        return;
    }
    // Copied before the window closes. The library or the file manager is called up first and the
    // close comes last, because closing may take the document along.
    const QUrl source = *m_imageDocument->sourceURL();
    if (const std::optional<PhotoRef> photo = PhotoRef::fromUrl(source))
        EditorShell::call(&EditorShell::showPhotosLibrary, photo->asset, photo->album);
    else
        FileReveal::reveal(source);
    // As the close button would: the document's close questions apply.
    performClose([](bool) {});
}

// Follows the same split by source as goBack(), so the two have to change together. A video from a
// folder gives "Close the video and show it in its folder in the file manager (Esc)"; without a
// document the text speaks of a picture in its folder.
QString EditorWindowController::goBackTitle() const
{
    const ImageDocument *document = m_imageDocument;
    const QString what = document && document->video ? QStringLiteral("video") : QStringLiteral("picture");
    const QString where = isPhotoURL(document ? document->sourceURL() : std::nullopt)
                              ? QStringLiteral(" and go back to the Photos Library (Esc)")
                              : QStringLiteral(" and show it in its folder in the file manager (Esc)");
    return QStringLiteral("Close the ") + what + where;
}

// ---- The context menu ----------------------------------------------------------------------

QMenu *EditorWindowController::showContextMenu(QPointF canvasPoint)
{
    // Kept for pasteHere() and useRightColorHere(), which run later from the menu and get no point
    // of their own.
    m_menuPoint = canvasPoint;
    ToolSettings &settings = *ToolSettings::shared();
    ImageDocument *document = m_imageDocument;
    CanvasModel *model = document ? document->canvas() : nullptr;
    // With the Move tool a right click first selects the object under it, so that the menu acts on
    // what was clicked. A selection or floating part takes precedence and is left alone.
    if (model && m_canvasView && settings.tool() == Tool::move && !model->selection && !model->floating) {
        // The drawing's own hit test, where a backing counts only with a colour that reads.
        if (const std::optional<int> hit = m_canvasView->topmostObjectAt(canvasPoint, true)) {
            // The hit is an index into the active layer's objects, while the selection goes by id.
            // An object already selected is not selected anew, so the selection stays as it stood.
            const QUuid id = model->activeLayer().objects[*hit].id;
            if (!model->isObjectSelected(id))
                model->setSelectedObjectID(id);
        }
    }
    QMenu *menu = EditorShell::call(&EditorShell::canvasContextMenu, settings.tool(), static_cast<QObject *>(this));
    targetAtThis(menu);
    return menu;
}

void EditorWindowController::popUpContextMenu(const QMouseEvent &event, QPointF canvasPoint)
{
    if (!m_canvasView)
        return;
    QMenu *menu = showContextMenu(canvasPoint);
    if (!menu)
        return;
    // popup() returns at once, so the menu has to outlive this function; Qt deletes it when it
    // closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event.globalPosition().toPoint());
}
