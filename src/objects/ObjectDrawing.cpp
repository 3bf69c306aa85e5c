/*
 * Paints objects into a y-up painter, with their shadows taken from a cache. drawWithShadow() asks
 * shadowImage() for the shadow and then calls draw(), which lays down the backing and hands over
 * to drawContent() for the picture, loupe, shape or letters. A shadow that isn't cached is
 * rendered by running the same draw() on a separate canvas, so whatever draw() paints also shapes
 * the shadow. The caches and the render counter are shared by the whole process.
 */
#include "objects/ObjectDrawing.h"

#include "objects/ColorString.h"
#include "objects/DrawSpec.h"
#include "objects/ObjectPictures.h"
#include "objects/ObjectShadow.h"
#include "objects/TextEngine.h"
#include "platform/CanvasPainter.h"
#include "platform/Rounding.h"

#include <QPen>

#include <algorithm>
#include <atomic>
#include <cmath>

namespace {

// Counts attempts, including those that give no image, but not cache hits.
std::atomic<qint64> shadowRenders{0};

// An unreadable colour falls back to black, so the object stays visible; an unreadable backing
// colour is skipped in draw() instead.
QColor primaryColor(const QString &text)
{
    const std::optional<QColor> color = colorFromHex(text);
    return color ? color->toRgb() : QColor(Qt::black);
}

QPainterPath ellipsePath(const QRectF &r)
{
    QPainterPath path;
    path.addEllipse(r);
    return path;
}

// The picture reduced by area averaging to what `canvasRect` covers on the device, when that
// is a reduction of more than 2× on either axis; the picture itself otherwise.
QImage reducedFor(const QPainter &painter, const QRectF &canvasRect, const QImage &image)
{
    // Smooth sampling blends only neighbouring pixels and would skip some in a strong reduction. A
    // 400-pixel side shown on 100 device pixels is scaled to 100 first; shown on 200 it is exactly
    // 2× and left alone.
    const QRectF device = painter.deviceTransform().mapRect(canvasRect);
    if (!(device.width() * 2 < image.width() || device.height() * 2 < image.height()))
        return image;
    // A side past the int range (a far stretched transform) is left unreduced.
    const int w = std::clamp(Rounding::roundToInt(std::ceil(device.width()), image.width()), 1, image.width());
    // The upper limit keeps an axis from being enlarged when only the other one needs reducing:
    // 1000×100 shown on 300×250 becomes 300×100. The lower limit of 1 avoids an empty image.
    const int h = std::clamp(Rounding::roundToInt(std::ceil(device.height()), image.height()), 1, image.height());
    return image.scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

bool drawable(const QRectF &r)
{
    return std::isfinite(r.x()) && std::isfinite(r.y()) && std::isfinite(r.width())
           && std::isfinite(r.height()) && r.width() > 0 && r.height() > 0;
}

// Upright and smooth; reductions of more than 2× are area-averaged.
void drawPicture(QPainter &painter, const QRectF &canvasRect, const QImage &image)
{
    // Tested in normalized form, so a rectangle with negative sides still counts as drawable; it
    // is passed on unchanged.
    if (drawable(canvasRect.normalized()))
        CanvasGeometry::drawImage(painter, canvasRect, image, true);
}

} // namespace

ShadowCache &shadowCache()
{
    static ShadowCache cache(shadowCacheCostLimit);
    return cache;
}

PictureCache &pictureCache()
{
    static PictureCache cache(pictureCacheCostLimit);
    return cache;
}

qint64 shadowRenderCount()
{
    return shadowRenders.load();
}

std::optional<QImage> cachedPicture(const QByteArray &bytes)
{
    return ObjectPictures::shared().picture(bytes);
}

void drawWithShadow(QPainter &painter, const MarkObject &object)
{
    // Painted first so that the shadow lies beneath the object.
    if (const std::optional<MarkObject::DrawnShadow> shadow = object.shadowImage())
        drawPicture(painter, shadow->rect, shadow->image);
    object.draw(painter);
}

void MarkObject::draw(QPainter &painter) const
{
    if (!hasDrawableNumbers())
        return;
    // back is dereferenced below without a check of its own, so backingPath() may return a path
    // only when back holds a value.
    const std::optional<QPainterPath> backing = backingPath();
    if (!backing) {
        drawContent(painter);
        return;
    }
    painter.save();
    if (const std::optional<QColor> color = colorFromHex(back->color)) {
        painter.setRenderHint(QPainter::Antialiasing, antialias);
        // With winding fill, outlines that overlap in the same direction form one area; the
        // default odd-even rule would leave holes where they cross.
        QPainterPath filled = *backing;
        filled.setFillRule(Qt::WindingFill);
        painter.fillPath(filled, color->toRgb());
    }
    drawContent(painter);
    painter.restore();
}

void MarkObject::drawContent(QPainter &painter) const
{
    if (!hasDrawableNumbers())
        return;
    if (tool == Tool::stamp && stamp && stamp->picture) {
        if (const std::optional<QImage> image = cachedPicture(*stamp->picture))
            drawPicture(painter, rect(), *image);
        // Returns even when the picture can't be had, so such a stamp draws nothing here instead
        // of going on to the shape and text code.
        return;
    }
    if (tool == Tool::loupe) {
        drawLoupe(painter);
        return;
    }
    if (const std::optional<DrawSpec> spec = drawSpec()) {
        DrawSpec::render(painter, *spec);
        // A bubble with text goes on to put its letters over the shape just painted. Objects
        // without a spec also reach the code below.
        if (!(tool == Tool::bubble && !text.isEmpty()))
            return;
    }

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, antialias);
    const QRectF box = rect();
    const StyledText letters = attributedText();
    if (tool == Tool::marker) {
        painter.fillPath(ellipsePath(box), primaryColor(left));
        // Centres the number on `a`. With y up, the text starts half its height above: for a =
        // (50, 50) and a text of 20×10 that is (40, 55).
        const QSizeF size = TextEngine::measure(letters);
        TextEngine::drawAt(painter, letters, QPointF(a.x() - size.width() / 2, a.y() + size.height() / 2),
                           antialias);
    } else if (tool == Tool::bubble) {
        const QRectF inner = bubbleTextRect();
        const double height = bubbleTextHeight();
        // Centres the text block vertically: an inner box from y 10 to 70 and a text height of 20
        // give a block from 30 to 50. A taller text sticks out equally at both ends.
        const QRectF block(inner.left(), inner.center().y() - height / 2, inner.width(), height);
        TextEngine::draw(painter, letters, block, true, antialias);
    } else {
        TextEngine::draw(painter, letters, box, false, antialias);
    }
    painter.restore();
}

