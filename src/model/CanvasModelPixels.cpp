// CanvasModel: the bucket fill, filling the selection, redaction and the Blur brush's source.
#include "model/CanvasModel.h"

#include "model/RegionBlend.h"
#include "platform/Rounding.h"
#include "platform/filters/GaussianBlur.h"
#include "platform/filters/Pixellate.h"
#include "platform/filters/StraightColor.h"

#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

// A block image stretched back over `size` without interpolation: every block covers
// size ÷ blocks pixels, a pixel taking the block that holds its centre.
QImage stretchedBlocks(const QImage &blocks, QSize size)
{
    if (blocks.isNull() || size.isEmpty())
        return {};
    // Brings the blocks to four bytes per pixel, which the copy below relies on.
    const QImage source = Filters::premultipliedRgba(blocks);
    QImage out(size, QImage::Format_RGBA8888_Premultiplied);
    if (out.isNull())
        return {};
    // The column lookup is the same for every row, so it is worked out once.
    std::vector<int> column(std::size_t(size.width()));
    // Three blocks over 10 pixels: x = 2 gives 2.5 * 3 / 10 = 0.75, block 0, and x = 3 gives 1.05,
    // block 1. The blocks cover 3, 4 and 3 pixels. The min keeps the index inside the source.
    for (int x = 0; x < size.width(); ++x)
        column[std::size_t(x)] = std::min(source.width() - 1, int((x + 0.5) * source.width() / size.width()));
    for (int y = 0; y < size.height(); ++y) {
        const int row = std::min(source.height() - 1, int((y + 0.5) * source.height() / size.height()));
        const uchar *s = source.constScanLine(row);
        uchar *d = out.scanLine(y);
        for (int x = 0; x < size.width(); ++x)
            std::memcpy(d + x * 4, s + column[std::size_t(x)] * 4, 4);
    }
    return out;
}

QPainterPath rectPath(const QRectF &rect)
{
    QPainterPath path;
    path.addRect(rect);
    return path;
}

} // namespace

// The active layer as it looks, with objects drawn in. When there are none, the result shares the
// layer's own pixel data.
QImage CanvasModel::activeLayerBitmap()
{
    Layer &layer = activeLayer();
    if (layer.objects.isEmpty())
        return layer.backing();  // shared, not copied
    return Filters::premultipliedRgba(layer.renderedImage());
}

QImage CanvasModel::blurredActiveLayer(double radius)
{
    return adjustImage(Adjustment::Kind::blur, {radius}, activeLayer().renderedImage(), QRectF(0, 0, width, height));
}

// Fills pixels in either case. A returned maker goes with the canvas it put there; without one,
// pixels holds the finished blur of the whole layer.
std::optional<BlurOnDemand> CanvasModel::blurredActiveLayerOnDemand(double radius, QImage &pixels)
{
    // The region and sigma adjustImage takes for the blur; anything out of the ordinary is made
    // whole by it.
    const QImage image = activeLayer().renderedImage();
    const auto region = Rounding::integralRectInside(QRectF(0, 0, width, height), image.width(), image.height());
    // Sigma is half the adjustment's value, so a value of 10 blurs with sigma 5.
    const double sigma = Adjustment::value(Adjustment::Kind::blur, {radius}, 0) * 0.5;
    if (!image.isNull() && region && !region->isEmpty() && std::isfinite(sigma) && sigma > 0) {
        BlurOnDemand maker(image, Filters::imageRectFromCanvas(*region, image.height()), sigma);
        pixels = maker.canvas();
        if (!pixels.isNull())
            return maker;
    }
    pixels = blurredActiveLayer(radius);
    return std::nullopt;
}

void CanvasModel::fill(const QColor &color, int tolerance, bool contiguous, QPointF point)
{
    // Written as a negated test so that a NaN coordinate is refused as well. The far edges are
    // outside: x equal to width does nothing.
    if (!(point.x() >= 0 && point.x() < width && point.y() >= 0 && point.y() < height))
        return;
    // The region outlives the inner block but the bitmap does not: while the bitmap shared the
    // layer's data, writing to the backing would force a copy of the whole image.
    std::optional<QImage> region;
    {
        // The layer's look, objects included, before anything is baked.
        const QImage bitmap = activeLayerBitmap();
        region = magicWandMask(bitmap, tolerance, contiguous, point);
    }
    if (!region)
        return;
    const CanvasSnapshot before = snapshot();
    Layer &layer = activeLayer();
    // Bakes just the objects touching the one-pixel square around the point; the rest of the
    // layer's objects remain editable.
    layer.bakeObjectsTouching(rectPath(QRectF(point.x() - 0.5, point.y() - 0.5, 1, 1)));
    RegionBlend::fillThroughMasks(layer.backingForWriting(), color, selection ? &selection->mask : nullptr, &*region);
    layer.pixelsDidChange();
    registerUndo(before, QStringLiteral("Fill"), false);
    refreshAfterEdit();
}

