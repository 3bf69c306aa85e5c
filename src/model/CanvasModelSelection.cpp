// CanvasModel: the selection commands and the floating selection.
#include "model/CanvasModel.h"

#include "model/Thumbnails.h"
#include "platform/MaskCompositor.h"
#include "platform/Rounding.h"

#include <QPainterPath>

#include <algorithm>

namespace {

QPainterPath canvasRectPath(int width, int height)
{
    QPainterPath path;
    path.addRect(QRectF(0, 0, width, height));
    return path;
}

// A canvas rectangle in image rows (y down), as whole pixels.
QRect imageRect(const QRectF &canvasRect, int height)
{
    const QRectF r = canvasRect.normalized();
    // Canvas y grows upwards and image rows grow downwards, so the top row is the height less the
    // rectangle's upper edge. On a canvas 100 high, a rectangle with y 10 and height 20 starts at
    // row 100 - 10 - 20 = 70.
    return QRect(Rounding::roundToInt(r.x()), Rounding::roundToInt(height - r.y() - r.height()),
                 Rounding::roundToInt(r.width()), Rounding::roundToInt(r.height()));
}

} // namespace

void CanvasModel::refreshAfterFloatingChange()
{
    refreshThumbnails();
    bumpLayersRevision();
    display();
}

// MARK: selection commands

void CanvasModel::applySelection(const Selection &added, SelectionMode mode, const QString &actionName)
{
    objectEditOpen = false;
    // Floating content is put down before the snapshot, as an undo step of its own. The outline it
    // leaves behind is then the selection that the new one is combined with.
    dropSelection();
    const CanvasSnapshot before = snapshot();
    selection = Selection::combined(selection, added, mode);
    if (onSelectionChange)
        onSelectionChange();
    // The last argument is true in the commands that change only the selection, and false where
    // layer pixels are changed.
    registerUndo(before, actionName, true);
    bumpLayersRevision();
    display();
}

void CanvasModel::invertSelection()
{
    objectEditOpen = false;
    dropSelection();
    const CanvasSnapshot before = snapshot();
    if (selection)
        selection = Selection::inverted(*selection);
    else
        selection = Selection::fromPath(canvasRectPath(width, height), false, width, height);
    if (onSelectionChange)
        onSelectionChange();
    registerUndo(before, QStringLiteral("Invert Selection"), true);
    bumpLayersRevision();
    display();
}

// Dropping floating content can itself create a selection, which is then cleared as a second undo
// step. A dropped whole layer leaves none, so the method stops at the check and registers nothing
// more.
void CanvasModel::deselect()
{
    objectEditOpen = false;  // every selection command ends a run of quick object edits
    dropSelection();
    if (!selection)
        return;
    const CanvasSnapshot before = snapshot();
    selection.reset();
    if (onSelectionChange)
        onSelectionChange();
    registerUndo(before, QStringLiteral("Deselect"), true);
    bumpLayersRevision();
    display();
}

// MARK: floating selection

QImage CanvasModel::cutOut(const QImage &image, const QImage &mask, const QRectF &rect)
{
    // The result measures at least 1 × 1, so an empty rectangle still gives a valid bitmap. Places
    // that fall outside the source or the mask stay transparent.
    const int ow = std::max(1, Rounding::roundToInt(rect.width(), 1));
    const int oh = std::max(1, Rounding::roundToInt(rect.height(), 1));
    QImage out(ow, oh, QImage::Format_RGBA8888_Premultiplied);
    out.fill(Qt::transparent);
    const QImage source = image.format() == QImage::Format_RGBA8888_Premultiplied
        ? image
        : image.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    const QImage coverage = mask.format() == QImage::Format_Grayscale8 ? mask
                                                                        : mask.convertToFormat(QImage::Format_Grayscale8);
    const int h = source.height();
    const QRect from = imageRect(rect, h);
    for (int j = 0; j < oh; ++j) {
        const int sy = from.y() + j;
        if (sy < 0 || sy >= h || sy >= coverage.height())
            continue;
        const uchar *s = source.constScanLine(sy);
        const uchar *m = coverage.constScanLine(sy);
        uchar *d = out.scanLine(j);
        for (int i = 0; i < ow; ++i) {
            const int sx = from.x() + i;
            if (sx < 0 || sx >= source.width() || sx >= coverage.width())
                continue;
            const unsigned c = m[sx];
            if (c == 0)
                continue;
            for (int k = 0; k < 4; ++k) {
                // Multiplies by coverage / 255 with rounding, without a division. For a value of
                // 200 and coverage 128, t is 25728, and (25728 + 100) >> 8 gives 100. Coverage 255
                // returns the value unchanged. Alpha is scaled along with the colours because the
                // pixels are premultiplied.
                const unsigned t = s[sx * 4 + k] * c + 128;
                d[i * 4 + k] = uchar((t + (t >> 8)) >> 8);
            }
        }
    }
    return out;
}

