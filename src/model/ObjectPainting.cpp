/*
 * Paints objects in list order, so a later one covers an earlier one.
 */
#include "model/ObjectPainting.h"

#include "objects/ObjectDrawing.h"

#include <QPainter>

namespace ObjectPainting {

void drawObjects(QPainter &painter, const QList<MarkObject> &objects)
{
    for (const MarkObject &object : objects)
        drawWithShadow(painter, object);
}

void drawObjects(QPainter &painter, const QList<MarkObject> &objects, const QSet<int> &indices)
{
    // Walks the list rather than the set, because a QSet has no order; indexes outside the list
    // are ignored.
    for (int i = 0; i < objects.size(); ++i)
        if (indices.contains(i))
            drawWithShadow(painter, objects[i]);
}

} // namespace ObjectPainting
