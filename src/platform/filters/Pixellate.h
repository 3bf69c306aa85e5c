#pragma once

#include <QImage>
#include <QPointF>
#include <QRect>
#include <QRectF>

namespace Filters {

// Square blocks of `scale` pixels, each filled with the average of its pixels (premultiplied, so
// transparent pixels add no colour). One block is centred on `center` and the grid continues
// from there; a block at the picture's edge averages only the pixels inside the picture. A pixel
// belongs to the block holding its centre. Image coordinates: x right, y down.
struct Pixellate {
    QPointF center;
    double scale = 8;

    // The grid that starts at the region's bottom-left corner (its left edge and its last row),
    // so incomplete blocks fall at the right and at the top.
    static Pixellate anchoredAtBottomLeft(const QRect &region, double scale);

    // A region-sized result; null when the region misses the picture.
    QImage apply(const QImage &image, const QRect &region) const;

    // columns × rows averages of `rect` split into equal parts (fractional parts weighted by the
    // area they cover): row 0 is the top part. Null for an empty rectangle or grid.
    static QImage blockAverages(const QImage &image, const QRectF &rect, int columns, int rows);
};

} // namespace Filters
