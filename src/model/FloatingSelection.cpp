/*
 * Places content with its own pixel space on the canvas, and turns, flips or flattens it. Drawing
 * and the placed outline share one image-to-canvas mapping, so they agree when the rectangle is
 * scaled. Turning maps image, outline and objects together, and falls back to flattening when an
 * object cannot follow.
 */
#include "model/FloatingSelection.h"

#include "model/LayerSnapshot.h"
#include "model/ObjectPainting.h"
#include "platform/CanvasPainter.h"
#include "platform/Rounding.h"

#include <algorithm>

#include <QPainter>

QTransform FloatingSelection::imageToCanvas() const
{
    // At least 1, so that an empty image does not cause a division by zero below.
    const double iw = std::max(1, image.width());
    const double ih = std::max(1, image.height());
    QTransform t;
    t.translate(rect.x(), rect.y());
    // Qt applies the scale to a point before the translation set above. A 100-wide image in a
    // 200-wide rectangle at x = 50 maps image x 10 to 10 × 2 + 50 = 70.
    t.scale(rect.width() / iw, rect.height() / ih);
    return t;
}

QPainterPath FloatingSelection::placedOutline() const
{
    const QTransform t = imageToCanvas();
    // A rectangle without width or height has no usable mapping, so the outline comes back in
    // image space.
    if (!t.isInvertible())
        return outline;
    return t.map(outline);
}

void FloatingSelection::draw(QPainter &painter) const
{
    painter.save();
    const bool exact = image.width() == rect.width() && image.height() == rect.height();
    CanvasGeometry::drawImage(painter, rect, image, !exact);
    // Combined with the painter's present transform, not put in its place, so a painter already
    // scaled for a thumbnail keeps its scale.
    painter.setTransform(imageToCanvas(), true);
    ObjectPainting::drawObjects(painter, objects);
    painter.restore();
}

FloatingSelection FloatingSelection::flattened() const
{
    if (objects.isEmpty())
        return *this;
    FloatingSelection out = *this;
    out.image = LayerSnapshot{QUuid::createUuid(), QString(), true, 1, image, objects}.renderedImage();
    out.objects.clear();
    return out;
}

QTransform FloatingSelection::turnTransform(int code, double w, double h)
{
    switch (code) {
    case 0: return QTransform(0, -1, 1, 0, 0, w);    // (x, y) → (y, W − x)
    case 1: return QTransform(0, 1, -1, 0, h, 0);    // (x, y) → (H − y, x)
    case 2: return QTransform(-1, 0, 0, -1, w, h);   // (x, y) → (W − x, H − y)
    case 3: return QTransform(-1, 0, 0, 1, w, 0);    // (x, y) → (W − x, y)
    default: return QTransform(1, 0, 0, -1, 0, h);   // (x, y) → (x, H − y)
    }
}

FloatingSelection FloatingSelection::rotatedOrFlipped(int code) const
{
    code = std::clamp(code, 0, 4);
    const double w = image.width(), h = image.height();
    const QTransform t = turnTransform(code, w, h);
    QList<MarkObject> mapped;
    for (const MarkObject &object : objects) {
        const auto turned = object.applying(t);
        // One object that cannot take the transform sends the whole content through flattening.
        // The second call has no objects left, so it goes no deeper.
        if (!turned)
            return flattened().rotatedOrFlipped(code);
        mapped.append(*turned);
    }
    FloatingSelection out = *this;
    out.objects = mapped;
    // Whole-pixel turns and flips are exact pixel moves; Qt's rotate(90) turns clockwise on
    // screen, which is clockwise in canvas terms too.
    const QImage source = image.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    switch (code) {
    case 0: out.image = source.transformed(QTransform().rotate(90)); break;
    case 1: out.image = source.transformed(QTransform().rotate(-90)); break;
    case 2: out.image = source.transformed(QTransform().rotate(180)); break;
    case 3: out.image = source.mirrored(true, false); break;
    default: out.image = source.mirrored(false, true); break;
    }
    out.outline = t.map(outline);
    // A quarter turn swaps the sides about the centre: 40 × 20 centred on (100, 50) becomes 20 ×
    // 40 at (90, 30). The origin is rounded so that the content lands on whole pixels. The other
    // codes keep the rectangle.
    if (code <= 1) {
        const QPointF mid = rect.center();
        out.rect = QRectF(Rounding::roundHalfAway(mid.x() - rect.height() / 2),
                          Rounding::roundHalfAway(mid.y() - rect.width() / 2), rect.height(), rect.width());
    }
    return out;
}