void MarkObject::drawLoupe(QPainter &painter) const
{
    if (!hasDrawableNumbers())
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, antialias);
    const QColor rim = primaryColor(left);
    // A 45th of the size but at least 2: size 180 gives 4, size 45 gives 2.
    const double lw = std::max(size / 45, 2.0);
    painter.strokePath(loupePath(), QPen(rim, lw, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));

    // The lens: white, with the picture stretched over it, cut to the circle. The picture is
    // laid down as the fill's texture so that the circle's edge stays antialiased (a clip
    // would cut it hard).
    const QRectF box = rect();
    if (drawable(box)) {
        const QPainterPath lens = ellipsePath(box);
        painter.fillPath(lens, Qt::white);
        if (picture) {
            if (const std::optional<QImage> image = cachedPicture(*picture)) {
                const QImage texture = reducedFor(painter, box, *image);
                // A 200×200 texture in a 100×100 box at (20, 30) is scaled by 0.5 and -0.5 and
                // moved to (20, 130), so row 0 lands on y = 130, the upper edge with y up.
                QBrush brush(texture);
                // Texture pixels to canvas units, top row at the lens's top edge.
                brush.setTransform(QTransform(box.width() / texture.width(), 0, 0,
                                              -box.height() / texture.height(), box.left(), box.bottom()));
                painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
                painter.fillPath(lens, brush);
            }
        }
    }
    // The inset is half the pen width, so the ring's outer edge meets the box: lw 4 gives a pen of
    // 6 and an inset of 3. It is stroked last, over the rim of the lens.
    const QRectF rimRect = box.adjusted(0.75 * lw, 0.75 * lw, -0.75 * lw, -0.75 * lw);
    painter.strokePath(ellipsePath(rimRect), QPen(rim, 1.5 * lw));
    painter.restore();
}

std::optional<MarkObject::DrawnShadow> MarkObject::shadowImage() const
{
    if (!shadow || !hasDrawableNumbers())
        return std::nullopt;
    // The id survives edits, so a hit may belong to an earlier version; only an equal record may
    // reuse the image.
    if (const auto hit = shadowCache().object(id); hit && *hit && (*hit)->of == *this)
        return **hit;

    MarkObject unshadowed = *this;
    // paintedBounds() includes the shadow, while the renderer needs the bounds of what casts it.
    unshadowed.shadow.reset();
    const QRectF bounds = unshadowed.paintedBounds();
    if (bounds.isNull())
        return std::nullopt;  // draws nothing, so casts nothing
    // Must exist before the render, as it is asked afterwards whether a picture was missing.
    const ObjectPictures::Misses misses;
    std::optional<ObjectShadow::Rendered> rendered = ObjectShadow::render(
        bounds, shadow->blur, shadow->distance, shadow->strength,
        [this](CanvasPainter &canvas) { draw(canvas.painter()); });
    shadowRenders.fetch_add(1);
    if (!rendered)
        return std::nullopt;
    // Holds a copy of the whole record for the comparison on the next call. The cost is four bytes
    // a pixel, worked out in 64 bits: 30000×30000 gives 3.6 billion, too much for an int.
    auto entry = std::make_shared<const DrawnShadow>(DrawnShadow{*this, rendered->image, rendered->rect});
    // A shadow cast without its picture (a screen paint that did not wait) is not kept.
    if (!misses.any())
        shadowCache().insert(id, entry, qint64(rendered->image.width()) * rendered->image.height() * 4);
    // Returned even when it wasn't cached, so the current paint still gets a shadow and a later
    // one renders it again.
    return *entry;
}
