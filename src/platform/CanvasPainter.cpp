#include "platform/CanvasPainter.h"

namespace CanvasGeometry {

QTransform canvasToImage(double height)
{
    return QTransform(1, 0, 0, -1, 0, height);
}

QRectF imageRectFromCanvas(const QRectF &canvasRect, double height)
{
    const QRectF r = canvasRect.normalized();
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
    drawUpright(canvasRect, [&](QPainter &p, const QRectF &local) { p.drawImage(local, image); });
}
