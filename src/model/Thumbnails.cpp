#include "model/Thumbnails.h"

#include "platform/FreshMemory.h"
#include "platform/filters/FilterThreads.h"

#include <QPainter>

#include <algorithm>
#include <array>
#include <mutex>
#include <optional>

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
    if (image.isNull())
        return image;
    // Transparent, premultiplied: every byte zero. A large bitmap's fresh pages are had a band
    // of rows on each of four shared workers at once (faulting them in one after the other costs
    // 45 ms for 24 MP here); when a band cannot run, the whole is filled here.
    constexpr qsizetype large = qsizetype(16) << 20;
    uchar *bits = image.bits();
    if (image.sizeInBytes() < large) {
        FreshMemory::zero(bits, std::size_t(image.sizeInBytes()));
        return image;
    }
    const qsizetype rowBytes = image.bytesPerLine();
    const int rows = image.height();
    constexpr int bands = 4;
    const int rowsPerBand = (rows + bands - 1) / bands;
    const auto clearBand = [&](int band) {
        const int y0 = std::min(rows, band * rowsPerBand);
        const int y1 = std::min(rows, y0 + rowsPerBand);
        FreshMemory::zero(bits + qsizetype(y0) * rowBytes, std::size_t(qsizetype(y1 - y0) * rowBytes));
    };
    if (!Filters::FilterThreads::forEach(bands, clearBand, bands))
        image.fill(Qt::transparent);
    return image;
}

QImage blankThumbnail(int width, int height)
{
    const QSize size = sizeFor(width, height);
    return clearedBitmap(size.width(), size.height());
}

namespace {

// The last few fitted thumbnails by their source's cache key (which names one image's pixels:
// any write to them gives a new key) and size. A picture read on a worker gets its thumbnail
// there; the main thread asks for the same one again when the picture is put in, and gets it
// without reducing its quick copy once more.
class FittedMemo {
public:
    std::optional<QImage> find(qint64 key, QSize size)
    {
        std::lock_guard lock(m_mutex);
        for (const Entry &entry : m_entries)
            if (entry.key == key && entry.size == size)
                return entry.thumbnail;
        return std::nullopt;
    }

    void insert(qint64 key, QSize size, const QImage &thumbnail)
    {
        std::lock_guard lock(m_mutex);
        m_entries[m_next] = Entry{key, size, thumbnail};
        m_next = (m_next + 1) % m_entries.size();
    }

private:
    struct Entry {
        qint64 key = 0;
        QSize size;
        QImage thumbnail;
    };
    std::mutex m_mutex;
    std::array<Entry, 8> m_entries;
    std::size_t m_next = 0;
};

FittedMemo &fittedMemo()
{
    // Never destroyed: workers may still make thumbnails while the program exits.
    static FittedMemo *const memo = new FittedMemo;
    return *memo;
}

} // namespace

QImage fitted(const QImage &image, int width, int height)
{
    const QSize size = sizeFor(width, height);
    if (image.isNull())
        return clearedBitmap(size.width(), size.height());
    const qint64 key = image.cacheKey();
    if (std::optional<QImage> known = fittedMemo().find(key, size))
        return *known;
    QImage out = clearedBitmap(size.width(), size.height());
    {
        QPainter p(&out);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(QRect(QPoint(0, 0), size),
                    image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    }
    fittedMemo().insert(key, size, out);
    return out;
}

} // namespace Thumbnails
