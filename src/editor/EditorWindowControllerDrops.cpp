// The editor window as a drop target: what is dropped opens as documents of their own.
#include "editor/EditorWindowController.h"

#include "editor/shell/EditorShell.h"
#include "platform/Dispatch.h"
#include "viewer/PasteboardReaders.h"

#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>

Qt::DropAction EditorWindowController::acceptsDrop(const QMimeData *data)
{
    if (!data)
        return Qt::IgnoreAction;
    for (const QString &type : editorDragTypes())
        if (data->hasFormat(type))
            return Qt::CopyAction;
    return Qt::IgnoreAction;
}

bool EditorWindowController::performDrop(const QMimeData *data)
{
    if (!data)
        return false;
    // The opening waits for the next turn: the drag source is not kept waiting for it.
    if (const QList<QUrl> files = pasteboardFileURLs(data); !files.isEmpty()) {
        Dispatch::toMain([files] { EditorShell::call(&EditorShell::openURLs, files); });
        return true;
    }
    // Promised files would be received into a folder of their own here; no drag on this
    // desktop promises any.
    if (!pasteboardFilePromises(data).isEmpty())
        return true;
    if (std::optional<QImage> image = pasteboardImage(data)) {
        Dispatch::toMain([picture = *image] {
            ImageDocument::nextImage = picture;
            EditorShell::call(&EditorShell::openUntitledDocument);
            // A new document took it; left over, it would turn up in the next one instead.
            ImageDocument::nextImage.reset();
        });
        return true;
    }
    return false;
}

bool EditorWindowController::dragEvent(QEvent *event)
{
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto *drag = static_cast<QDragMoveEvent *>(event);
        const Qt::DropAction action = acceptsDrop(drag->mimeData());
        if (action == Qt::CopyAction && (drag->possibleActions() & Qt::CopyAction)) {
            drag->setDropAction(Qt::CopyAction);
            drag->accept();
        } else {
            drag->ignore();
        }
        return true;
    }
    case QEvent::Drop: {
        auto *drop = static_cast<QDropEvent *>(event);
        if (performDrop(drop->mimeData())) {
            drop->setDropAction(Qt::CopyAction);
            drop->accept();
        } else {
            drop->ignore();
        }
        return true;
    }
    case QEvent::DragLeave:
        return true;
    default:
        return false;
    }
}
