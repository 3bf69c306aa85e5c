#include "objects/DrawSpec.h"

#include "platform/PathOps.h"
#include "platform/Rounding.h"

#include <QPaintDevice>

#include <algorithm>
#include <cmath>

namespace {

// Qt's default miter limit is 2; strokes here follow the common default of 10.
constexpr double miterLimit = 10;

struct Paint {
    QColor color;
    QPainter::CompositionMode mode;
};

// The paint of one part. Inside a group every part paints normally (an alpha-0 colour as opaque
// black: the group as a whole erases). Outside, an alpha-0 colour erases fully.
Paint applyPaint(const QColor &color, bool insideGroup, const DrawSpec &spec)
{
    const bool clear = color.alphaF() == 0;
    if (insideGroup)
        return {clear ? QColor(Qt::black) : color, QPainter::CompositionMode_SourceOver};
    if (clear)
        return {QColor(Qt::black), QPainter::CompositionMode_DestinationOut};
    return {color, spec.blend};
}

bool strokes(const DrawSpec &spec)
{
    // A width of 0 would be Qt's one-pixel cosmetic pen; it strokes nothing here.
    return std::isfinite(spec.lineWidth) && spec.lineWidth > 0;
}

QPainterPath winding(QPainterPath path)
{
    path.setFillRule(Qt::WindingFill);
    return path;
}

void drawParts(QPainter &painter, const DrawSpec &spec, bool insideGroup)
{
    if (spec.fill) {
        const Paint paint = applyPaint(*spec.fill, insideGroup, spec);
        painter.setCompositionMode(paint.mode);
        painter.fillPath(winding(spec.path), paint.color);
    }
    if (spec.stroke) {
        const Paint paint = applyPaint(*spec.stroke, insideGroup, spec);
        painter.setCompositionMode(paint.mode);
        if (strokes(spec)) {
            QPen pen(paint.color, spec.lineWidth, Qt::SolidLine, spec.lineCap, spec.lineJoin);
            pen.setCosmetic(false);
            pen.setMiterLimit(miterLimit);
            if (spec.dashed) {
                pen.setDashPattern({3, 2});  // in pen widths
                pen.setDashOffset(0);
            }
            painter.strokePath(spec.path, pen);
            // Qt strokes nothing where a subpath has no length; a round cap still makes a dot.
            const QPainterPath dots = PathOps::capDots(spec.path, spec.lineWidth, spec.lineCap);
            if (!dots.isEmpty())
                painter.fillPath(dots, paint.color);
        }
        if (spec.head)
            painter.fillPath(winding(*spec.head), paint.color);
    }
}

// Device pixels the specification can touch, within the device and its clip.
QRect groupRect(const QPainter &painter, const DrawSpec &spec)
{
    QRectF local;
    if (spec.fill || spec.stroke)
        local = spec.path.controlPointRect();
    if (spec.stroke && strokes(spec)) {
        const double reach = spec.lineWidth / 2 * miterLimit;
        local.adjust(-reach, -reach, reach, reach);
    }
    if (spec.stroke && spec.head)
        local = local.united(spec.head->controlPointRect());
    const QTransform toDevice = painter.deviceTransform();
    QRectF device = toDevice.mapRect(local).adjusted(-2, -2, 2, 2);
    const QPaintDevice *target = painter.device();
    const double ratio = target->devicePixelRatio();
    device &= QRectF(0, 0, std::ceil(target->width() * ratio), std::ceil(target->height() * ratio));
    if (painter.hasClipping())
        device &= toDevice.mapRect(painter.clipBoundingRect());
    if (device.isEmpty() || !Rounding::isFinite(device))
        return {};
    const int x0 = int(std::floor(device.left()));
    const int y0 = int(std::floor(device.top()));
    const int x1 = int(std::ceil(device.right()));
    const int y1 = int(std::ceil(device.bottom()));
    return QRect(x0, y0, x1 - x0, y1 - y0);
}

bool erasesAsGroup(const DrawSpec &spec)
{
    if (spec.stroke)
        return spec.stroke->alphaF() == 0 || (spec.fill && spec.fill->alphaF() == 0);
    return spec.fill && spec.fill->alphaF() == 0;
}

} // namespace

void DrawSpec::render(QPainter &painter, const DrawSpec &spec)
{
    if (!(spec.alpha > 0))
        return;  // nothing to lay down (also a NaN alpha)
    const double alpha = std::min(spec.alpha, 1.0);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, spec.antialias);
    // The painter's own opacity (a caller drawing at part strength) applies on top of `alpha`,
    // as it does to the letters and pictures drawn beside the shape.
    if (alpha >= 1) {
        drawParts(painter, spec, false);
    } else if (const QRect rect = groupRect(painter, spec); !rect.isEmpty()) {
        // Qt has no transparency layers: draw the parts opaque into a group image covering what
        // they touch, then lay it down once with the overall alpha.
        QImage group(rect.size(), QImage::Format_ARGB32_Premultiplied);
        if (!group.isNull()) {
            group.fill(Qt::transparent);
            QPainter inner(&group);
            inner.setRenderHint(QPainter::Antialiasing, spec.antialias);
            inner.setTransform(painter.deviceTransform()
                               * QTransform::fromTranslate(-rect.x(), -rect.y()));
            drawParts(inner, spec, true);
            inner.end();
            painter.setViewTransformEnabled(false);
            painter.resetTransform();
            painter.setOpacity(painter.opacity() * alpha);
            painter.setCompositionMode(erasesAsGroup(spec) ? QPainter::CompositionMode_DestinationOut
                                                           : spec.blend);
            // Without a transform the painter still scales by the device's pixel ratio; the
            // group is in device pixels, so it is laid down at that ratio.
            const double ratio = painter.device()->devicePixelRatio();
            group.setDevicePixelRatio(ratio);
            painter.drawImage(QPointF(rect.topLeft()) / ratio, group);
        }
    }
    painter.restore();
}
