// CanvasModel: previewing and applying filters and adjustments.
#include "model/CanvasModel.h"

#include "model/RegionBlend.h"
#include "model/Thumbnails.h"
#include "platform/CanvasPainter.h"
#include "platform/Rounding.h"
#include "platform/filters/StraightColor.h"

#include <QPainterPath>

namespace {

// Where an adjustment works: the selection's bounds and mask with inSelection and a
// selection, else the whole canvas without a clip.
struct Region {
    QRectF rect;
    const QImage *mask = nullptr;
};

Region regionOf(const CanvasModel &model, const CanvasModel::Adjustment &adjustment)
{
    if (adjustment.inSelection && model.selection)
        return {model.selection->bounds, &model.selection->mask};
    return {QRectF(0, 0, model.width, model.height), nullptr};
}

// The top-left pixel (image rows) of the region adjustImage works on, when it is a real one.
std::optional<QPoint> placement(const QRectF &rect, const QImage &image, const QImage &filtered)
{
    const auto region = Rounding::integralRectInside(rect, image.width(), image.height());
    if (!region || region->isEmpty() || filtered.size() != region->size())
        return std::nullopt;
    return Filters::imageRectFromCanvas(*region, image.height()).topLeft();
}

} // namespace

std::vector<std::shared_ptr<Layer>> CanvasModel::adjustmentTargets(bool allLayers) const
{
    if (allLayers)
        return layers;
    return {layers[std::size_t(m_activeIndex)]};
}

QImage CanvasModel::adjustmentPreview(const QImage &layerImage, const Adjustment &adjustment) const
{
    const Region region = regionOf(*this, adjustment);
    QImage out = Filters::premultipliedRgba(layerImage);
    if (out.size() != QSize(std::max(1, width), std::max(1, height))) {
        QImage canvas = Thumbnails::clearedBitmap(width, height);
        {
            CanvasPainter cp(&canvas);
            CanvasGeometry::drawImage(cp.painter(), QRectF(0, 0, width, height), out);
        }
        out = canvas;
    }
    const QImage filtered = adjustImage(adjustment.kind, adjustment.values, out, region.rect);
    if (const auto at = placement(region.rect, out, filtered))
        RegionBlend::copyThroughMask(out, filtered, *at, region.mask);
    return out;
}

void CanvasModel::previewAdjustment(const std::optional<Adjustment> &adjustment)
{
    adjustPreviews.clear();
    if (adjustment && !adjustment->hasNoEffect())
        for (const auto &layer : adjustmentTargets(adjustment->allLayers))
            if (layer->visible)
                adjustPreviews.insert(layer->id, adjustmentPreview(layer->renderedImage(), *adjustment));
    display();
}

void CanvasModel::adjustLayers(const Adjustment &adjustment)
{
    const Region region = regionOf(*this, adjustment);
    for (const auto &layer : adjustmentTargets(adjustment.allLayers)) {
        if (region.mask) {
            QPainterPath bounds;
            bounds.addRect(region.rect);
            layer->bakeObjectsTouching(bounds);
        } else {
            layer->bakeObjectsTouching(std::nullopt);
        }
        QImage filtered;
        std::optional<QPoint> at;
        {
            const QImage source = layer->pixelImage();
            filtered = adjustImage(adjustment.kind, adjustment.values, source, region.rect);
            at = placement(region.rect, source, filtered);
        }
        if (at)
            RegionBlend::copyThroughMask(layer->backingForWriting(), filtered, *at, region.mask);
        layer->pixelsDidChange();
    }
}

void CanvasModel::applyAdjustment(const Adjustment &adjustment)
{
    if (onSettle)
        onSettle();
    adjustPreviews.clear();
    if (adjustment.hasNoEffect()) {
        display();
        return;
    }
    CanvasSnapshot before;
    if (floating) {
        // The floating selection alone changes, objects and all; the step keeps it unflattened.
        FloatingSelection flat = floating->flattened();
        before = snapshot();
        floating = flat;
        if (onSelectionChange)
            onSelectionChange();
        floating->image = adjustImage(adjustment.kind, adjustment.values, flat.image,
                                      QRectF(0, 0, flat.image.width(), flat.image.height()));
    } else {
        before = snapshot();
        adjustLayers(adjustment);
    }
    registerUndo(before, title(adjustment.kind), false);
    refreshAfterEdit();
}
