/*
 * Converts between y-up canvas coordinates and y-down image memory, and draws pictures and text so
 * that they are not mirrored. CanvasPainter sets the flip on its painter once, for its whole life;
 * drawUpright() and drawImage() flip a second time around one rectangle, which cancels the first.
 */
#include "platform/CanvasPainter.h"

#include <cmath>

namespace CanvasGeometry {

QTransform canvasToImage(double height)
{
    return QTransform(1, 0, 0, -1, 0, height);
}

QRectF imageRectFromCanvas(const QRectF &canvasRect, double height)
{
    const QRectF r = canvasRect.normalized();
    // The canvas rectangle's upper edge becomes the image rectangle's top: with height 100, y 10
    // and height 20 give 100 - 10 - 20 = 70.
    return QRectF(r.x(), height - r.y() - r.height(), r.width(), r.height());
}

QRectF canvasRectFromImage(const QRectF &imageRect, double height)
{
    // The flip is its own inverse.
    return imageRectFromCanvas(imageRect, height);
}

QPointF imagePointFromCanvas(const QPointF &canvasPoint, double height)
{
    return QPointF(canvasPoint.x(), height - canvasPoint.y());
}

QImage reducedForDrawing(const QImage &image, QSize size)
{
    if (size.width() < 1 || size.height() < 1)
        return image;
    // Either axis falling below half is enough to scale: a 100-pixel width stays as it is at 50
    // but is reduced at 49.
    if (size.width() * 2 >= image.width() && size.height() * 2 >= image.height())
        return image;
    return image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

void drawImage(QPainter &painter, const QRectF &canvasRect, const QImage &image, bool smooth)
{
    if (image.isNull())
        return;
    const QRectF r = canvasRect.normalized();
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
    painter.translate(r.left(), r.bottom());
    painter.scale(1, -1);
    QImage source = image;
    if (smooth) {
        // Measured through the full transform, so any zoom on the painter counts towards the size
        // in device pixels.
        const QRectF device = painter.transform().mapRect(QRectF(0, 0, r.width(), r.height()));
        const QSize target(qMax(1, int(std::ceil(device.width()))), qMax(1, int(std::ceil(device.height()))));
        source = reducedForDrawing(image, target);
    }
    painter.drawImage(QRectF(0, 0, r.width(), r.height()), source);
    painter.restore();
}

} // namespace CanvasGeometry

CanvasPainter::CanvasPainter(QImage *image)
    : m_painter(&m_ownPainter), m_height(image->height()), m_owns(true)
{
    m_ownPainter.begin(image);
    m_ownPainter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    m_ownPainter.setTransform(CanvasGeometry::canvasToImage(m_height));
}

CanvasPainter::CanvasPainter(QPainter *painter, double height)
    : m_painter(painter), m_height(height)
{
    m_painter->save();
    // Combined with the painter's present transform rather than replacing it, so an offset or zoom
    // the caller has set still applies.
    m_painter->setTransform(CanvasGeometry::canvasToImage(m_height), true);
}

CanvasPainter::~CanvasPainter()
{
    if (m_owns)
        m_ownPainter.end();
    else
        m_painter->restore();
}

void CanvasPainter::drawUpright(const QRectF &canvasRect,
                                const std::function<void(QPainter &, const QRectF &)> &draw)
{
    const QRectF r = canvasRect.normalized();
    m_painter->save();
    // Move to the rectangle's top-left corner (its larger y) and flip back to y-down.
    m_painter->translate(r.left(), r.bottom());
    m_painter->scale(1, -1);
    draw(*m_painter, QRectF(0, 0, r.width(), r.height()));
    m_painter->restore();
}

void CanvasPainter::drawImageUpright(const QRectF &canvasRect, const QImage &image)
{
    CanvasGeometry::drawImage(*m_painter, canvasRect, image);
}
