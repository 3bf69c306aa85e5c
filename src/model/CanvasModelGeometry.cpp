// CanvasModel: Resize Image, Resize Canvas, Crop, and rotating or flipping.
#include "model/CanvasModel.h"

#include "model/CanvasLimits.h"
#include "platform/CanvasPainter.h"
#include "platform/Rounding.h"

#include <QPainter>
#include <QPainterPath>

// Changes the picture's size or orientation across all frames. resizeImage, resizeCanvas, crop and
// rotateWholePicture each hand remapPicture a transform and a draw step that repaints a layer's
// old pixels. The size limit is tested before anything changes, and the snapshot for undo is taken
// before floating content is committed or layers are remapped. The live layers stand for the
// active frame throughout; the other frames are worked on through their stored snapshots.
bool CanvasModel::allowsSize(qint64 newWidth, qint64 newHeight) const
{
    // The active frame is counted from its live layers and the rest from storage: three live
    // layers plus frames of two and one make 6.
    qint64 count = qint64(layers.size());
    for (int i = 0; i < frames.size(); ++i)
        if (i != m_activeFrame)
            count += frames[i].layers.size();
    return CanvasLimits::allowsPicture(newWidth, newHeight, count);
}

// Returns false with nothing changed when the size is refused. Undo is left to the callers, which
// take their snapshot first and register it afterwards.
bool CanvasModel::remapPicture(int newWidth, int newHeight, const QTransform &transform, const Layer::RemapStep &draw)
{
    if (!allowsSize(newWidth, newHeight))
        return false;
    // The first argument marks the bottom layer and reaches the draw step as its last parameter,
    // which resizeCanvas uses for the background.
    for (int i = 0; i < int(layers.size()); ++i)
        layers[std::size_t(i)]->remap(i == 0, transform, newWidth, newHeight, draw);
    for (int f = 0; f < frames.size(); ++f) {
        if (f == m_activeFrame)
            continue;
        Frame &frame = frames[f];
        for (int i = 0; i < frame.layers.size(); ++i) {
            // One layer at a time through a temporary live layer, so memory stays bounded.
            LayerSnapshot &snap = frame.layers[i];
            // The stored layer is still in the old size, so width and height must not be updated
            // until these loops are done.
            auto temporary = Layer::fromSnapshot(snap, width, height);
            temporary->remap(i == 0, transform, newWidth, newHeight, draw);
            // Only pixels and objects are written back; the snapshot keeps its id, name, opacity
            // and visibility.
            snap.pixels = temporary->pixelImage();
            snap.objects = temporary->objects;
        }
        frame.makeThumbnail(newWidth, newHeight);
    }
    width = newWidth;
    height = newHeight;
    // The selection and the floating content are placed in the old picture's coordinates, so
    // neither is kept.
    selection.reset();
    if (onSelectionChange)
        onSelectionChange();
    floating.reset();
    if (onSelectionChange)
        onSelectionChange();
    if (onSizeChange)
        onSizeChange();
    return true;
}

// Shared start of the two resize commands. Returns nothing for a size that is not positive, is
// unchanged or exceeds the limits, and these tests come before any change to the model.
std::optional<CanvasSnapshot> CanvasModel::beginNewSize(int newWidth, int newHeight)
{
    if (newWidth <= 0 || newHeight <= 0 || (newWidth == width && newHeight == height))
        return std::nullopt;
    if (!allowsSize(newWidth, newHeight))
        return std::nullopt;
    if (onSettle)
        onSettle();
    // Taken while the selection still floats, so one undo brings it back floating.
    const CanvasSnapshot before = snapshot();
    // remapPicture discards floating content, so it has to be merged into the layers beforehand.
    commitFloating();
    return before;
}

void CanvasModel::resizeImage(int newWidth, int newHeight, bool smooth)
{
    const auto before = beginNewSize(newWidth, newHeight);
    if (!before)
        return;
    // The casts avoid integer division: going from 200 to 150 must give 0.75, not 0.
    const QTransform scale = QTransform::fromScale(double(newWidth) / width, double(newHeight) / height);
    remapPicture(newWidth, newHeight, scale, [=](QPainter &p, const QImage &old, bool) {
        CanvasGeometry::drawImage(p, QRectF(0, 0, newWidth, newHeight), old, smooth);
    });
    registerUndo(*before, QStringLiteral("Resize Image"), false);
    refreshAfterEdit();
}

