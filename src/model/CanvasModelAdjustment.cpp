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

QPainterPath rectPathOf(const QRectF &rect)
{
    QPainterPath path;
    path.addRect(rect);
    return path;
}

} // namespace

std::vector<std::shared_ptr<Layer>> CanvasModel::adjustmentTargets(bool allLayers) const
{
    if (allLayers)
        return layers;
    return {layers[std::size_t(m_activeIndex)]};
}

std::shared_ptr<Layer> CanvasModel::adjustedLayer(Layer &layer, const Adjustment &adjustment) const
{
    const Region region = regionOf(*this, adjustment);
    // A copy sharing the layer's pixels until it is written: the preview must leave the layer
    // alone, and a failed apply must too.
    auto copy = Layer::fromSnapshot(layer.snapshot(), layer.size().width(), layer.size().height());
    if (region.mask)
        copy->bakeObjectsTouching(rectPathOf(region.rect));
    else
        copy->bakeObjectsTouching(std::nullopt);
    QImage filtered;
    std::optional<QPoint> at;
    {
        const QImage source = copy->pixelImage();
        filtered = adjustImage(adjustment.kind, adjustment.values, source, region.rect);
        if (filtered.isNull())
            return nullptr;
        at = placement(region.rect, source, filtered);
    }
    if (at) {
        RegionBlend::copyThroughMask(copy->backingForWriting(), filtered, *at, region.mask);
        copy->pixelsDidChange();
    }
    return copy;
}

std::optional<FloatingSelection> CanvasModel::adjustedFloating(const Adjustment &adjustment) const
{
    FloatingSelection flat = floating->flattened();
    QImage filtered = adjustImage(adjustment.kind, adjustment.values, flat.image,
                                  QRectF(0, 0, flat.image.width(), flat.image.height()));
    if (filtered.isNull())
        return std::nullopt;
    flat.image = filtered;
    return flat;
}

bool CanvasModel::previewAdjustment(const std::optional<Adjustment> &adjustment)
{
    adjustPreviews.clear();
    adjustFloatingPreview.reset();
    bool complete = true;
    if (adjustment && !adjustment->hasNoEffect()) {
        if (floating) {
            adjustFloatingPreview = adjustedFloating(*adjustment);
            complete = adjustFloatingPreview.has_value();
        } else {
            for (const auto &layer : adjustmentTargets(adjustment->allLayers)) {
                if (!layer->visible)
                    continue;
                if (const auto adjusted = adjustedLayer(*layer, *adjustment))
                    adjustPreviews.insert(layer->id, adjusted->renderedImage());
                else
                    complete = false;
            }
        }
    }
    display();
    return complete;
}

bool CanvasModel::applyAdjustment(const Adjustment &adjustment)
{
    if (onSettle)
        onSettle();
    adjustPreviews.clear();
    adjustFloatingPreview.reset();
    if (adjustment.hasNoEffect()) {
        display();
        return true;
    }
    CanvasSnapshot before;
    if (floating) {
        // The floating selection alone changes, objects and all; the step keeps it unflattened.
        std::optional<FloatingSelection> adjusted = adjustedFloating(adjustment);
        if (!adjusted) {
            display();
            return false;
        }
        before = snapshot();
        floating = std::move(adjusted);
        if (onSelectionChange)
            onSelectionChange();
    } else {
        // Every target is worked out before any changes, so a failure leaves all of them alone.
        const auto targets = adjustmentTargets(adjustment.allLayers);
        std::vector<std::shared_ptr<Layer>> adjusted;
        for (const auto &layer : targets) {
            adjusted.push_back(adjustedLayer(*layer, adjustment));
            if (!adjusted.back()) {
                display();
                return false;
            }
        }
        before = snapshot();
        for (std::size_t i = 0; i < targets.size(); ++i) {
            targets[i]->replaceBacking(adjusted[i]->backing());
            targets[i]->objects = adjusted[i]->objects;
            targets[i]->objectsDidChange();
        }
    }
    registerUndo(before, title(adjustment.kind), false);
    refreshAfterEdit();
    return true;
}
