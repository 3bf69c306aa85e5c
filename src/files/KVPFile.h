#pragma once

#include "model/CanvasSnapshot.h"
#include "model/Frame.h"
#include "model/LayerSnapshot.h"
#include "objects/MarkObject.h"
#include "platform/PlistValue.h"
#include "platform/Result.h"
#include "platform/codec/ImageMetadata.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

// The layer package: one binary property list ("bplist00") holding the layers of every frame as
// PNG, with names, visibility, opacity and editable objects, the frame delays, the active layer
// and frame, the loop count and the XMP packet. A one-frame picture keeps its layers at the top
// level and stores no frames, active frame or loop count.
struct KVPFile {
    struct LayerEntry {
        QString name;
        bool visible = true;
        double opacity = 1;
        QByteArray png;
        std::optional<QList<MarkObject>> objects;  // absent when the layer has none

        bool operator==(const LayerEntry &) const = default;
    };

    struct FrameEntry {
        double delay = 0.1;
        std::int64_t activeLayer = 0;
        QList<LayerEntry> layers;

        bool operator==(const FrameEntry &) const = default;
    };

    // What a package reads back as.
    struct Contents {
        CanvasSnapshot snapshot;
        std::optional<ImageMetadata> metadata;
    };

    std::int64_t version = currentVersion;
    std::int64_t width = 1;
    std::int64_t height = 1;
    std::int64_t activeLayer = 0;
    QList<LayerEntry> layers;                  // empty when `frames` is present
    std::optional<QList<FrameEntry>> frames;   // two or more frames only
    std::optional<std::int64_t> activeFrame;
    std::optional<std::int64_t> loopCount;
    std::optional<QByteArray> metadata;        // the serialized XMP packet

    bool operator==(const KVPFile &) const = default;

    static constexpr std::int64_t currentVersion = 5;
    // Neither side of a package may exceed this; the reader refuses larger ones, so the writer
    // does too rather than make a file that could never be opened again.
    static constexpr int maxSide = 30000;

    // The record as a property-list dictionary and back. Decoding fails with the keyed
    // decoder's errors (keyNotFound, typeMismatch, dataCorrupted); unknown keys are ignored.
    PlistDictionary encode() const;
    static Result<KVPFile> decode(const PlistDictionary &dictionary);

    // The package bytes of a picture. Fails with fileWriteUnknown for a side outside 1...30000,
    // a snapshot without frames or whose active frame is not one of them, or a layer that
    // cannot be written; the property-list writer's error otherwise.
    static Result<QByteArray> write(const CanvasSnapshot &snapshot,
                                    const std::optional<ImageMetadata> &metadata);

    // The picture of package bytes. Bytes that are no such property list fail with the decoder's
    // own error; a side outside 1...30000, a frame without layers, a picture larger than the
    // canvas model holds or than this computer can give (PictureBudget, checked before any layer
    // is built), or an unreadable layer picture fail with fileReadCorrupt. An XMP
    // packet that does not parse leaves the picture without metadata. Active layer indexes are
    // clamped into their frames.
    static Result<Contents> read(const QByteArray &bytes);
    // What opening a package reports for a failed read: the refusal of a picture too large for
    // this computer as it is; any other failure (the property-list or keyed reader's, a bad
    // layer) as the file being damaged, fileReadCorrupt, without the reader's own words.
    static Error openingError(const Error &readError);

    // The layers of one frame as entries: pixels as PNG, objects when there are any.
    static Result<QList<LayerEntry>> encodeLayers(const Frame &frame);
    // Entries back to layers on a width × height canvas, each with a new identifier. A layer
    // picture of another size lies at the canvas origin (bottom-left) at its own size, cut off
    // where it passes the canvas. fileReadCorrupt for an empty list or an unreadable picture.
    // Layers are decoded side by side only as far as their working copies fit the memory left
    // beside `heldBitmaps` canvas-sized bitmaps already held and the layers' own.
    static Result<QList<LayerSnapshot>> decodeLayers(const QList<LayerEntry> &entries, int width,
                                                     int height, qint64 heldBitmaps = 0);
};
