#include "model/Thumbnails.h"

#include <QPainter>

#include <algorithm>

namespace Thumbnails {

QSize sizeFor(int width, int height)
{
    const double w = std::max(1, width), h = std::max(1, height);
    const double scale = std::min({side / w, side / h, 1.0});
    return QSize(std::max(1, int(w * scale)), std::max(1, int(h * scale)));
}

QImage clearedBitmap(int width, int height)
{
    QImage image(std::max(1, width), std::max(1, height), QImage::Format_RGBA8888_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

QImage blankThumbnail(int width, int height)
{
    const QSize size = sizeFor(width, height);
    return clearedBitmap(size.width(), size.height());
}

QImage fitted(const QImage &image, int width, int height)
{
    const QSize size = sizeFor(width, height);
    QImage out = clearedBitmap(size.width(), size.height());
    if (image.isNull())
        return out;
    QPainter p(&out);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(QRect(QPoint(0, 0), size),
                image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    return out;
}

} // namespace Thumbnails
