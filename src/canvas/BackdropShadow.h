#pragma once

#include <QRectF>

class QPainter;

// The soft shadow under the picture (black at 0.35, blur 8, 2 points lower on screen), drawn
// around a rect of any size from one small blurred tile per device pixel ratio: the corners as
// they are, the edges stretched. The picture is filled over its inside afterwards.
namespace BackdropShadow {

// `picture` is in the painter's (y-down) logical coordinates.
void draw(QPainter &painter, const QRectF &picture, double devicePixelRatio);

} // namespace BackdropShadow
