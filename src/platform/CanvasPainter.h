#pragma once

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QRectF>
#include <QTransform>

#include <functional>

// Canvas coordinates run y-up from the bottom-left corner; image memory runs y-down from the
// top row. This is the one place that flips between the two.
namespace CanvasGeometry {

// The transform from canvas coordinates to image (device) coordinates of a picture `height`
// pixels tall: x stays, y becomes height − y.
QTransform canvasToImage(double height);

QRectF imageRectFromCanvas(const QRectF &canvasRect, double height);
QRectF canvasRectFromImage(const QRectF &imageRect, double height);
QPointF imagePointFromCanvas(const QPointF &canvasPoint, double height);

// Draws `image` upright into `canvasRect` on a painter whose transform is in y-up canvas
// coordinates. `smooth` picks high-quality interpolation; a reduction by more than 2× is then
// area-averaged first (QPainter's bilinear sampling aliases there).
void drawImage(QPainter &painter, const QRectF &canvasRect, const QImage &image, bool smooth = true);

// The image reduced to `size` by area averaging when that is a real reduction, else unchanged.
QImage reducedForDrawing(const QImage &image, QSize size);

} // namespace CanvasGeometry

// A QPainter open on a layer image with the y-up canvas transform set, antialiasing on.
// Everything drawn through painter() uses canvas coordinates; text goes through drawUpright so
// glyphs are not mirrored.
class CanvasPainter {
public:
    explicit CanvasPainter(QImage *image);
    // For painters already open on another device (a preview, a thumbnail) of `height` pixels.
    CanvasPainter(QPainter *painter, double height);
    ~CanvasPainter();

    CanvasPainter(const CanvasPainter &) = delete;
    CanvasPainter &operator=(const CanvasPainter &) = delete;

    QPainter &painter() { return *m_painter; }
    double height() const { return m_height; }

    // Runs `draw` with the painter un-flipped around `canvasRect`: inside `draw`, the rectangle
    // is `localRect` in ordinary y-down coordinates (top-left origin), so text and pictures
    // come out upright. The painter's state is restored afterwards.
    void drawUpright(const QRectF &canvasRect,
                     const std::function<void(QPainter &painter, const QRectF &localRect)> &draw);

    // Draws an image upright into a canvas rectangle (pictures in memory are stored top row
    // first, so they must not be flipped by the canvas transform).
    void drawImageUpright(const QRectF &canvasRect, const QImage &image);

private:
    QPainter m_ownPainter;
    QPainter *m_painter = nullptr;
    double m_height = 0;
    bool m_owns = false;
};
