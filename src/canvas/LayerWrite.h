#pragma once

#include <QImage>
#include <QPoint>
#include <QRectF>

#include <functional>

class Layer;
class QPainter;
struct Selection;

// Every pixel write of the painting tools goes through here: the layer's pending decode is
// finished, the change is confined to the part of the layer it can touch, and with a selection
// it lands by the mask's coverage (a QPainter clip is binary; a grey edge must change pixels
// part way). The layer gets its new version afterwards.
namespace LayerWrite {

// Changes `piece`, a copy of the layer's pixels under `canvasRect` grown to whole pixels (memory
// row 0 at the top; `at` is its top-left pixel in the layer), in place. Nothing runs when the
// rect misses the layer.
void change(Layer &layer, const QRectF &canvasRect, const Selection *selection,
            const std::function<void(QImage &piece, QPoint at)> &edit);

// Draws with a painter in the layer's canvas coordinates (y up); what it draws outside
// `canvasRect` may be lost. Without a selection it paints on the layer itself, copying nothing.
void paint(Layer &layer, const QRectF &canvasRect, const Selection *selection,
           const std::function<void(QPainter &canvas)> &draw);

// Pixels put back through a selection's mask since the process started (benchmarks read it to
// see that a write touched only the part around what it drew).
qint64 blendedPixels();

} // namespace LayerWrite
