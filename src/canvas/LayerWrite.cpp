/*
 * Writes a layer's pixels inside a canvas rect. Both ways in finish the pending decode, convert
 * the rect to an image area, write there and then report the change to the layer; a rect that
 * misses the layer ends the call without a report. With a selection, painting goes through an
 * edited copy that is blended back by the mask; without one it draws straight on the layer's
 * backing.
 */
#include "canvas/LayerWrite.h"

#include "model/Layer.h"
#include "model/RegionBlend.h"
#include "model/Selection.h"
#include "platform/CanvasPainter.h"
#include "platform/Rounding.h"

#include <QPainter>

namespace LayerWrite {
namespace {

qint64 blended = 0;  // main thread only, like every layer write

// The layer's pixels under a canvas rect, in image coordinates; none when it misses them.
std::optional<QRect> imageArea(const QRectF &canvasRect, QSize size)
{
    const QRectF image = CanvasGeometry::imageRectFromCanvas(canvasRect, size.height());
    return Rounding::integralRectInside(image, size.width(), size.height());
}

} // namespace

void change(Layer &layer, const QRectF &canvasRect, const Selection *selection,
            const std::function<void(QImage &piece, QPoint at)> &edit)
{
    layer.finishDecoding();
    const std::optional<QRect> area = imageArea(canvasRect, layer.size());
    if (!area)
        return;
    QImage &backing = layer.backingForWriting(*area);
    // The edit works on a separate copy, so the layer's old pixels are still there when the mask
    // blends the two.
    QImage piece = backing.copy(*area);
    if (piece.isNull())
        return;
    edit(piece, area->topLeft());
    if (selection)
        blended += qint64(piece.width()) * piece.height();
    RegionBlend::copyThroughMask(backing, piece, area->topLeft(), selection ? &selection->mask : nullptr);
    layer.pixelsDidChange();
}

void paint(Layer &layer, const QRectF &canvasRect, const Selection *selection,
           const std::function<void(QPainter &canvas)> &draw)
{
    if (selection) {
        const double height = layer.size().height();
        change(layer, canvasRect, selection, [&](QImage &piece, QPoint at) {
            QPainter painter(&piece);
            painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
            // Moves layer pixels into the piece: with the piece at (40, 25), layer pixel (42, 30)
            // lands at (2, 5). The canvas height stays the whole layer's, since y is flipped over
            // that.
            painter.setTransform(QTransform::fromTranslate(-at.x(), -at.y()));
            CanvasPainter canvas(&painter, height);
            draw(canvas.painter());
        });
        return;
    }
    layer.finishDecoding();
    const std::optional<QRect> area = imageArea(canvasRect, layer.size());
    if (!area)
        return;
    {
        // The inner scope ends this painter before the layer is told that its pixels changed.
        QPainter painter(&layer.backingForWriting(*area));
        painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
        // The same pixels change as through a selection's piece.
        painter.setClipRect(*area);
        CanvasPainter canvas(&painter, layer.size().height());
        draw(canvas.painter());
    }
    layer.pixelsDidChange();
}

qint64 blendedPixels()
{
    return blended;
}

} // namespace LayerWrite
