#pragma once

#include <QImage>
#include <QPainter>
#include <QRect>
#include <QTransform>

// An offscreen group over part of a paint device, in its device pixels: what is painted into
// it lands on the same device pixels as on the device itself, and is then laid down once (at
// an opacity). Groups keep a faded layer and its previews from fading twice and keep an
// erasing preview from erasing what lies below.
class PaintGroup {
public:
    // A cleared group over `deviceArea` (device pixels) of the device `like` paints on.
    PaintGroup(const QPainter &like, const QRect &deviceArea);

    bool isNull() const { return m_image.isNull(); }
    QImage &image() { return m_image; }
    const QRect &area() const { return m_area; }
    // The device transform of `like` (its current one), moved onto the group.
    const QTransform &transform() const { return m_transform; }

    // A painter on the group with that transform and the render hints of `like`.
    void begin(QPainter &painter);
    // A cleared image of the group's size and format, for a preview or a copy.
    QImage blankLike() const;
    // A Grayscale8 image of the group's size, black.
    QImage blankMask() const;

    // Draws the group onto `target` (a painter on the device the group was made for) at its
    // own device pixels, at `opacity`.
    void layDown(QPainter &target, double opacity) const;

private:
    QImage m_image;
    QRect m_area;
    QTransform m_transform;
    QPainter::RenderHints m_hints;
};
