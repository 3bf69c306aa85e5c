#pragma once

#include "platform/codec/MetadataPolicy.h"
#include "platform/codec/PngWriting.h"

#include <QColor>
#include <QImage>
#include <QString>

#include <optional>

// How a canvas becomes file bytes: the type, lossy quality, output size, resampling, frames,
// transparency and metadata. The callers choose the values.
struct ExportOptions {
    QString type;                 // type identifier to write
    double quality = 0.92;        // 0 to 1, JPEG and HEIC only
    std::optional<int> width;     // output pixels; none = the canvas size
    std::optional<int> height;
    bool smooth = true;           // high-quality resampling (true) or none (false)
    bool allFrames = true;        // every frame, where the type holds several
    bool transparent = true;      // keep see-through areas where the type holds them
    QColor background = Qt::white; // fill for see-through areas that are not kept
    MetadataPolicy metadata = MetadataPolicy::keep;
    PngWriting png = PngWriting::smallest;  // PNG only

    bool operator==(const ExportOptions &) const = default;
};

// One frame made ready for the encoder: resized to the options' size and, unless transparency
// is kept (and the type can hold it: not JPEG or BMP), laid on the background made opaque.
// An image already at that size whose transparency is kept comes back unchanged. The result is
// premultiplied RGBA8888; a null image when the size is not a positive one a QImage can hold.
QImage prepareForExport(const QImage &image, const ExportOptions &options);
