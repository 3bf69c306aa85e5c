#pragma once

#include "model/CanvasSnapshot.h"
#include "platform/Result.h"
#include "platform/codec/ExportOptions.h"
#include "platform/codec/ImageMetadata.h"

#include <QByteArray>
#include <QString>

#include <optional>

class EditorWindowController;
class ImageDocument;

// Sends an editor window's picture out of the program: adds it to the photo library as a new
// photo, or offers it (its file, or a flattened copy) in the sharing menu. The picture is
// taken on the main thread and encoded on a worker; the answer comes back to the main thread,
// where a window closed meanwhile drops it.
class PictureSender {
public:
    // The picture as it goes out: the snapshot after typed text and a floating selection went
    // into the picture, the document's metadata and the options of its encoding.
    struct Flattening {
        CanvasSnapshot snapshot;
        std::optional<ImageMetadata> metadata;
        ExportOptions options;
    };

    // The document's type when it is JPEG, HEIC, PNG or GIF, else PNG.
    static QString flattenedType(const ImageDocument &document);
    // Main thread: commits typed text and drops a floating selection (an undoable step), then
    // takes the picture. None without a document.
    static std::optional<Flattening> flatten(EditorWindowController &controller);
    // The bytes of a flattening, or the encoder's error. Any thread.
    static Result<QByteArray> encode(const Flattening &flattening);

    static void addToPhotos(EditorWindowController &controller);
    static void share(EditorWindowController &controller);
};
