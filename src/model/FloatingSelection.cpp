#include "model/FloatingSelection.h"

#include "model/ObjectPainting.h"
#include "platform/CanvasPainter.h"

#include <QPainter>

QTransform FloatingSelection::imageToCanvas() const
{
    const double iw = std::max(1, image.width());
    const double ih = std::max(1, image.height());
    QTransform t;
    t.translate(rect.x(), rect.y());
    t.scale(rect.width() / iw, rect.height() / ih);
    return t;
}

QPainterPath FloatingSelection::placedOutline() const
{
    const QTransform t = imageToCanvas();
    if (!t.isInvertible())
        return outline;
    return t.map(outline);
}

void FloatingSelection::draw(QPainter &painter) const
{
    painter.save();
    const bool exact = image.width() == rect.width() && image.height() == rect.height();
    CanvasGeometry::drawImage(painter, rect, image, !exact);
    painter.setTransform(imageToCanvas(), true);
    ObjectPainting::drawObjects(painter, objects);
    painter.restore();
}