void CanvasModel::resizeCanvas(int newWidth, int newHeight, CanvasAnchor anchor, std::optional<QColor> background)
{
    const auto before = beginNewSize(newWidth, newHeight);
    if (!before)
        return;
    // The anchor's fraction of the size difference becomes the offset: at 0.5, growing from 100 to
    // 151 gives 25.5, rounded to 26. Whole offsets keep the old pixels on the grid.
    const double dx = Rounding::roundHalfAway((newWidth - width) * fx(anchor));
    const double dy = Rounding::roundHalfAway((newHeight - height) * fy(anchor));
    const int oldWidth = width, oldHeight = height;
    remapPicture(newWidth, newHeight, QTransform::fromTranslate(dx, dy), [=](QPainter &p, const QImage &old, bool bottom) {
        // Only the bottom layer is filled; a fill on a higher layer would hide the ones beneath it
        // in the margin.
        if (bottom && background) {
            QPainterPath outside;
            // With the odd-even rule the overlap of the two rectangles is counted twice and left
            // unfilled, so transparent parts of the old picture stay transparent.
            outside.setFillRule(Qt::OddEvenFill);
            outside.addRect(QRectF(0, 0, newWidth, newHeight));
            outside.addRect(QRectF(dx, dy, oldWidth, oldHeight));
            p.fillPath(outside, *background);
        }
        CanvasGeometry::drawImage(p, QRectF(dx, dy, oldWidth, oldHeight), old, false);
    });
    registerUndo(*before, QStringLiteral("Resize Canvas"), false);
    refreshAfterEdit();
}

void CanvasModel::crop(const QString &actionName, const QRectF &rect)
{
    const auto r = Rounding::integralRectInside(rect, width, height);
    if (!r || !allowsSize(r->width(), r->height()))
        return;
    if (onSettle)
        onSettle();
    const CanvasSnapshot before = snapshot();
    commitFloating();
    const int oldWidth = width, oldHeight = height;
    const QRect area = *r;
    // Moves the crop's corner to the origin: with the corner at (30, 20), a point at (35, 25) ends
    // up at (5, 5).
    remapPicture(area.width(), area.height(), QTransform::fromTranslate(-area.x(), -area.y()),
                 [=](QPainter &p, const QImage &old, bool) {
                     CanvasGeometry::drawImage(p, QRectF(-area.x(), -area.y(), oldWidth, oldHeight), old, false);
                 });
    registerUndo(before, actionName, false);
    refreshAfterEdit();
}

// Takes no snapshot and ignores remapPicture's result, so the caller must check the size and
// handle undo.
void CanvasModel::rotateWholePicture(int code)
{
    const QTransform t = FloatingSelection::turnTransform(code, width, height);
    // Codes 0 and 1 exchange the sides, so 300 by 200 becomes 200 by 300; the other codes keep the
    // size.
    const bool swaps = code == 0 || code == 1;
    const int newWidth = swaps ? height : width;
    const int newHeight = swaps ? width : height;
    const int oldWidth = width, oldHeight = height;
    remapPicture(newWidth, newHeight, t, [=](QPainter &p, const QImage &old, bool) {
        // Passing true combines the turn with the painter's current transform instead of replacing
        // it. The image is then drawn in its old coordinates.
        p.setTransform(t, true);
        CanvasGeometry::drawImage(p, QRectF(0, 0, oldWidth, oldHeight), old, false);
    });
}

void CanvasModel::rotateOrFlip(int code, const QString &actionName)
{
    // Codes out of range go to the nearest end: 7 becomes 4 and -1 becomes 0.
    code = std::clamp(code, 0, 4);
    if (onSettle)
        onSettle();
    // With a selection only the lifted content turns, and the picture keeps its size.
    if (floating || selection) {
        const CanvasSnapshot before = snapshot();
        liftSelection(false);
        if (floating)
            floating = floating->rotatedOrFlipped(code);
        if (onSelectionChange)
            onSelectionChange();
        registerUndo(before, actionName, false);
        refreshAfterEdit();
        return;
    }
    const bool swaps = code == 0 || code == 1;
    // Tested before the snapshot, so a refused turn leaves no undo step.
    if (!allowsSize(swaps ? height : width, swaps ? width : height))
        return;
    const CanvasSnapshot before = snapshot();
    rotateWholePicture(code);
    registerUndo(before, actionName, false);
    refreshAfterEdit();
}
