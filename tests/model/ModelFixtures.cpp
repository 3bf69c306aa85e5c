/*
 * Builds test shapes and paints one named undo step by snapshot, fill, registration and refresh.
 */
#include "ModelFixtures.h"

#include "objects/ColorString.h"
#include "platform/CanvasPainter.h"

void paintStep(CanvasModel &model, QRectF rect, QColor color, const QString &name)
{
    const CanvasSnapshot before = model.snapshot();
    Layer &layer = model.activeLayer();
    {
        // The block destroys the painter before the layer is told of its new pixels and before the
        // undo step is registered.
        CanvasPainter cp(&layer.backingForWriting());
        cp.painter().fillRect(rect, color);
    }
    layer.pixelsDidChange();
    model.registerUndo(before, name, false);
    model.refreshAfterEdit();
}

MarkObject filledBox(QRectF rect, QColor color)
{
    MarkObject o;
    o.tool = Tool::rectangle;
    o.style = ShapeStyle::fill;
    o.a = rect.topLeft();
    o.b = rect.bottomRight();
    o.left = o.right = hexString(color);
    return o;
}

QPainterPath rectPath(QRectF rect)
{
    QPainterPath p;
    p.addRect(rect);
    return p;
}
