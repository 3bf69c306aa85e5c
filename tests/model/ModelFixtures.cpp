#include "ModelFixtures.h"

#include "platform/CanvasPainter.h"

void paintStep(CanvasModel &model, QRectF rect, QColor color, const QString &name)
{
    const CanvasSnapshot before = model.snapshot();
    Layer &layer = model.activeLayer();
    {
        CanvasPainter cp(&layer.backingForWriting());
        cp.painter().fillRect(rect, color);
    }
    layer.pixelsDidChange();
    model.registerUndo(before, name, false);
    model.refreshAfterEdit();
}