// Registers no undo step and does no refresh, so both are up to the caller. Without a selection
// the whole layer is filled.
void CanvasModel::fillSelection(const QColor &color)
{
    Layer &layer = activeLayer();
    // Objects are baked before the colour is written, so that it covers them.
    if (selection)
        layer.bakeObjectsTouching(rectPath(selection->bounds));
    else
        layer.bakeObjectsTouching(std::nullopt);
    RegionBlend::fillThroughMasks(layer.backingForWriting(), color, selection ? &selection->mask : nullptr, nullptr);
    layer.pixelsDidChange();
}

// Returns one averaged pixel per block, not an image of the rect's size; stretchedBlocks enlarges
// it afterwards.
QImage CanvasModel::pixelatedRegion(const QImage &image, const QRect &rect, double block)
{
    // The negated comparison also catches a block size of NaN.
    if (image.isNull() || rect.isEmpty() || !(block > 0) || !std::isfinite(block))
        return {};
    // Rounded up, so blocks may be slightly smaller than asked: 50 pixels in blocks of 8 gives
    // 6.25, so 7 columns of about 7.14 pixels. There is at least one column and at most one per
    // pixel.
    const int columns = std::max(1, int(std::min<double>(rect.width(), std::ceil(rect.width() / block))));
    const int rows = std::max(1, int(std::min<double>(rect.height(), std::ceil(rect.height() / block))));
    const QRect from = Filters::imageRectFromCanvas(rect, image.height());
    return Filters::Pixellate::blockAverages(image, QRectF(from), columns, rows);
}

QImage CanvasModel::blurredRegion(const QImage &image, const QRect &rect, double sigma)
{
    const QRect from = Filters::imageRectFromCanvas(rect, image.height());
    // Only the rectangle's own pixels feed the blur; its edges repeat outwards.
    const QImage crop = Filters::croppedRegion(image, from);
    QImage blurred;
    // The crop differs in size when the rect reaches past the image; the blur is then skipped.
    if (crop.size() == rect.size())
        blurred = Filters::GaussianBlur{sigma}.apply(crop, crop.rect());
    // If the blur could not be made at full size, coarse blocks twice sigma wide stand in for it:
    // sigma 3 gives blocks of 6.
    if (blurred.isNull() || blurred.size() != rect.size())
        return stretchedBlocks(pixelatedRegion(image, rect, 2 * sigma), rect.size());
    return blurred;
}

void CanvasModel::redact(RedactStyle style, const QColor &color, const QRectF &rect, double amount)
{
    // The area is reduced to whole pixels inside the picture; if nothing is left, no undo step is
    // made.
    const auto area = Rounding::integralRectInside(rect, width, height);
    if (!area || area->width() < 1 || area->height() < 1)
        return;
    dropSelection();
    const QPainterPath path = rectPath(QRectF(*area));
    const CanvasSnapshot before = snapshot();
    redactLayers(path, style, color, *area, amount);
    registerUndo(before, QStringLiteral("Redact"), false);
    refreshAfterEdit();
}

// Covers the rect on each visible layer, since what is to be hidden may lie on any of them. Undo
// and refresh are left to redact.
void CanvasModel::redactLayers(const QPainterPath &path, RedactStyle style, const QColor &color, const QRect &rect,
                               double amount)
{
    if (rect.isEmpty())
        return;
    // A size that is not a number counts as the smallest.
    const double size = std::isfinite(amount) ? amount : 0;
    // Each style has its own minimum: an amount of 2 gives blocks of 4 and a sigma of 3, while 10
    // is used as it is for both.
    const double block = std::max(size, 4.0), sigma = std::max(size, 3.0);
    const QPoint at = Filters::imageRectFromCanvas(rect, height).topLeft();
    for (int i = 0; i < int(layers.size()); ++i) {
        Layer &layer = *layers[std::size_t(i)];
        if (!layer.visible)
            continue;
        // Must come before the pixels are read, so that touching objects become part of what is
        // covered instead of staying as separate objects above it.
        layer.bakeObjectsTouching(path);
        QImage cover;
        switch (style) {
        case RedactStyle::pixelate:
            cover = stretchedBlocks(pixelatedRegion(layer.pixelImage(), rect, block), rect.size());
            break;
        case RedactStyle::blur:
            cover = blurredRegion(layer.pixelImage(), rect, sigma);
            break;
        case RedactStyle::solid:
            // Only the colour shows: the other visible layers become transparent there.
            cover = QImage(rect.size(), QImage::Format_RGBA8888_Premultiplied);
            if (!cover.isNull())
                cover.fill(i == m_activeIndex ? color : QColor(Qt::transparent));
            break;
        }
        // An existing selection narrows the change to its mask; without one the full cover is
        // copied.
        if (!cover.isNull())
            RegionBlend::copyThroughMask(layer.backingForWriting(), cover, at, selection ? &selection->mask : nullptr);
        layer.pixelsDidChange();
    }
}
