#include "canvas/SoftShadow.h"

#include "platform/Rounding.h"
#include "platform/filters/GaussianBlur.h"

#include <QImage>
#include <QPainter>

#include <map>
#include <mutex>
#include <tuple>

namespace {

// A blurred square whose flat middle is two points wide: the edge profile runs `reach` outside
// and `reach` inside the square's edge. Side 4 × reach + 2 points.
QImage makeTile(double alpha, double sigma, double ratio)
{
    const double reach = 3 * sigma;
    const int margin = Rounding::roundToInt(reach * ratio, 12);
    const int core = 2 * margin + Rounding::roundToInt(2 * ratio, 2);
    const int side = core + 2 * margin;
    QImage square(side, side, QImage::Format_RGBA8888_Premultiplied);
    if (square.isNull())
        return {};
    square.fill(Qt::transparent);
    {
        QPainter painter(&square);
        painter.fillRect(QRect(margin, margin, core, core), QColor::fromRgbF(0, 0, 0, float(alpha)));
    }
    QImage blurred = Filters::GaussianBlur{sigma * ratio}.apply(square, square.rect());
    blurred.setDevicePixelRatio(ratio);
    return blurred;
}

// One tile per look and ratio (each to a thousandth), kept for the life of the process; safe
// from any thread.
QImage tileFor(double alpha, double sigma, double ratio)
{
    static std::mutex mutex;
    static std::map<std::tuple<int, int, int>, QImage> made;
    const auto key = std::tuple{Rounding::roundToInt(alpha * 1000), Rounding::roundToInt(sigma * 1000),
                                Rounding::roundToInt(ratio * 1000, 1000)};
    const std::lock_guard lock(mutex);
    auto found = made.find(key);
    if (found == made.end())
        found = made.emplace(key, makeTile(std::get<0>(key) / 1000.0, std::get<1>(key) / 1000.0, std::get<2>(key) / 1000.0))
                    .first;
    return found->second;
}

} // namespace

void SoftShadow::draw(QPainter &painter, const QRectF &rect, double devicePixelRatio) const
{
    if (rect.isEmpty() || !(sigma > 0) || !(alpha > 0))
        return;
    const QImage image = tileFor(alpha, sigma, devicePixelRatio);
    if (image.isNull())
        return;
    const double ratio = image.devicePixelRatio();
    const double px = image.width();  // device pixels of the tile
    const double m = reach();         // points the profile reaches either side
    const double mp = Rounding::roundToInt(m * ratio, 12);  // the same in tile pixels
    const QRectF core = rect.translated(0, offsetY);
    const QRectF outer = core.adjusted(-m, -m, m, m);
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    if (outer.width() < 4 * m || outer.height() < 4 * m) {
        // Too small to cut: the whole tile stretched.
        painter.drawImage(outer, image);
        painter.restore();
        return;
    }
    // Columns and rows of the target (points) and of the tile (pixels): 2m of profile at each
    // end, the flat middle stretched between.
    const double xs[] = {outer.left(), outer.left() + 2 * m, outer.right() - 2 * m, outer.right()};
    const double ys[] = {outer.top(), outer.top() + 2 * m, outer.bottom() - 2 * m, outer.bottom()};
    const double ts[] = {0, 2 * mp, px - 2 * mp, px};
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column) {
            if (row == 1 && column == 1)
                continue;  // under what casts the shadow
            const QRectF target(QPointF(xs[column], ys[row]), QPointF(xs[column + 1], ys[row + 1]));
            const QRectF source(QPointF(ts[column], ts[row]), QPointF(ts[column + 1], ts[row + 1]));
            painter.drawImage(target, image, source);
        }
    painter.restore();
}
