#include "model/LayerComposite.h"

#include "model/ObjectPainting.h"
#include "platform/CanvasPainter.h"

#include <QPaintDevice>
#include <QPainter>

#include <cmath>

namespace LayerComposite {
namespace {

void drawContent(QPainter &painter, const QImage &pixels, const QList<MarkObject> &objects,
                 double width, double height)
{
    CanvasGeometry::drawImage(painter, QRectF(0, 0, width, height), pixels);
    if (objects.isEmpty() || pixels.isNull())
        return;
    painter.save();
    painter.scale(width / pixels.width(), height / pixels.height());
    ObjectPainting::drawObjects(painter, objects);
    painter.restore();
}

} // namespace

void drawLayer(QPainter &painter, const QImage &pixels, const QList<MarkObject> &objects,
               double opacity, double width, double height)
{
    if (opacity >= 1 || objects.isEmpty()) {
        painter.save();
        painter.setOpacity(painter.opacity() * opacity);
        drawContent(painter, pixels, objects, width, height);
        painter.restore();
        return;
    }
    // The group: the layer's device-space rectangle drawn at full strength, then laid down once.
    // Only the part on the device is composed; under a loupe's magnification the whole layer
    // would be many times the target's size.
    const QRectF device = painter.transform().mapRect(QRectF(0, 0, width, height));
    QRectF visible = device;
    if (const QPaintDevice *target = painter.device())
        visible = visible.intersected(QRectF(0, 0, target->width(), target->height()));
    const QRect area = visible.toAlignedRect();
    if (area.isEmpty())
        return;
    QImage group(area.size(), QImage::Format_RGBA8888_Premultiplied);
    group.fill(Qt::transparent);
    {
        QPainter gp(&group);
        gp.setRenderHints(painter.renderHints());
        gp.setTransform(painter.transform() * QTransform::fromTranslate(-area.x(), -area.y()));
        drawContent(gp, pixels, objects, width, height);
    }
    painter.save();
    painter.resetTransform();
    painter.setOpacity(painter.opacity() * opacity);
    painter.drawImage(area.topLeft(), group);
    painter.restore();
}

} // namespace LayerComposite
