/*
 * Flattens a snapshot's objects onto a copy of its pixels, in a cleared bitmap of the same size,
 * and leaves the snapshot itself untouched.
 */
#include "model/LayerSnapshot.h"

#include "model/ObjectPainting.h"
#include "model/Thumbnails.h"
#include "platform/CanvasPainter.h"

QImage LayerSnapshot::renderedImage() const
{
    if (objects.isEmpty())
        return pixels;
    QImage out = Thumbnails::clearedBitmap(pixels.width(), pixels.height());
    {
        // The inner scope ends the painter before the bitmap is returned.
        CanvasPainter cp(&out);
        CanvasGeometry::drawImage(cp.painter(), QRectF(0, 0, pixels.width(), pixels.height()), pixels, false);
        ObjectPainting::drawObjects(cp.painter(), objects);
    }
    return out;
}
