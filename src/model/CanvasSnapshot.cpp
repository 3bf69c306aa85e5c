/*
 * Turns a list of timed images into a picture of single-layer frames, all with the canvas size of
 * the first image. The byte estimate, or the caller's own choice, decides whether images are drawn
 * into bitmaps now or kept as they came. Thumbnails come last, since they are made from the
 * finished frames.
 */
#include "model/CanvasSnapshot.h"

#include "model/Thumbnails.h"
#include "platform/CanvasPainter.h"

#include <QPainter>

bool CanvasSnapshot::decodesAtOnce(qint64 width, qint64 height, qint64 count)
{
    // At 4000 × 4000 a frame takes 64,000,000 bytes, so 12 frames (768,000,000) are decoded at
    // once and 13 (832,000,000) are not. The 64-bit parameters keep such products from overflowing
    // an int.
    return width * height * 4 * count < 0x30000001LL;
}

CanvasSnapshot CanvasSnapshot::fromImages(const QList<TimedImage> &images, int loopCount,
                                          std::optional<bool> decode, const QImage &thumbnailSource)
{
    CanvasSnapshot snapshot;
    // An empty list gives the default 1 × 1 snapshot, which has no frames.
    if (images.isEmpty())
        return snapshot;
    const int width = std::max(1, images.first().image.width());
    const int height = std::max(1, images.first().image.height());
    const bool keepDecoded = decode.value_or(decodesAtOnce(width, height, images.size()));
    const bool skipThumbnail = images.size() == 1 && decode.has_value() && !*decode
        && thumbnailSource.isNull();

    snapshot.width = width;
    snapshot.height = height;
    snapshot.loopCount = loopCount;
    for (const TimedImage &timed : images) {
        QImage pixels;
        // A decoded bitmap of the canvas's size and the layers' format is kept as it is: drawing
        // it into a bitmap of its own would copy every pixel and change none.
        const bool canvasSized = timed.image.size() == QSize(width, height);
        // When decoding is put off, an image of the canvas's size is kept in whatever format it
        // has, since drawing it would force the decoding.
        if (canvasSized && (!keepDecoded || timed.image.format() == QImage::Format_RGBA8888_Premultiplied)) {
            pixels = timed.image;
        } else {
            // Drawn into a cleared canvas-size bitmap: another size is stretched to the canvas.
            pixels = Thumbnails::clearedBitmap(width, height);
            QPainter p(&pixels);
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            p.setCompositionMode(QPainter::CompositionMode_Source);
            const QImage source = timed.image.size() == QSize(width, height)
                ? timed.image
                : CanvasGeometry::reducedForDrawing(timed.image, QSize(width, height));
            p.drawImage(QRect(0, 0, width, height), source);
        }
        Frame frame;
        frame.id = QUuid::createUuid();
        frame.delay = timed.delay;
        frame.layers.append(LayerSnapshot{QUuid::createUuid(), QStringLiteral("Base Layer"), true, 1,
                                          pixels, {}});
        frame.activeIndex = 0;
        snapshot.frames.append(frame);
    }
    if (images.size() == 1 && !thumbnailSource.isNull())
        snapshot.frames.first().thumbnail = Thumbnails::fitted(thumbnailSource, width, height);
    else if (!skipThumbnail)
        for (Frame &frame : snapshot.frames)
            frame.makeThumbnail(width, height);
    return snapshot;
}
