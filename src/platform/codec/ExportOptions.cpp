/*
 * Builds one frame for the encoder by scaling the picture first and then painting it over a canvas
 * already filled with transparency or an opaque background, with a null image standing for every
 * failure.
 */
#include "platform/codec/ExportOptions.h"

#include "platform/codec/PictureType.h"

#include <QPainter>

QImage prepareForExport(const QImage &image, const ExportOptions &options)
{
    const bool keepAlpha = options.transparent && options.type != PictureType::jpeg()
                           && options.type != PictureType::bmp();
    // A side left unset falls back to the picture's own, so the proportions can change: 800 × 600
    // with only the width set to 400 gives 400 × 600.
    const int width = options.width.value_or(image.width());
    const int height = options.height.value_or(image.height());
    if (image.isNull() || width <= 0 || height <= 0)
        return {};
    if (keepAlpha && image.size() == QSize(width, height))
        return image;

    QImage target(width, height, QImage::Format_RGBA8888_Premultiplied);
    if (target.isNull())
        return {};
    if (keepAlpha) {
        target.fill(Qt::transparent);
    } else {
        // An invalid colour falls back to white. Full alpha is forced because a half-transparent
        // background would leave the result see-through.
        QColor opaque = options.background.isValid() ? options.background : QColor(Qt::white);
        opaque.setAlphaF(1.0);
        target.fill(opaque);
    }

    // Smooth reductions average areas (QPainter's bilinear filter aliases beyond 2×); without
    // smoothing every target pixel takes its nearest source pixel.
    const QImage scaled = image.size() == target.size()
                              ? image
                              : image.scaled(width, height, Qt::IgnoreAspectRatio,
                                             options.smooth ? Qt::SmoothTransformation
                                                            : Qt::FastTransformation);
    if (scaled.isNull())
        return {};
    QPainter painter(&target);
    painter.drawImage(0, 0, scaled);
    painter.end();
    return target;
}
