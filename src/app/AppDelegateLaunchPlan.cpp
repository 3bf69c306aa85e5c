/*
 * Chooses and opens what the program shows when it starts without files. runLaunchGate is the way
 * in: it stops when another copy is primary or the plan is suppressed, and otherwise reads the
 * start setting, starts the plan and notes it in lastPlanRun. decideStartPlan turns the setting
 * into a Plan value without opening anything, and runStartPlan acts on that value, falling back to
 * a first blank document when an open fails. suppressStartPlan works against both: it blocks a
 * plan still to come or takes back one that has just run.
 */
#include "app/AppDelegate.h"

#include "app/PictureController.h"
#include "documents/ImageDocument.h"
#include "editor/shell/EditorShell.h"
#include "objects/ToolSettings.h"
#include "panels/LastOpened.h"
#include "platform/DefaultsStore.h"
#include "platform/photos/PhotoLibrary.h"
#include "viewer/VideoFiles.h"
#include "viewer/photos/PhotosLibraryOpen.h"

#include <QDir>
#include <QFileInfo>

namespace {

// The bound is inclusive: exactly suppressionMs after since is already too old. A now before since
// gives a negative difference and counts as recent.
bool olderThanSuppression(const QDateTime &since, const QDateTime &now)
{
    return since.msecsTo(now) >= AppDelegate::suppressionMs;
}

// Whether the photo library may be read and written: authorized or limited.
bool photosAllowed()
{
    const PhotoAuthorizationStatus status = PhotoLibrary::shared().authorizationStatus(PhotoAccessLevel::readWrite);
    return status == PhotoAuthorizationStatus::authorized || status == PhotoAuthorizationStatus::limited;
}

} // namespace

void AppDelegate::runLaunchGate()
{
    if (PictureController *controller = PictureController::shared(); controller && controller->other())
        return;
    // One gate uses the suppression up, so a later call runs the plan again. lastPlanRun stays as
    // it was, since nothing was opened here.
    if (planSuppressed || (previewPanelIsOpen && previewPanelIsOpen())) {
        planSuppressed = false;
        return;
    }
    const StartWith start = ToolSettings::shared()->startWith();
    startPlan(start);
    lastPlanRun = std::pair(QDateTime::currentDateTime(), start);
}

void AppDelegate::suppressStartPlan(const QDateTime &now)
{
    if (olderThanSuppression(launchDate, now))
        return;
    // No plan has run yet, so the flag makes the coming gate skip it. The timer clears the flag if
    // no gate comes in that time.
    if (!lastPlanRun) {
        planSuppressed = true;
        schedule(suppressionMs, [] { planSuppressed = false; });
        return;
    }
    // The pair is copied out before the reset, which keeps the same run from being taken back
    // twice.
    const auto [date, start] = *lastPlanRun;
    lastPlanRun.reset();
    if (olderThanSuppression(date, now))
        return;
    switch (start) {
    case StartWith::photos:
        EditorShell::call(&EditorShell::closePhotosLibrary);
        break;
    // Only untouched blanks are closed: a document with a file, a photo or edits stays. The loop
    // walks a copy of the list, as closing may change the controller's own.
    case StartWith::blank:
    case StartWith::ask:
        if (DocumentController *controller = DocumentController::shared())
            for (Document *document : QList(controller->documents()))
                if (auto *image = qobject_cast<ImageDocument *>(document);
                    image && image->fileURL().isEmpty() && !image->photo && !image->isDocumentEdited())
                    image->close();
        break;
    case StartWith::lastPicture:
    case StartWith::lastFolder:
        break;
    }
}

AppDelegate::Plan AppDelegate::decideStartPlan(StartWith start)
{
    switch (start) {
    case StartWith::photos: return PhotosPlan{};
    case StartWith::blank: return BlankPlan{};
    case StartWith::ask: return AskPlan{};
    case StartWith::lastFolder: {
        // Only the last picture's path counts here, never the last opened item.
        const std::optional<QString> last = ToolSettings::sharedDefaults()->stringValue(QStringLiteral("LMLastPicture"));
        if (last && !last->isEmpty()) {
            // For /home/a/x/../cat.png the cleaned path is /home/a/cat.png and the folder /home/a.
            // Only the folder has to exist still; the picture may be gone.
            const QString folder = QFileInfo(QDir::cleanPath(*last)).absolutePath();
            if (QFileInfo(folder).isDir())
                return FolderPlan{QUrl::fromLocalFile(folder)};
        }
        return AskPlan{};
    }
    case StartWith::lastPicture: {
        const std::optional<QUrl> last = lastOpenedURL(ToolSettings::sharedDefaults());
        if (!last)
            return AskPlan{};
        if (const std::optional<PhotoRef> photo = PhotoRef::fromUrl(*last)) {
            if (photosAllowed())
                return PhotoPlan{*photo};
            // Without access to the library the single photo is given up, but the library window
            // still opens.
            return PhotosPlan{};
        }
        if (last->isLocalFile() && QFileInfo::exists(last->toLocalFile()))
            return FilePlan{*last};
        return AskPlan{};
    }
    }
    return AskPlan{};
}

void AppDelegate::startPlan(StartWith start)
{
    runStartPlan(decideStartPlan(start));
}

void AppDelegate::runStartPlan(const Plan &plan)
{
    if (const auto *file = std::get_if<FilePlan>(&plan)) {
        if (isVideo(file->url)) {
            openVideo(file->url, [] { openUntitledFirstBlank(); });
            return;
        }
        DocumentController *controller = DocumentController::shared();
        if (!controller) {
            openUntitledFirstBlank();
            return;
        }
        // The error is not shown: the welcome card takes the picture's place.
        controller->openDocumentWithContentsOfURL(file->url, true, [](Document *document, bool, const std::optional<Error> &error) {
            if (!document || error)
                openUntitledFirstBlank();
        });
    } else if (const auto *folder = std::get_if<FolderPlan>(&plan)) {
        openFolder(folder->folder, [] { openUntitledFirstBlank(); });
    } else if (std::holds_alternative<BlankPlan>(plan)) {
        openUntitledDocument();
        ToolSettings *settings = ToolSettings::shared();
        // The hand and the four selection tools give way to the brush on the new blank picture;
        // another tool stays chosen.
        switch (settings->tool()) {
        case Tool::hand:
        case Tool::rectSelect:
        case Tool::ellipseSelect:
        case Tool::lasso:
        case Tool::magicWand: settings->setTool(Tool::brush); break;
        default: break;
        }
    } else if (const auto *photo = std::get_if<PhotoPlan>(&plan)) {
        // The library's window at the photo, then the photo itself in front of it.
        EditorShell::call(&EditorShell::showPhotosLibrary, photo->photo.asset, photo->photo.album);
        PhotosLibrary::open(photo->photo.asset, photo->photo.album);
    } else if (std::holds_alternative<PhotosPlan>(plan)) {
        EditorShell::call(&EditorShell::showPhotosLibrary, QString(), QString());
    } else {
        openUntitledFirstBlank();
    }
}

void AppDelegate::openUntitledFirstBlank()
{
    // The flag is static, so it has to be set before the call that makes the document.
    ImageDocument::nextIsFirstBlank = true;
    openUntitledDocument();
}
