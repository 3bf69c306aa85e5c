/*
 * Paints one photo cell in layers and keeps the two stores that painting draws on: scaled copies
 * of thumbnails, and the facts behind the badges. `paint` goes from placeholder to picture to
 * outline to badges, and stops before the badges when it is given no facts. Facts are read in
 * batches: `want` queues an id, `readWanted` reads the queue on a worker, and the result comes
 * back to the main thread, where `arrived` tells of it. `clear` raises a generation number, so a
 * batch begun before it is dropped when it lands.
 */
#include "viewer/photos/PhotoThumb.h"

#include "files/VideoTimeText.h"
#include "panels/palette/Palette.h"
#include "panels/palette/Symbols.h"
#include "panels/palette/UiFonts.h"
#include "platform/Dispatch.h"
#include "platform/photos/PhotoLibrary.h"

#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTimer>

#include <algorithm>

namespace {

constexpr int badgePadding = 4;
constexpr int badgeSymbol = 12;  // the 24-unit drawing at 10 points of type

// The shape in white over a shadow of radius 2, black at 33 %, not offset: two widening
// strokes of the outline stand for the blur.
void paintShadowed(QPainter &painter, const QPainterPath &shape)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    // A stroke reaches half its width outwards, here 2 and then 1. Between 1 and 2 out the black
    // (42 of 255, about 16 %) lies once, and within 1 it lies twice, about 30 %, so the shadow
    // fades outwards.
    for (const double width : {4.0, 2.0}) {
        painter.setPen(QPen(QColor(0, 0, 0, 42), width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawPath(shape);
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawPath(shape);
    painter.restore();
}

QPainterPath symbolShape(const QString &name, const QRectF &square)
{
    QTransform transform;
    // QTransform applies the later call first: a point is scaled, then moved. The middle of the
    // drawing, (12, 12), lands at (106, 56) for a square of side 12 at (100, 50).
    transform.translate(square.left(), square.top());
    transform.scale(square.width() / 24.0, square.height() / 24.0);
    return transform.map(symbolPath(name));
}

} // namespace

namespace PhotoThumb {

QColor placeholderColor(const QPalette &palette)
{
    QColor colour = palette.color(QPalette::WindowText);
    colour.setAlphaF(0.10f);
    return colour;
}

QImage ScaledCache::scaled(const QImage &thumbnail, const QSize &pixels)
{
    // An image's cacheKey changes when its pixels are altered, so an altered thumbnail misses its
    // old entry and is scaled anew.
    const QString key = QStringLiteral("%1-%2x%3").arg(thumbnail.cacheKey()).arg(pixels.width()).arg(pixels.height());
    if (const QImage *found = m_images.object(key))
        return *found;
    auto *made = new QImage(thumbnail.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    // Copied before the insert, since QCache owns `made` from then on and may delete it. The copy
    // shares the pixels.
    const QImage copy = *made;
    // An entry costs its bytes. The cap equals the cache's whole limit: the cost fits an int, and
    // an image larger than the limit is still kept, at the price of the others, where QCache would
    // otherwise refuse it.
    m_images.insert(key, made, int(std::min<qsizetype>(made->sizeInBytes(), 64 << 20)));
    return copy;
}

void paint(QPainter &painter, const QRect &cell, const QImage &thumbnail, bool selected, const PhotoThumbFacts *facts,
           const QPalette &palette, ScaledCache *cache)
{
    painter.fillRect(cell, placeholderColor(palette));
    if (!thumbnail.isNull()) {
        const QSizeF size = thumbnail.deviceIndependentSize();
        // The larger ratio covers the cell. A 400 x 300 thumbnail in a cell of 100 x 100 takes
        // 1/3, is shown at 133.3 x 100 and starts 16.7 left of the cell; the clip cuts what hangs
        // over.
        const qreal scale = std::max(cell.width() / size.width(), cell.height() / size.height());
        const QSizeF shown = size * scale;
        const QRectF target(cell.left() + (cell.width() - shown.width()) / 2, cell.top() + (cell.height() - shown.height()) / 2,
                            shown.width(), shown.height());
        painter.save();
        painter.setClipRect(cell);
        const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
        // The cached copy is made in device pixels: 133.3 x 100 at a ratio of 2 gives 267 x 200.
        // Marked with that ratio below, it is drawn at its logical size without scaling again.
        const QSize pixels = (shown * ratio).toSize();
        if (cache && !pixels.isEmpty()) {
            QImage fitted = cache->scaled(thumbnail, pixels);
            fitted.setDevicePixelRatio(ratio);
            painter.drawImage(QPointF(target.left(), target.top()), fitted);
        } else {
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawImage(target, thumbnail);
        }
        painter.restore();
    }
    if (selected) {
        painter.save();
        painter.setPen(QPen(Palette::accent.resolve(palette), 3, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
        painter.setBrush(Qt::NoBrush);
        // The pen is centred on its path, so moving in by half its width keeps the whole line
        // inside the cell.
        painter.drawRect(QRectF(cell).adjusted(1.5, 1.5, -1.5, -1.5));
        painter.restore();
    }
    if (!facts)
        return;
    // QRect::bottom() is the last row inside, hence the + 1. For a cell at 0 of height 130 this is
    // 129 + 1 - 4 = 126, and the symbols stand from 114 to 126.
    const double bottom = cell.bottom() + 1 - badgePadding;
    if (facts->favorite) {
        const QRectF square(cell.right() + 1 - badgePadding - badgeSymbol, bottom - badgeSymbol, badgeSymbol, badgeSymbol);
        paintShadowed(painter, symbolShape(QStringLiteral("heart.fill"), square));
    }
    if (facts->video) {
        const QRectF square(cell.left() + badgePadding, bottom - badgeSymbol, badgeSymbol, badgeSymbol);
        QPainterPath badge = symbolShape(QStringLiteral("video.fill"), square);
        const QFont font = monospacedDigitFont(10, QFont::DemiBold);
        const QFontMetricsF metrics(font);
        // Text is placed by its baseline. With an ascent of 10 and a descent of 2 it goes 4 below
        // the middle, so the text reaches 6 above and 6 below it.
        const double baseline = square.center().y() + (metrics.ascent() - metrics.descent()) / 2;
        // Symbol and text become one path, so that the whole shadow is laid down before any of the
        // white.
        badge.addText(QPointF(square.right() + 3, baseline), font, durationText(facts->duration));
        paintShadowed(painter, badge);
    }
}

} // namespace PhotoThumb

const PhotoThumbFacts *PhotoThumbFactsCache::find(const QString &assetId) const
{
    const auto found = m_facts.constFind(assetId);
    // The pointer leads into the hash and holds only until the hash next changes: use it at once,
    // don't keep it.
    return found == m_facts.cend() ? nullptr : &*found;
}

void PhotoThumbFactsCache::want(const QString &assetId)
{
    if (assetId.isEmpty() || m_facts.contains(assetId) || m_asked.contains(assetId))
        return;
    m_asked.insert(assetId);
    // Only the first id of a batch starts the timer; ids wanted before it fires join the same
    // batch. The test has to come before the append.
    if (m_wanted.isEmpty())
        QTimer::singleShot(0, this, &PhotoThumbFactsCache::readWanted);
    m_wanted.append(assetId);
}

void PhotoThumbFactsCache::clear()
{
    m_facts.clear();
    m_asked.clear();
    m_wanted.clear();
    // Batches still on a worker now carry an old number, and their facts are not taken in.
    ++m_generation;
}

void PhotoThumbFactsCache::readWanted()
{
    // Emptying the queue here lets the next `want` start a new timer. The list can be empty: after
    // a `clear` and a new `want` two timers may be pending, and the first takes all the ids.
    const QStringList ids = std::exchange(m_wanted, {});
    if (ids.isEmpty())
        return;
    const QPointer<PhotoThumbFactsCache> self(this);
    const int generation = m_generation;
    Dispatch::async(Dispatch::Priority::userInitiated, [self, generation, ids] {
        QHash<QString, PhotoThumbFacts> read;
        const PhotoLibrary &library = PhotoLibrary::shared();
        for (const QString &id : ids) {
            PhotoThumbFacts facts;
            if (const std::optional<PhotoAsset> asset = library.fetchAsset(id)) {
                facts.favorite = asset->favorite;
                facts.video = asset->mediaType == PhotoMediaType::video;
                facts.duration = asset->duration;
            }
            // A photo that could not be fetched is entered too, with the default facts: it shows
            // no badge and is not asked for again.
            read.insert(id, facts);
        }
        Dispatch::toMain([self, generation, read = std::move(read)] {
            // Looked at only back on the main thread, where `clear` runs as well, so neither the
            // object nor the number can change between this test and the insert.
            if (!self || self->m_generation != generation)
                return;
            self->m_facts.insert(read);
            Q_EMIT self->arrived();
        });
    });
}
