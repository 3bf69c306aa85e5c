#pragma once

#include "model/SelectionMode.h"

#include <QImage>
#include <QPainterPath>
#include <QRectF>

#include <optional>

// What is selected: a canvas-sized 8-bit coverage mask (255 inside, 0 outside, grey at
// antialiased edges), the outline the marching ants draw, and the integral bounds inside the
// canvas. A pixel counts as inside when its mask byte is 128 or more. Immutable; replaced whole.
struct Selection {
    QImage mask;           // Format_Grayscale8, canvas size, memory row 0 = top of the canvas
    QPainterPath outline;  // canvas coordinates (y up)
    QRectF bounds;         // whole pixels, inside the canvas, at least 1 × 1

    bool operator==(const Selection &other) const
    {
        return bounds == other.bounds && outline == other.outline && mask == other.mask;
    }

    // Rasterises a closed path (non-zero rule). None when it covers less than one whole pixel
    // row or column of the canvas. The outline is the path itself, even where it leaves the
    // canvas; the bounds are clipped to the canvas.
    static std::optional<Selection> fromPath(const QPainterPath &path, bool antialias,
                                             double width, double height);

    // Traces a mask's inside pixels into maximal straight edge segments. None when no byte is
    // 128 or more.
    static std::optional<Selection> fromMask(const QImage &mask);

    // Combines a new selection with the current one by mode; the outline of a real combination
    // is always traced.
    static std::optional<Selection> combined(const std::optional<Selection> &current,
                                             const Selection &added, SelectionMode mode);

    // The complement (every byte 255 minus the old one), traced; none for a full selection.
    static std::optional<Selection> inverted(const Selection &selection);
};

// The magic wand's mask over a 32-bit picture: 255 for pixels whose four stored bytes (alpha
// included, premultiplied as stored) are each within `tolerance` of the seed's, either
// 4-connected to the seed (`contiguous`) or anywhere. The point is in canvas coordinates; none
// when it lies outside the picture (x equal to the width is outside).
std::optional<QImage> magicWandMask(const QImage &bitmap, int tolerance, bool contiguous,
                                    QPointF point);
