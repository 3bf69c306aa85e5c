#pragma once

#include "platform/Result.h"

#include <QImage>
#include <QRectF>

#include <functional>
#include <optional>

class KeyedDecoder;
class KeyedEncoder;
class CanvasPainter;

// The drop shadow of an object: black at `strength`, blurred, offset diagonally right and down.
struct ObjectShadow {
    double blur = 0;      // blur radius in canvas pixels
    double distance = 0;  // length of the diagonal offset
    double strength = 0;  // opacity of the shadow colour, 0 to 1

    bool operator==(const ObjectShadow &other) const = default;  // a NaN equals nothing

    // Keys "blur", "distance", "strength" in this order, all three required.
    void encode(KeyedEncoder &encoder) const;
    static Result<ObjectShadow> decode(KeyedDecoder &decoder);

    // A rendered shadow: the image is drawn stretched into `rect` (canvas coordinates). Row 0
    // of the image is the top edge of `rect` (its larger y), as in every layer bitmap.
    struct Rendered {
        QImage image;  // premultiplied RGBA, black with the shadow's alpha
        QRectF rect;   // whole-pixel canvas rectangle
    };

    // The shadow cast by what `draw` paints, as one drawing (overlapping parts do not darken
    // twice). `bounds` is the canvas rectangle the drawing covers; `draw` gets a canvas painter
    // (y up, canvas coordinates) on the shadow's bitmap. The bitmap holds at most 16 million pixels and
    // is reduced uniformly beyond that. None when the shadow would be under one pixel, or for
    // non-finite bounds or values.
    static std::optional<Rendered> render(const QRectF &bounds, double blur, double distance,
                                          double strength,
                                          const std::function<void(CanvasPainter &)> &draw);
};
