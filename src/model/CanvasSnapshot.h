#pragma once

#include "model/FloatingSelection.h"
#include "model/Frame.h"
#include "model/Selection.h"
#include "platform/codec/TimedImage.h"

#include <QList>

#include <optional>

// The value of a whole picture: the unit of undo and what files, export and recovery copies
// are made from. Shares its images with the live layers.
struct CanvasSnapshot {
    int width = 1;
    int height = 1;
    QList<Frame> frames;  // at least one
    int activeFrame = 0;
    int loopCount = 0;    // 0 loops for ever
    std::optional<Selection> selection;
    std::optional<FloatingSelection> floating;

    bool operator==(const CanvasSnapshot &) const = default;

    // Builds a picture from decoded frames: the first image's size is the canvas; each image
    // becomes one frame of one "Base Layer". `decode` absent decides by size (pixels are
    // decoded at once below 0x30000001 bytes: drawn into bitmaps of their own, except one that
    // already is a premultiplied RGBA bitmap of the canvas's size, which is shared as it is); a
    // single image not decoded gets no thumbnail unless `thumbnailSource` is given.
    static CanvasSnapshot fromImages(const QList<TimedImage> &images, int loopCount,
                                     std::optional<bool> decode = std::nullopt,
                                     const QImage &thumbnailSource = QImage());

    // The automatic choice: decode at once when width × height × 4 × count < 0x30000001.
    static bool decodesAtOnce(qint64 width, qint64 height, qint64 count);
};
