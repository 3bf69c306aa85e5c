/*
 * Collects drawing in a transparent offscreen image that covers one device area, then lays it on a
 * target as a whole with one opacity. The image takes over the source painter's transform and
 * render hints, so callers draw in the same coordinates as before.
 */
#include "canvas/PaintGroup.h"

// The added translation puts the area's corner at the image's origin: for an area at (100, 50),
// device point (110, 60) lands at (10, 10). An empty area leaves the image null, and layDown then
// draws nothing.
PaintGroup::PaintGroup(const QPainter &like, const QRect &deviceArea)
    : m_area(deviceArea),
      m_transform(like.deviceTransform() * QTransform::fromTranslate(-deviceArea.x(), -deviceArea.y())),
      m_hints(like.renderHints())
{
    if (deviceArea.isEmpty())
        return;
    m_image = QImage(deviceArea.size(), QImage::Format_RGBA8888_Premultiplied);
    if (!m_image.isNull())
        m_image.fill(Qt::transparent);
}

void PaintGroup::begin(QPainter &painter)
{
    painter.begin(&m_image);
    painter.setRenderHints(m_hints);
    painter.setTransform(m_transform);
}

QImage PaintGroup::blankLike() const
{
    QImage out(m_image.size(), m_image.format());
    if (!out.isNull())
        out.fill(Qt::transparent);
    return out;
}

QImage PaintGroup::blankMask() const
{
    QImage out(m_image.size(), QImage::Format_Grayscale8);
    if (!out.isNull())
        out.fill(0);
    return out;
}

void PaintGroup::layDown(QPainter &target, double opacity) const
{
    if (m_image.isNull())
        return;
    target.save();
    // From device pixels back to the target's logical coordinates: undo only the device part.
    target.setTransform(QTransform());
    // With the world transform reset, only the device's own scaling is left. At a ratio of 2 its
    // inverse scales by 0.5, so each image pixel covers one device pixel.
    const QTransform device = target.deviceTransform();
    bool invertible = false;
    const QTransform toLogical = device.inverted(&invertible);
    if (invertible)
        target.setTransform(toLogical);
    target.setOpacity(target.opacity() * opacity);
    target.drawImage(QPointF(m_area.topLeft()), m_image);
    target.restore();
}
