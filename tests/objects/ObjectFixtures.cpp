/*
 * Turns a few field values into an object, a drawing function into an image, and an image into PNG
 * bytes.
 */
#include "objects/ObjectFixtures.h"

#include "platform/CanvasPainter.h"

#include <QBuffer>

namespace ObjectFixtures {

MarkObject make(Tool tool, QPointF a, QPointF b, double size, const QString &left)
{
    MarkObject object;
    object.tool = tool;
    object.a = a;
    object.b = b;
    object.size = size;
    object.left = left;
    return object;
}

QImage drawn(int width, int height, const std::function<void(QPainter &)> &draw)
{
    QImage image(width, height, QImage::Format_RGBA8888_Premultiplied);
    // A QImage of a given size starts with undefined pixels, so clear it first.
    image.fill(Qt::transparent);
    {
        // The inner scope destroys the canvas before the image is returned.
        CanvasPainter canvas(&image);
        draw(canvas.painter());
    }
    return image;
}

QByteArray png(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace ObjectFixtures
