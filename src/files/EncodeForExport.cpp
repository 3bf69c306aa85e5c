#include "files/EncodeForExport.h"

#include "files/KVPFile.h"
#include "model/CanvasLimits.h"
#include "platform/CanvasPainter.h"
#include "platform/MemoryBudget.h"
#include "platform/codec/EncoderSupport.h"
#include "platform/codec/MetadataPolicy.h"
#include "platform/codec/PictureEncoder.h"
#include "platform/codec/PictureType.h"

#include <QPainter>

namespace {

// The frame's flattened picture without drawing it, where that is its one layer's pixels as
// they stand: one visible layer at full strength, without objects, at the canvas size, already
// premultiplied RGBA (so drawn on transparency it gives the same bytes), and opaque when it goes
// onto a background. A null image otherwise.
QImage soleLayerPixels(const Frame &frame, int width, int height, bool ontoBackground)
{
    const LayerSnapshot *only = nullptr;
    for (const LayerSnapshot &layer : frame.layers) {
        if (!layer.visible)
            continue;
        if (only)
            return {};
        only = &layer;
    }
    if (!only || only->opacity < 1 || !only->objects.isEmpty() || only->pixels.size() != QSize(width, height) ||
        only->pixels.format() != QImage::Format_RGBA8888_Premultiplied)
        return {};
    if (ontoBackground && EncoderSupport::hasTransparency(only->pixels))
        return {};
    return only->pixels;
}

} // namespace

Result<QByteArray> encodeForExport(const CanvasSnapshot &snapshot, const std::optional<ImageMetadata> &metadata,
                                   const ExportOptions &options)
{
    const std::optional<ImageMetadata> written = metadataForPolicy(options.metadata, metadata);
    if (options.type == PictureType::layerPackage())
        return KVPFile::write(snapshot, written);

    const Error cannotFlatten = Error::make(ErrorCode::fileWriteUnknown,
                                            QStringLiteral("The picture could not be prepared for writing."));
    if (snapshot.frames.isEmpty())
        return fail(cannotFlatten);
    const bool animated = options.type == PictureType::gif() || options.type == PictureType::png();
    QList<const Frame *> chosen;
    if (options.allFrames && animated) {
        for (const Frame &frame : snapshot.frames)
            chosen.append(&frame);
    } else {
        chosen.append(&snapshot.frames[std::clamp(snapshot.activeFrame, 0, int(snapshot.frames.size()) - 1)]);
    }

    const int width = std::max(1, snapshot.width);
    const int height = std::max(1, snapshot.height);
    if (!CanvasLimits::allowsCanvas(width, height))
        return fail(cannotFlatten);
    // Each chosen frame is flattened at the canvas size and then kept at the output size until
    // the encoder has them all; resampling makes one more output-sized copy. Asked for more
    // than the machine can give (400 % of a large photo, say), refuse before allocating.
    const qint64 outputWidth = options.width.value_or(width);
    const qint64 outputHeight = options.height.value_or(height);
    if (outputWidth < 1 || outputHeight < 1)
        return fail(cannotFlatten);
    const qint64 needed = 4 * (qint64(width) * height + (qint64(chosen.size()) + 1) * outputWidth * outputHeight);
    if (needed > MemoryBudget::bytes())
        return fail(Error::make(ErrorCode::fileWriteUnknown,
                                QStringLiteral("There is not enough memory to export the picture at %1 × %2 pixels.")
                                    .arg(outputWidth)
                                    .arg(outputHeight)));
    // A JPEG at the canvas size ends up on its opaque background anyway: drawing the layers
    // straight onto it gives the same picture (source-over is associative) without a second
    // full-size pass.
    const bool ontoBackground = options.type == PictureType::jpeg() && options.width.value_or(width) == width &&
                                options.height.value_or(height) == height;
    QColor background = options.background.isValid() ? options.background : QColor(Qt::white);
    background.setAlphaF(1.0);
    QList<TimedImage> images;
    for (const Frame *frame : chosen) {
        if (QImage alone = soleLayerPixels(*frame, width, height, ontoBackground); !alone.isNull()) {
            QImage prepared = ontoBackground ? alone : prepareForExport(alone, options);
            if (prepared.isNull())
                return fail(cannotFlatten);
            images.append(TimedImage{prepared, frame->delay});
            continue;
        }
        QImage flat(width, height, QImage::Format_RGBA8888_Premultiplied);
        if (flat.isNull())
            return fail(cannotFlatten);
        flat.fill(ontoBackground ? background : QColor(Qt::transparent));
        {
            CanvasPainter cp(&flat);
            cp.painter().setRenderHint(QPainter::SmoothPixmapTransform);
            frame->draw(cp.painter(), width, height);
        }
        QImage prepared = ontoBackground ? flat : prepareForExport(flat, options);
        if (prepared.isNull())
            return fail(cannotFlatten);
        images.append(TimedImage{prepared, frame->delay});
    }
    return encodePicture(images, snapshot.loopCount, options.type, written, options.quality, options.png);
}
