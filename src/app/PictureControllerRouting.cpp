// Where each open request goes: to the primary copy, to a separate copy, into an untouched
// window, or to a new document.
#include "app/PictureController.h"

#include "app/AppDelegate.h"
#include "app/InstanceStarter.h"
#include "app/ReusableWindow.h"
#include "documents/ImageDocument.h"
#include "documents/BackgroundReading.h"
#include "documents/Prompter.h"
#include "editor/EditorWindowController.h"
#include "files/PictureFile.h"
#include "objects/ToolSettings.h"
#include "platform/Dispatch.h"
#include "platform/windows/WindowTabs.h"
#include "viewer/StandardizedFileURL.h"

#include <QFileInfo>

namespace {

// A failure to start a copy is shown on the next turn, after the request that caused it.
void presentLater(const Error &error)
{
    Dispatch::toMain([error] { presentError(error, QString(), ErrorContext::opening); });
}

} // namespace

void PictureController::openDocumentWithContentsOfURL(const QUrl &url, bool display, OpenCompletion completion)
{
    routeOpen(url, display, std::move(completion));
}

void PictureController::routeOpen(const QUrl &url, bool display, OpenCompletion completion)
{
    route(url, display, std::move(completion), false);
}

void PictureController::routeOpen(const QUrl &url)
{
    route(url, true, {}, true);
}

void PictureController::route(const QUrl &url, bool display, OpenCompletion completion, bool silent)
{
    auto complete = [&](Document *document, bool alreadyOpen, const std::optional<Error> &error) {
        if (completion)
            completion(document, alreadyOpen, error);
    };
    const ToolSettings &settings = *ToolSettings::shared();

    // 1. Hand over to the primary copy, whatever the display flag says.
    if (handOver(url)) {
        complete(nullptr, false, std::nullopt);
        return;
    }

    if (display) {
        // 3. A separate copy, for a request from outside once the launch is over and a window
        // shows (so the first file of a copy opens in it).
        if (!documentForURL(url) && settings.openIn() == OpenIn::newWindow
            && settings.newWindowIn() == NewWindowIn::separateApp && settings.multipleInstances()
            && AppDelegate::launchFinished && m_origin == RequestOrigin::outside && hasDocumentWindow()) {
            openInNewInstance(url);
            complete(nullptr, false, std::nullopt);
            return;
        }

        // 4. The same tab: an untouched window shows the picture in place of its own.
        if (settings.openIn() == OpenIn::sameTab && !documentForURL(url)) {
            if (EditorWindowController *window = reusableWindow(); window && readsInBackground()) {
                openInWindow(window, url, std::move(completion), silent);
                return;
            } else if (window) {
                // Read here on the main thread; the window keeps its picture when this fails.
                Result<PictureFile> picture = PictureFile::open(standardizedFileURL(url));
                if (!picture) {
                    if (!silent)
                        complete(nullptr, false, picture.error());
                    return;
                }
                window->showPicture(*picture);
                noteNewRecentDocumentURL(url);
                window->showWindow();
                complete(window->imageDocument(), false, std::nullopt);
                return;
            }
        }
    }

    // 5. The document architecture: an open document comes forward, else a new one opens.
    DocumentController::openDocumentWithContentsOfURL(
        url, display, completion ? std::move(completion) : OpenCompletion([](Document *, bool, const std::optional<Error> &) {}));
}

void PictureController::openInWindow(EditorWindowController *window, const QUrl &url, OpenCompletion completion, bool silent)
{
    // The window keeps its picture while the file is read on a worker, and when the read fails.
    const QUrl wanted = standardizedFileURL(url);
    const QString name = wanted.isLocalFile() ? QFileInfo(wanted.toLocalFile()).fileName() : wanted.fileName();
    const QPointer<PictureController> self(this);
    const QPointer<EditorWindowController> target(window);
    readInBackground<Result<PictureFile>>(
        this, OpenProgress::message(name), [wanted] { return PictureFile::open(wanted); },
        [self, target, url, silent, completion = std::move(completion)](std::optional<Result<PictureFile>> picture) {
            auto complete = [&](Document *document, bool alreadyOpen, const std::optional<Error> &error) {
                if (completion)
                    completion(document, alreadyOpen, error);
            };
            if (!picture) {
                complete(nullptr, false, Error::make(ErrorCode::userCancelled));
                return;
            }
            if (!*picture) {
                if (!silent)
                    complete(nullptr, false, picture->error());
                return;
            }
            if (!self)
                return;
            if (!target || !isUntouched(*target)) {
                // Edited or closed meanwhile: the picture gets a document of its own.
                self->DocumentController::openDocumentWithContentsOfURL(
                    url, true, completion ? completion : OpenCompletion([](Document *, bool, const std::optional<Error> &) {}));
                return;
            }
            target->showPicture(**picture);
            self->noteNewRecentDocumentURL(url);
            target->showWindow();
            complete(target->imageDocument(), false, std::nullopt);
        });
}

EditorWindowController *PictureController::reusableWindow() const
{
    return ::reusableWindow(documents(), WindowTabs::shared().windows());
}

void PictureController::openInNewInstance(const QUrl &url)
{
    if (Result<qint64> started = InstanceStarter::startSeparateCopy(url.toLocalFile()); !started)
        presentLater(started.error());
}

void PictureController::openAnotherInstance()
{
    if (Result<qint64> started = InstanceStarter::startSeparateCopy(); !started)
        presentLater(started.error());
}
