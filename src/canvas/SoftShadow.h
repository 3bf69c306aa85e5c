#pragma once

#include <QRectF>

class QPainter;

// A soft black shadow around a rect of any size, drawn from one small blurred tile per look and
// device pixel ratio: the corners as they are, the edges stretched. The rect's inside is left
// alone (whatever casts the shadow covers it), so a shadow costs nine image draws however large.
struct SoftShadow {
    double alpha = 0;    // of the black
    double sigma = 0;    // the Gaussian's deviation in points (a blur radius of 2σ)
    double offsetY = 0;  // points down on screen

    // Where the shadow has faded out, in points beyond the rect.
    constexpr double reach() const { return 3 * sigma; }

    // `rect` is in the painter's (y-down) logical coordinates.
    void draw(QPainter &painter, const QRectF &rect, double devicePixelRatio) const;
};
