#pragma once

#include <QList>
#include <QRectF>

#include <optional>

// The coordinates a dragged group of objects snaps to: the canvas edges and centre, then the
// edges and centres of the other objects' boxes, in the order made (duplicates kept).
struct SnapGuides {
    QList<double> xs;
    QList<double> ys;

    bool operator==(const SnapGuides &) const = default;

    struct Snap {
        double dx = 0;
        double dy = 0;
        std::optional<double> xGuide;
        std::optional<double> yGuide;
    };
    struct Nearest {
        double offset = 0;
        double guide = 0;
    };

    static SnapGuides fromRects(const QList<QRectF> &rects, double width, double height);
    // On each axis separately, the nearest guide within `threshold` (inclusive) and the offset
    // that puts the rectangle on it.
    Snap snap(const QRectF &rect, double threshold) const;
    // Min before middle before max, earlier guides first; only a strictly nearer pair replaces.
    static std::optional<Nearest> nearestGuide(double min, double mid, double max,
                                               const QList<double> &guides, double threshold);
};

// The rectangle after dragging handle `handle` (0…7 counter-clockwise from the bottom-left
// corner) of `start` by (dx, dy): at least 1 × 1, and with `keepProportions` corners follow the
// side with the larger scale factor.
QRectF resizedRect(int handle, bool keepProportions, const QRectF &start, double dx, double dy);
