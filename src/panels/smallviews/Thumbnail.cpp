/*
 * Draws a picture into a rectangle as a rounded tile, and offers a widget that does the same over
 * its whole area. paintThumbnail turns the rectangle into a size in device pixels, asks one shared
 * cache for the finished tile and draws it. On a miss the tile is built in two passes: square
 * content first, then a rounded shape filled with that content. A mutex guards the cache; the
 * widget holds its picture and repaints when a different one is set.
 */
#include "panels/smallviews/Thumbnail.h"

#include "panels/smallviews/Checkerboard.h"

#include <QCache>
#include <QPaintDevice>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace {

constexpr double cornerRadius = 6;
constexpr double outlineWidth = 0.5;

struct TileKey {
    qint64 image;
    QSize device;
    bool operator==(const TileKey &) const = default;
};

// Covers the same values operator== compares, so equal keys hash alike, as QCache needs.
size_t qHash(const TileKey &key, size_t seed = 0)
{
    return qHashMulti(seed, key.image, key.device.width(), key.device.height());
}

// The picture fitted into `size`, aspect kept and centred.
QRectF fitted(QSizeF picture, QSizeF size)
{
    // A 400 × 200 picture in a 100 × 100 area scales to 100 × 50 and lands at (0, 25).
    const QSizeF scaled = picture.scaled(size, Qt::KeepAspectRatio);
    return QRectF(QPointF((size.width() - scaled.width()) / 2, (size.height() - scaled.height()) / 2), scaled);
}

// The whole tile in device pixels, ready to draw: the pattern and the picture on it, rounded
// with smooth corners and outlined. A reduction beyond 2× averages areas, since a filtered
// drawImage then skips pixels and shimmers. A painter clip has hard edges, so the rounding
// fills the shape with the painted content instead.
QImage makeTile(const QImage &image, QSize device, double ratio)
{
    QImage content(device, QImage::Format_ARGB32_Premultiplied);
    content.fill(Qt::white);
    {
        QPainter painter(&content);
        painter.scale(ratio, ratio);
        const QSizeF logical(device.width() / ratio, device.height() / ratio);
        paintCheckerboard(painter, QRectF(QPointF(0, 0), logical));
        if (!image.isNull()) {
            const QRectF place = fitted(image.size(), logical);
            const QSizeF placeDevice = place.size() * ratio;
            painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
            // A 3000 × 2000 picture shown at 150 × 100 device pixels passes the limit of 300 ×
            // 200, so it is first reduced to exactly 150 × 100.
            if (image.width() > 2 * placeDevice.width() || image.height() > 2 * placeDevice.height()) {
                // A very narrow picture could round to 0 on one side, and scaling to an empty size
                // gives a null image.
                const QSize reduced(std::max(1, int(std::lround(placeDevice.width()))),
                                    std::max(1, int(std::lround(placeDevice.height()))));
                painter.drawImage(place, image.scaled(reduced, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
            } else {
                painter.drawImage(place, image);
            }
        }
    }
    QImage tile(device, QImage::Format_ARGB32_Premultiplied);
    tile.fill(Qt::transparent);
    {
        QPainter painter(&tile);
        painter.setRenderHint(QPainter::Antialiasing, true);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(device)), cornerRadius * ratio, cornerRadius * ratio);
        painter.fillPath(shape, QBrush(content));
        QColor outline(Qt::black);
        outline.setAlphaF(0.2f);
        painter.strokePath(shape, QPen(outline, outlineWidth * ratio));
    }
    // Set after painting, so the painter above worked in plain device pixels; that is why radius
    // and outline are multiplied by the ratio.
    tile.setDevicePixelRatio(ratio);
    return tile;
}

class TileCache {
public:
    QImage tile(const QImage &image, QSize device, double ratio)
    {
        // Null pictures share key 0, so one pattern tile per size serves them.
        const TileKey key{image.isNull() ? 0 : image.cacheKey(), device};
        const std::lock_guard lock(m_mutex);
        if (const QImage *found = m_tiles.object(key))
            return *found;
        QImage made = makeTile(image, device, ratio);
        // The cost is in KiB, rounded up past zero: a 200 × 200 tile has 160000 bytes and costs
        // 157. QCache owns the copy and may delete it at once if it is too big, so `made` is
        // returned, not the cached pointer.
        m_tiles.insert(key, new QImage(made), int(std::min<qsizetype>(made.sizeInBytes() / 1024 + 1, 1 << 20)));
        return made;
    }

private:
    std::mutex m_mutex;
    QCache<TileKey, QImage> m_tiles{32 * 1024};  // in KiB
};

TileCache &tiles()
{
    static TileCache cache;
    return cache;
}

} // namespace

void paintThumbnail(QPainter &painter, const QRectF &rect, const QImage &image)
{
    if (rect.isEmpty())
        return;
    const double ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QSize device(int(std::ceil(rect.width() * ratio)), int(std::ceil(rect.height() * ratio)));
    painter.drawImage(rect, tiles().tile(image, device, ratio));
}

void Thumbnail::setImage(const QImage &image)
{
    // Copies of a QImage share its cache key, so setting the same picture again costs no repaint.
    if (image.cacheKey() == m_image.cacheKey() && image.isNull() == m_image.isNull())
        return;
    m_image = image;
    update();
}

void Thumbnail::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paintThumbnail(painter, rect(), m_image);
}
