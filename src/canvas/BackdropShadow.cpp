#include "canvas/BackdropShadow.h"

#include "canvas/SoftShadow.h"

namespace BackdropShadow {

void draw(QPainter &painter, const QRectF &picture, double devicePixelRatio)
{
    // A shadow blur of 8 is a Gaussian of deviation 4.
    constexpr SoftShadow look{0.35, 4, 2};
    look.draw(painter, picture, devicePixelRatio);
}

} // namespace BackdropShadow
