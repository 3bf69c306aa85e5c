/*
 * Opens a library photo as a document, or brings forward an open one whose source URL already
 * names that photo. The search and the making of the document run on the main thread; only the
 * read between them runs on a worker. The picture comes back as a Result, so a failed read ends in
 * a presented error before a document is made.
 */
#include "viewer/photos/PhotosLibraryOpen.h"

#include "documents/DocumentController.h"
#include "documents/ImageDocument.h"
#include "documents/Prompter.h"
#include "editor/EditorWindowController.h"
#include "editor/status/EditorStatus.h"
#include "files/PhotosLibrary.h"
#include "objects/PhotoRef.h"
#include "platform/Dispatch.h"

#include <QPointer>

namespace PhotosLibrary {

void open(const QString &assetId, const QString &albumId)
{
    DocumentController *controller = DocumentController::shared();
    for (Document *document : controller->documents()) {
        auto *image = qobject_cast<ImageDocument *>(document);
        if (!image)
            continue;
        const std::optional<QUrl> source = image->sourceURL();
        // A document without a source URL, or with one that isn't a photo reference, gives no
        // value here and can't match.
        const std::optional<PhotoRef> shown = source ? PhotoRef::fromUrl(*source) : std::nullopt;
        if (shown && shown->asset == assetId) {
            image->showWindows();
            return;
        }
    }
    Dispatch::async(Dispatch::Priority::userInitiated, [assetId, albumId] {
        Result<PictureFile> picture = loadPicture(assetId, albumId);
        Dispatch::toMain([picture = std::move(picture)] {
            if (!picture) {
                presentError(picture.error(), QString(), ErrorContext::opening);
                return;
            }
            DocumentController *documents = DocumentController::shared();
            Result<std::unique_ptr<Document>> made = documents->makeUntitledDocumentOfType(picture->type);
            if (!made) {
                presentError(made.error(), picture->title.value_or(QString()), ErrorContext::opening);
                return;
            }
            auto *image = qobject_cast<ImageDocument *>(made->get());
            if (!image)
                return;
            // Until here a return deletes the new document through the unique_ptr; from here on
            // that no longer happens, and the controller is given the raw pointer.
            made->release();
            image->load(*picture);
            documents->addDocument(image);
            // Making the windows may end with the document deleted; the QPointer then turns null
            // and the pointer must not be used again.
            const QPointer<ImageDocument> guarded(image);
            image->makeWindowControllers();
            if (!guarded)
                return;
            image->showWindows();
            for (WindowController *window : image->windowControllers()) {
                auto *editor = dynamic_cast<EditorWindowController *>(window);
                // Viewer mode is switched on only for an unedited document with a source, and
                // skipped where the window is already viewing.
                if (editor && !editor->status().viewing() && image->sourceURL() && !image->isDocumentEdited())
                    editor->setViewerMode(true);
            }
        });
    });
}

} // namespace PhotosLibrary
