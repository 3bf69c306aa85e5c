/*
 * Makes an empty document of the file's type, reads the file into it, then cuts its tie to the
 * file and registers it before showing its windows. Until release() the unique_ptr owns the
 * document, so a failed read destroys it.
 */
#include "viewer/photos/OpenAsUntitled.h"

#include "documents/DocumentController.h"
#include "documents/PanelFallbacks.h"
#include "documents/Prompter.h"
#include "files/PictureFile.h"

#include <QFileInfo>
#include <QPointer>
#include <QUrl>

void openAsUntitled(const QString &path)
{
    const QString fileName = QFileInfo(path).fileName();
    DocumentController *controller = DocumentController::shared();
    const QString type = PictureFile::typeForFileName(fileName);
    Result<std::unique_ptr<Document>> made = controller->makeUntitledDocumentOfType(type);
    if (!made) {
        presentError(made.error(), fileName, ErrorContext::opening);
        return;
    }
    std::unique_ptr<Document> document = std::move(*made);
    if (Result<void> read = document->readFromURL(QUrl::fromLocalFile(path), type); !read) {
        presentError(read.error(), fileName, ErrorContext::opening);
        return;
    }
    // Done after the read, so no file URL or date that the read may set survives.
    document->setFileURL({});
    document->setFileModificationDate(std::nullopt);
    const QString name = removingPathExtension(fileName);
    document->setDisplayName(name.isEmpty() ? std::nullopt : std::optional(name));
    Document *added = document.release();
    controller->addDocument(added);
    // Turns null if the document is destroyed while its window controllers are made; showWindows
    // is then skipped.
    const QPointer<Document> guarded(added);
    added->makeWindowControllers();
    if (guarded)
        added->showWindows();
}
