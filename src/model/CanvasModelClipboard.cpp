// CanvasModel: the image Copy and Cut take, and pasting an image as a floating selection.
#include "model/CanvasModel.h"

#include "model/ObjectPainting.h"
#include "model/Thumbnails.h"
#include "platform/CanvasPainter.h"
#include "platform/Rounding.h"

#include <QPainter>

#include <algorithm>

// Supplies the image that Copy and Cut take and turns an incoming image into a floating selection.
// selectionImage tries its sources in order: selected objects, floating content, then the rendered
// layer or flattened picture, cut to the selection if there is one. paste wraps placePasted in a
// single undo step, and placePasted adds a layer before it sets the floating content. With a
// selection present, fitCentered decides where the image lands.
QRectF fitCentered(double w, double h, const QRectF &rect)
{
    // The 1.0 limit means an image is shrunk but not enlarged: 400 by 100 in a 200 by 200 rect
    // gives min(0.5, 2, 1) = 0.5, so 200 by 50.
    const double s = std::min({rect.width() / w, rect.height() / h, 1.0});
    const double W = std::max(1.0, Rounding::roundHalfAway(w * s));
    // A thin image could round down to nothing: a height of 1 at scale 0.1 becomes 0 and is raised
    // to 1.
    const double H = std::max(1.0, Rounding::roundHalfAway(h * s));
    const QPointF mid = rect.center();
    return QRectF(Rounding::roundHalfAway(mid.x() - W / 2), Rounding::roundHalfAway(mid.y() - H / 2), W, H);
}

namespace {

// A cleared bitmap for `rect` with a canvas painter moved so `rect`'s origin lands at (0, 0).
QImage drawnInto(const QRectF &rect, const std::function<void(QPainter &)> &draw)
{
    const int w = std::max(1, Rounding::roundToInt(rect.width(), 1));
    const int h = std::max(1, Rounding::roundToInt(rect.height(), 1));
    QImage out = Thumbnails::clearedBitmap(w, h);
    {
        // The inner block ends the painter before the bitmap is returned.
        CanvasPainter cp(&out);
        cp.painter().translate(-rect.x(), -rect.y());
        draw(cp.painter());
    }
    return out;
}

} // namespace

// With combined set, selected objects are ignored and the flattened picture replaces the active
// layer, but floating content still takes precedence.
QImage CanvasModel::selectionImage(bool combined)
{
    if (!combined) {
        const QList<MarkObject> chosen = selectedObjects();
        if (!chosen.isEmpty()) {
            QRectF bounds;
            for (const MarkObject &object : chosen)
                bounds = bounds.united(object.paintedBounds());
            const QRectF area = Rounding::integralRect(bounds).value_or(QRect(0, 0, 1, 1));
            return drawnInto(area, [&](QPainter &p) { ObjectPainting::drawObjects(p, chosen); });
        }
    }
    if (floating) {
        // Only the size is rounded, to give whole bitmap dimensions; drawnInto's translation
        // absorbs a fractional origin.
        const QRectF r(floating->rect.x(), floating->rect.y(), Rounding::roundHalfAway(floating->rect.width()),
                       Rounding::roundHalfAway(floating->rect.height()));
        const FloatingSelection content = *floating;
        return drawnInto(r, [&](QPainter &p) { content.draw(p); });
    }
    const QImage base = combined ? flatten(false) : activeLayer().renderedImage();
    if (selection)
        return cutOut(base, selection->mask, selection->bounds);
    return base;
}

void CanvasModel::paste(const QImage &image, bool asNewLayer, double x, double y)
{
    dropSelection();
    const CanvasSnapshot before = snapshot();
    placePasted(asNewLayer, image, x, y);
    registerUndo(before, asNewLayer ? QStringLiteral("Paste as New Layer") : QStringLiteral("Paste"), false);
    refreshAfterFloatingChange();
}

void CanvasModel::placePasted(bool asNewLayer, const QImage &image, double x, double y)
{
    if (asNewLayer) {
        auto layer = Layer::blank(QStringLiteral("Pasted Layer"), width, height);
        layer->updateThumbnail();
        insertLayerAboveActive(layer);
    } else {
        addLayerForTool(QStringLiteral("Pasted"));
    }
    const double w = image.width(), h = image.height();
    // Must be worked out before the selection is reset below. When there is a selection, x and y
    // are ignored.
    const QRectF rect = selection ? fitCentered(w, h, selection->bounds) : QRectF(x, y, w, h);
    selection.reset();
    if (onSelectionChange)
        onSelectionChange();
    QPainterPath outline;
    // The outline is in the image's own coordinates, starting at (0, 0), while rect holds the
    // canvas position.
    outline.addRect(QRectF(0, 0, w, h));
    floating = FloatingSelection{image, rect, outline, false, {}};
    if (onSelectionChange)
        onSelectionChange();
}
