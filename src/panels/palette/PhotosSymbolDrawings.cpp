#include "panels/palette/SymbolDrawings.h"

#include <QTransform>

#include <cmath>
#include <numbers>

namespace {

constexpr double line = 1.6;

QPainterPath disc(QPointF centre, double radius)
{
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    path.addEllipse(centre, radius, radius);
    return path;
}

QPainterPath ring(QPointF centre, double radius, double width)
{
    QPainterPath circle;
    circle.addEllipse(centre, radius, radius);
    return strokedSymbolLine(circle, width);
}

// A frame with a sun and two hills: a photo.
QPainterPath framedPhoto(const QRectF &frame)
{
    const double w = frame.width();
    const double h = frame.height();
    QPainterPath hill;
    hill.setFillRule(Qt::WindingFill);
    hill.moveTo(frame.left() + 0.16 * w, frame.bottom() - 0.16 * h);
    hill.lineTo(frame.left() + 0.42 * w, frame.top() + 0.5 * h);
    hill.lineTo(frame.left() + 0.58 * w, frame.top() + 0.66 * h);
    hill.lineTo(frame.left() + 0.7 * w, frame.top() + 0.54 * h);
    hill.lineTo(frame.right() - 0.14 * w, frame.bottom() - 0.16 * h);
    hill.closeSubpath();
    return unitedSymbolParts({strokedSymbolLine(symbolRoundedRect(frame, 2), line),
                              disc(QPointF(frame.left() + 0.3 * w, frame.top() + 0.3 * h), 0.11 * h), hill});
}

// A photo in front of the edge of another frame behind it: the whole library.
QPainterPath photoOnRectangle()
{
    const QRectF front(2.5, 7.5, 16, 13);
    const QPainterPath back = strokedSymbolLine(symbolRoundedRect(QRectF(6, 3.5, 16, 13), 2), line)
                                  .subtracted(symbolRoundedRect(front.adjusted(-1.5, -1.5, 1.5, 1.5), 3.2));
    return unitedSymbolParts({framedPhoto(front), back});
}

QPainterPath heartShape()
{
    QPainterPath heart(QPointF(12, 20.5));
    heart.cubicTo(QPointF(6.5, 16.5), QPointF(2.5, 13), QPointF(2.5, 8.6));
    heart.cubicTo(QPointF(2.5, 5.6), QPointF(4.8, 3.6), QPointF(7.4, 3.6));
    heart.cubicTo(QPointF(9.4, 3.6), QPointF(11.1, 4.8), QPointF(12, 6.6));
    heart.cubicTo(QPointF(12.9, 4.8), QPointF(14.6, 3.6), QPointF(16.6, 3.6));
    heart.cubicTo(QPointF(19.2, 3.6), QPointF(21.5, 5.6), QPointF(21.5, 8.6));
    heart.cubicTo(QPointF(21.5, 13), QPointF(17.5, 16.5), QPointF(12, 20.5));
    heart.closeSubpath();
    heart.setFillRule(Qt::WindingFill);
    return heart;
}

QPainterPath heart()
{
    return strokedSymbolLine(heartShape(), line);
}

QPainterPath heartFill()
{
    return unitedSymbolParts({heartShape(), strokedSymbolLine(heartShape(), 0.8)});
}

QPainterPath clock()
{
    QPainterPath hands(QPointF(12, 6.8));
    hands.lineTo(12, 12);
    hands.lineTo(15.6, 14.2);
    return unitedSymbolParts({ring(QPointF(12, 12), 9, line), strokedSymbolLine(hands, line)});
}

// The four corners of a viewfinder around a small camera.
QPainterPath cameraViewfinder()
{
    QPainterPath corners;
    for (const auto &[x, y, dx, dy] : {std::tuple{3.0, 3.0, 1.0, 1.0}, std::tuple{21.0, 3.0, -1.0, 1.0},
                                       std::tuple{3.0, 21.0, 1.0, -1.0}, std::tuple{21.0, 21.0, -1.0, -1.0}}) {
        corners.moveTo(x, y + dy * 4.5);
        corners.lineTo(x, y);
        corners.lineTo(x + dx * 4.5, y);
    }
    QPainterPath body = symbolRoundedRect(QRectF(6.5, 8.8, 11, 7.8), 1.6);
    const QPainterPath top = symbolRoundedRect(QRectF(9.6, 7.4, 4.8, 2.4), 0.8);
    const QPainterPath lens = disc(QPointF(12, 12.7), 2.1);
    return unitedSymbolParts({strokedSymbolLine(corners, line), body.united(top).subtracted(lens),
                              disc(QPointF(12, 12.7), 1.1)});
}

QPainterPath personCropSquare()
{
    const QRectF frame(3, 3, 18, 18);
    QPainterPath shoulders;
    shoulders.setFillRule(Qt::WindingFill);
    shoulders.moveTo(6.2, 19.5);
    shoulders.cubicTo(QPointF(6.6, 15.6), QPointF(9, 14.2), QPointF(12, 14.2));
    shoulders.cubicTo(QPointF(15, 14.2), QPointF(17.4, 15.6), QPointF(17.8, 19.5));
    shoulders.closeSubpath();
    const QPainterPath person = disc(QPointF(12, 9.6), 3).united(shoulders).intersected(symbolRoundedRect(frame, 3));
    return unitedSymbolParts({strokedSymbolLine(symbolRoundedRect(frame, 3), line), person});
}

// A wide band bowed inwards at the top and bottom: a panorama.
QPainterPath pano()
{
    QPainterPath band(QPointF(2.5, 6));
    band.quadTo(QPointF(12, 9), QPointF(21.5, 6));
    band.lineTo(21.5, 18);
    band.quadTo(QPointF(12, 15), QPointF(2.5, 18));
    band.closeSubpath();
    QPainterPath hill;
    hill.setFillRule(Qt::WindingFill);
    hill.moveTo(5, 16.4);
    hill.lineTo(9.5, 11.2);
    hill.lineTo(12.5, 13.8);
    hill.lineTo(15, 11.6);
    hill.lineTo(19, 16.2);
    hill.quadTo(QPointF(12, 14.2), QPointF(5, 16.4));
    return unitedSymbolParts({strokedSymbolLine(band, line), hill});
}

// A dot, a ring and a dotted ring around them.
QPainterPath livePhoto()
{
    QPainterPath dots;
    dots.setFillRule(Qt::WindingFill);
    for (int i = 0; i < 16; ++i) {
        const double angle = i * 2 * std::numbers::pi / 16;
        dots.addEllipse(QPointF(12 + 9.5 * std::cos(angle), 12 + 9.5 * std::sin(angle)), 0.9, 0.9);
    }
    return unitedSymbolParts({disc(QPointF(12, 12), 2.4), ring(QPointF(12, 12), 5.6, line), dots});
}

// A circle crossed by six blades that leave a hexagon open in the middle.
QPainterPath cameraAperture()
{
    QPainterPath blades;
    for (int i = 0; i < 6; ++i) {
        const double angle = i * std::numbers::pi / 3;
        const QPointF inner(12 + 4 * std::cos(angle), 12 + 4 * std::sin(angle));
        const double along = angle + std::numbers::pi / 2 + 0.55;
        blades.moveTo(inner);
        blades.lineTo(inner + QPointF(8.5 * std::cos(along), 8.5 * std::sin(along)));
    }
    const QPainterPath inside = disc(QPointF(12, 12), 9.4);
    return unitedSymbolParts({ring(QPointF(12, 12), 9.4, line), strokedSymbolLine(blades, 1.3).intersected(inside)});
}

QPainterPath cameraBody()
{
    return symbolRoundedRect(QRectF(2.5, 6.5, 13, 11), 2.4);
}

QPainterPath cameraLens()
{
    QPainterPath lens(QPointF(16.5, 10.4));
    lens.lineTo(21.5, 7.4);
    lens.lineTo(21.5, 16.6);
    lens.lineTo(16.5, 13.6);
    lens.closeSubpath();
    return lens;
}

QPainterPath video()
{
    return unitedSymbolParts({strokedSymbolLine(cameraBody(), line), strokedSymbolLine(cameraLens(), line)});
}

QPainterPath videoFill()
{
    QPainterPath lens = cameraLens();
    lens.setFillRule(Qt::WindingFill);
    return unitedSymbolParts({cameraBody(), lens, strokedSymbolLine(cameraLens(), 1.2)});
}

// A frame with the edges of two more behind it.
QPainterPath rectangleStack()
{
    QPainterPath edges;
    edges.moveTo(5.5, 6);
    edges.lineTo(18.5, 6);
    edges.moveTo(7.5, 3);
    edges.lineTo(16.5, 3);
    return unitedSymbolParts({strokedSymbolLine(symbolRoundedRect(QRectF(3, 9, 18, 12), 2.2), line),
                              strokedSymbolLine(edges, line)});
}

QPainterPath squareGrid3x3()
{
    QPainterPath cells;
    cells.setFillRule(Qt::WindingFill);
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col)
            cells.addPath(symbolRoundedRect(QRectF(3 + col * 6.6, 3 + row * 6.6, 4.8, 4.8), 1));
    return cells;
}

const SymbolDrawing drawings[] = {
    {"photo.on.rectangle", photoOnRectangle},
    {"heart", heart},
    {"heart.fill", heartFill},
    {"clock", clock},
    {"camera.viewfinder", cameraViewfinder},
    {"person.crop.square", personCropSquare},
    {"pano", pano},
    {"livephoto", livePhoto},
    {"camera.aperture", cameraAperture},
    {"video", video},
    {"video.fill", videoFill},
    {"rectangle.stack", rectangleStack},
    {"square.grid.3x3", squareGrid3x3},
};

} // namespace

std::span<const SymbolDrawing> photosSymbolDrawings()
{
    return drawings;
}
