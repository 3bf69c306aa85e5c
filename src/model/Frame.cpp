/*
 * Paints a frame's visible layers from bottom to top, and makes its thumbnail by running the same
 * drawing at the reduced size, so both show the same content.
 */
#include "model/Frame.h"

#include "model/LayerComposite.h"
#include "model/Thumbnails.h"
#include "platform/CanvasPainter.h"

#include <QPainter>

void Frame::draw(QPainter &painter, double width, double height) const
{
    for (const LayerSnapshot &layer : layers) {
        if (!layer.visible)
            continue;
        LayerComposite::drawLayer(painter, layer.pixels, layer.objects, layer.opacity, width, height);
    }
}

void Frame::makeThumbnail(int canvasWidth, int canvasHeight)
{
    const QSize size = Thumbnails::sizeFor(canvasWidth, canvasHeight);
    QImage out = Thumbnails::clearedBitmap(size.width(), size.height());
    {
        // The inner scope ends the painter before the bitmap is shared as the thumbnail.
        CanvasPainter cp(&out);
        draw(cp.painter(), size.width(), size.height());
    }
    thumbnail = out;
}
