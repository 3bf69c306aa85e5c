#pragma once

#include "objects/MarkObject.h"

#include <QImage>
#include <QList>
#include <QPainterPath>
#include <QRectF>
#include <QTransform>

class QPainter;

// Lifted or pasted content floating above the active layer until it is put down. The image
// has its own pixel space (origin bottom-left, one unit per image pixel); `rect` places it on
// the canvas, scaled when its size differs from the image's.
struct FloatingSelection {
    QImage image;
    QRectF rect;
    QPainterPath outline;       // in the image's pixel space
    bool isWholeLayer = false;  // a whole layer was lifted because nothing was selected
    QList<MarkObject> objects;  // in the image's pixel space, drawn above the image

    bool operator==(const FloatingSelection &) const = default;

    // Image space → canvas: scale by rect size ÷ image size, then move to the rect's origin.
    QTransform imageToCanvas() const;
    QPainterPath placedOutline() const;
    // Draws the image into `rect` (no interpolation at exactly its own size), then the objects
    // with their shadows under the image-to-canvas mapping. `painter` is in canvas coordinates.
    void draw(QPainter &painter) const;

    // The objects drawn into the image; the object list left empty.
    FloatingSelection flattened() const;
    // 0 a quarter turn clockwise, 1 counter-clockwise, 2 a half turn, 3 a horizontal flip,
    // 4 a vertical flip. Quarter turns turn `rect` about its centre.
    FloatingSelection rotatedOrFlipped(int code) const;
    // The code's transform in the image's pixel space (y up) for an image of w × h.
    static QTransform turnTransform(int code, double w, double h);
};
