/*
 * Fills a rounded rectangle and strokes its border, leaving the painter's state as it was.
 */
#include "panels/smallviews/CardLook.h"

#include "panels/palette/Palette.h"

#include <QPainter>
#include <QPainterPath>

void paintCard(QPainter &painter, const QRectF &rect, double radius, const QPalette &palette)
{
    if (rect.isEmpty())
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    QPainterPath shape;
    shape.addRoundedRect(rect, radius, radius);
    painter.fillPath(shape, Palette::card.resolve(palette));
    QPainterPath inner;
    // A 1-wide line centred 0.5 inside covers 0 to 1 from the edge; the radius shrinks equally to
    // keep the corners concentric.
    inner.addRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), radius - 0.5, radius - 0.5);
    painter.strokePath(inner, QPen(Palette::border.resolve(palette), 1));
    painter.restore();
}
