#pragma once

#include "objects/MarkObject.h"

#include <QImage>
#include <QList>

class QPainter;

// Draws one layer (pixels stretched into (0, 0, width, height), objects scaled to match) at
// an opacity on a painter in canvas coordinates. Below full opacity a layer with objects is
// composed in a group first and faded once, so overlapping objects do not show through each
// other.
namespace LayerComposite {

void drawLayer(QPainter &painter, const QImage &pixels, const QList<MarkObject> &objects,
               double opacity, double width, double height);

} // namespace LayerComposite
