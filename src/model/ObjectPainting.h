#pragma once

#include "objects/MarkObject.h"

#include <QList>
#include <QSet>

class QPainter;

// Objects of a layer drawn bottom to top, each with its cached shadow first, on a painter in
// canvas coordinates.
namespace ObjectPainting {

void drawObjects(QPainter &painter, const QList<MarkObject> &objects);
void drawObjects(QPainter &painter, const QList<MarkObject> &objects, const QSet<int> &indices);

} // namespace ObjectPainting