// Turns the selection, or the whole layer when nothing is selected, into the floating selection. A
// copy leaves the lifted pixels and objects in the layer. No undo step is registered here, so the
// caller takes its snapshot first.
void CanvasModel::liftSelection(bool asCopy)
{
    if (floating)
        return;
    Layer &layer = activeLayer();
    const bool wholeLayer = !selection;
    QList<MarkObject> floatingObjects;
    Selection area;
    if (selection) {
        area = *selection;
        QPainterPath boundsPath;
        boundsPath.addRect(area.bounds);
        // Objects that touch the bounding rectangle become pixels first, so that the cut and the
        // clear below both include them. A whole-layer lift skips this and carries its objects
        // along as objects.
        layer.bakeObjects(layer.indicesTouching(boundsPath));
    } else {
        const auto all = Selection::fromPath(canvasRectPath(width, height), false, width, height);
        area = *all;
        floatingObjects = layer.objects;
    }
    // The cut has to come before the clear, which wipes the same pixels from the layer.
    const QImage image = cutOut(layer.pixelImage(), area.mask, area.bounds);
    if (!asCopy) {
        if (wholeLayer) {
            layer.objects.clear();
            layer.objectsDidChange();
        }
        MaskCompositor::clear(layer.backingForWriting(), area.mask, nullptr, imageRect(area.bounds, height));
        layer.pixelsDidChange();
    }
    // The floating image has its own origin, so the outline is moved by the corner of the bounds:
    // a selection starting at (30, 40) gets an outline starting at (0, 0).
    const QPainterPath outline = area.outline.translated(-area.bounds.topLeft());
    selection.reset();
    if (onSelectionChange)
        onSelectionChange();
    // A copy leaves the originals in the layer, so the floating objects need ids of their own to
    // stay distinct.
    if (asCopy)
        for (MarkObject &object : floatingObjects)
            object.id = QUuid::createUuid();
    floating = FloatingSelection{image, area.bounds, outline, wholeLayer, floatingObjects};
    if (onSelectionChange)
        onSelectionChange();
    setSelectedObjectID(std::nullopt);
}

void CanvasModel::startMovingSelection()
{
    // Runs before the snapshot, so that whatever it settles belongs to the state that undo returns
    // to.
    if (onSettle)
        onSettle();
    if (floating)
        return;
    // Read before the lift, which resets the selection and would make each move look like a layer
    // move.
    const bool hadSelection = selection.has_value();
    const CanvasSnapshot before = snapshot();
    liftSelection(false);
    registerUndo(before, hadSelection ? QStringLiteral("Move Selection") : QStringLiteral("Move Layer"), false);
    refreshAfterFloatingChange();
}

// Stamps the floating content into the active layer and turns its outline into the selection. It
// neither registers undo nor refreshes the display; dropSelection wraps it with both.
void CanvasModel::commitFloating()
{
    if (!floating)
        return;
    // A copy is needed because the floating selection is reset before its outline is used below.
    const FloatingSelection put = *floating;
    activeLayer().stampFloating(put);
    floating.reset();
    if (onSelectionChange)
        onSelectionChange();
    if (put.isWholeLayer)
        selection.reset();
    else
        selection = Selection::fromPath(put.placedOutline(), true, width, height);
    if (onSelectionChange)
        onSelectionChange();
}

void CanvasModel::dropSelection()
{
    if (onSettle)
        onSettle();
    if (!floating)
        return;
    // Taken while the content is still floating, so that the step starts from the state before the
    // drop.
    const CanvasSnapshot before = snapshot();
    commitFloating();
    registerUndo(before, QStringLiteral("Drop Selection"), false);
    refreshAfterFloatingChange();
}

void CanvasModel::deleteSelection(const QString &actionName)
{
    // Floating content is discarded without being stamped. The layer needs no clearing, and the
    // selection is left where the content lay.
    if (floating) {
        const CanvasSnapshot before = snapshot();
        const QPainterPath placed = floating->placedOutline();
        floating.reset();
        if (onSelectionChange)
            onSelectionChange();
        selection = Selection::fromPath(placed, true, width, height);
        if (onSelectionChange)
            onSelectionChange();
        registerUndo(before, actionName, false);
        refreshAfterFloatingChange();
        return;
    }
    if (!selection) {
        deleteSelectedObjects(actionName);
        return;
    }
    const CanvasSnapshot before = snapshot();
    Layer &layer = activeLayer();
    QPainterPath boundsPath;
    boundsPath.addRect(selection->bounds);
    // Baked first, so that the clear also removes the parts of objects inside the selection. What
    // lies outside the mask stays as pixels.
    layer.bakeObjects(layer.indicesTouching(boundsPath));
    MaskCompositor::clear(layer.backingForWriting(), selection->mask, nullptr, imageRect(selection->bounds, height));
    layer.pixelsDidChange();
    registerUndo(before, actionName, false);
    refreshAfterFloatingChange();
}

// Gives the picture as it would be with the floating content put down, while the model itself
// stays as it is. The stamping happens on a temporary layer built from the active layer's
// snapshot.
CanvasSnapshot CanvasModel::settledSnapshot()
{
    if (!floating)
        return snapshot();
    QList<Frame> settled = framesWithLiveLayers();
    Frame &frame = settled[m_activeFrame];
    const LayerSnapshot active = frame.layers[m_activeIndex];
    // The temporary layer may share its pixels with the live one. The stamp's first write detaches
    // them, so the live layer is not touched.
    auto temporary = Layer::fromSnapshot(active, width, height);
    temporary->thumbnail = Thumbnails::blankThumbnail(width, height);
    temporary->stampFloating(*floating);
    frame.layers[m_activeIndex] = temporary->snapshot();
    return CanvasSnapshot{width, height, settled, m_activeFrame, m_loopCount, std::nullopt, std::nullopt};
}
