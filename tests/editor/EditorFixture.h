#pragma once

// The editor window's tests: image documents with real editor windows in real frames, on the
// shared settings set to known values first.

#include "documents/support/ImageDocumentsFixture.h"
#include "editor/EditorWindowController.h"

#include "files/PictureFile.h"

#include <QImage>
#include <QString>

class CanvasModel;
class QMimeData;
class SizeDialog;
class UndoManager;
class WindowFrame;

// Reaches the controller's fields that later commands set.
struct EditorWindowProbe {
    static std::optional<Tool> &toolBeforeViewing(EditorWindowController &c) { return c.m_toolBeforeViewing; }
    static QList<QMetaObject::Connection> &adjustingWatch(EditorWindowController &c) { return c.m_adjustingWatch; }
    static QPointF &menuPoint(EditorWindowController &c) { return c.m_menuPoint; }
};

class EditorFixture : public ImageDocumentsFixture {
protected:
    void SetUp() override;
    void TearDown() override;

    // The document's (first) editor window.
    static EditorWindowController *windowOf(const ImageDocument *document);
    // A picture file of `image` (as PNG, or the type given) opened in a shown window.
    EditorWindowController *openShown(const QString &name, const QImage &image, const QString &type = {});
    // The file at `path` read as the program reads it (a picture, or a video as its poster and
    // source) and shown in a window of its own; none, with a failure, when it cannot be read.
    EditorWindowController *fileShown(const QString &path);
    // A new untitled document of that size in a shown window.
    EditorWindowController *untitledShown(QSize size = QSize(800, 600));
    // The first blank window of the program, shown on its welcome card.
    EditorWindowController *welcomeWindow();
    // A new untitled picture that is `picture`, in a shown window.
    EditorWindowController *pictureShown(const QImage &picture);
    // What a video file reads as, once videos play: its poster and its source.
    static PictureFile videoPicture(const QUrl &url);
    // A window showing the video at `url`, as the video road opens one; its browser reads the
    // folder's other videos the same way.
    EditorWindowController *videoWindow(const QUrl &url);
    static CanvasModel &modelOf(const EditorWindowController *window);
    static UndoManager &undoOf(const EditorWindowController *window);
    // The undo steps, newest first (undone and redone again to read them).
    static QStringList undoNames(UndoManager &undo);
    // Selects a rectangle of the canvas (a discardable step).
    static void selectRect(CanvasModel &model, const QRectF &rect);
    // A straight pixel of an image at canvas coordinates (y up).
    static QColor canvasPixel(const QImage &image, int x, int y);
    // The size sheet the window shows; none without one.
    static SizeDialog *sheetOf(const EditorWindowController *window);
    // The middle of the window's canvas, in its frame.
    static QPoint canvasPointInFrame(const EditorWindowController *window);
    // Shows the window and waits for its frame to be active and the first fit to have run.
    static void show(EditorWindowController *window);
    struct DragResult {
        bool entered = false;
        Qt::DropAction enterAction = Qt::IgnoreAction;
        bool dropped = false;
    };
    // A drag that enters the window's frame at `point` (frame coordinates), moves and drops.
    static DragResult dragOnto(WindowFrame *frame, const QMimeData &data, QPoint point);
    // Runs the posted work (deferred deletes included) a few times over.
    static void turn();

private:
    ImageDocument::WindowControllerMaker m_previousMaker;
};

// On a real X server (ctest runs each on an Xvfb of its own, where a
// skip fails); skipped elsewhere.
class EditorUnderX11 : public EditorFixture {
protected:
    void SetUp() override;
};
