/*
 * Keeps an undo step small by storing only the pixels in which the earlier picture differs from
 * the live one. Construction compares each layer and the selection mask with its live counterpart
 * and swaps the bitmap for patches where that pays; otherwise the bitmap stays whole in the
 * skeleton. Rebuilding lays the patches over the live bitmaps, so it needs them to hold the same
 * pixels as at construction, which a cache key and a fingerprint check. The running cost counts
 * the bytes held that are not shared with the live picture.
 */
#include "model/UndoRecord.h"

#include "model/CanvasModel.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>

namespace {

// The live bitmap of a layer of a frame: the live layer for the frame being edited, the frame's
// stored layer otherwise; null when the frame or the layer is not there.
QImage liveBitmap(CanvasModel &live, int frame, const QUuid &frameId, const QUuid &layerId)
{
    // The index alone is not enough: after frames are added or moved, another frame may sit there,
    // and its pixels must not be taken for this one's.
    if (frame < 0 || frame >= live.frames.size() || live.frames[frame].id != frameId)
        return {};
    if (frame == live.activeFrame()) {
        for (const auto &layer : live.layers)
            if (layer->id == layerId)
                return layer->pixelImage();
        return {};
    }
    for (const LayerSnapshot &layer : live.frames[frame].layers)
        if (layer.id == layerId)
            return layer.pixels;
    return {};
}

// Fingerprints of recent live bitmaps by cache key (a bitmap's key changes with every write), so
// that steps which leave the pixels alone (selections, object edits) do not read them again.
std::uint64_t cachedFingerprint(const QImage &image)
{
    struct Entry {
        qint64 key = 0;
        std::uint64_t value = 0;
    };
    // Each thread has its own ring, so no lock is needed; the 33rd new key overwrites the oldest
    // entry.
    thread_local std::array<Entry, 32> cache{};
    thread_local std::size_t next = 0;
    const qint64 key = image.cacheKey();
    // Unfilled entries hold key 0, which is also the key of a null image, so 0 must never count as
    // a hit.
    for (const Entry &entry : cache)
        if (entry.key == key && key != 0)
            return entry.value;
    const std::uint64_t value = UndoRecord::fingerprint(image);
    cache[next] = Entry{key, value};
    next = (next + 1) % cache.size();
    return value;
}

// The rectangle of each tile in which `before` differs from `live` (same size and format), for
// bitmaps of 4-byte (RGBA) or 1-byte (mask) pixels.
template <typename Pixel>
std::vector<QRect> changedRectsOf(const QImage &before, const QImage &live)
{
    std::vector<QRect> rects;
    const int width = before.width(), height = before.height();
    constexpr int tile = UndoRecord::tile;
    for (int ty = 0; ty < height; ty += tile) {
        const int y1 = std::min(height, ty + tile);
        for (int tx = 0; tx < width; tx += tile) {
            const int x1 = std::min(width, tx + tile);
            // Starts as a box turned inside out, so the first differing row sets every side, and a
            // right still below left means an unchanged tile.
            int left = x1, right = tx - 1, top = y1, bottom = ty - 1;
            for (int y = ty; y < y1; ++y) {
                const auto *b = reinterpret_cast<const Pixel *>(before.constScanLine(y));
                const auto *l = reinterpret_cast<const Pixel *>(live.constScanLine(y));
                if (std::memcmp(b + tx, l + tx, std::size_t(x1 - tx) * sizeof(Pixel)) == 0)
                    continue;
                // The row is known to differ within this tile, so both scans stop inside it
                // without a bounds check.
                int first = tx;
                while (b[first] == l[first])
                    ++first;
                int last = x1 - 1;
                while (b[last] == l[last])
                    --last;
                left = std::min(left, first);
                right = std::max(right, last);
                top = std::min(top, y);
                bottom = y;
            }
            // Differences at (3, 5) and (10, 7) give one 8 × 3 box at (3, 5), equal pixels between
            // them included.
            if (right >= left)
                rects.push_back(QRect(QPoint(left, top), QPoint(right, bottom)));
        }
    }
    return rects;
}

std::vector<QRect> changedRects(const QImage &before, const QImage &live)
{
    return before.depth() == 8 ? changedRectsOf<std::uint8_t>(before, live)
                               : changedRectsOf<std::uint32_t>(before, live);
}

std::atomic<int> failedGuards{0};

// Compares addresses, not pixels: implicitly shared copies point at one buffer. Two null images do
// not count as sharing.
bool shares(const QImage &a, const QImage &b)
{
    return !a.isNull() && a.constBits() == b.constBits();
}

qint64 bytesOf(const QImage &image)
{
    return image.isNull() ? 0 : qint64(image.sizeInBytes());
}

} // namespace

// False tells the caller to keep the whole bitmap. True with no patches means nothing differed,
// and the live bitmap alone is enough to restore from.
bool UndoRecord::keepChanges(const QImage &before, const QImage &now, Delta &delta)
{
    delta.size = now.size();
    delta.liveKey = now.cacheKey();
    delta.liveFingerprint = cachedFingerprint(now);
    if (shares(before, now))
        return true;
    const std::vector<QRect> rects = changedRects(before, now);
    // Adds up the boxes' areas, not the differing pixels. On a 100 × 100 bitmap a total of 5000
    // still becomes patches; 5001 does not.
    qint64 changed = 0;
    for (const QRect &r : rects)
        changed += qint64(r.width()) * r.height();
    // Changed almost everywhere: the whole bitmap is the smaller record.
    if (changed * 2 > qint64(now.width()) * now.height())
        return false;
    for (const QRect &r : rects) {
        Patch patch{r, before.copy(r)};
        m_cost += bytesOf(patch.pixels);
        delta.patches.push_back(std::move(patch));
    }
    return true;
}

QImage UndoRecord::putBack(QImage now, const Delta &delta, QImage::Format format)
{
    // The key costs nothing to compare and is tried first. A bitmap rebuilt with equal pixels has
    // a new key but still passes by its fingerprint, which reads every pixel.
    const bool asLeft = !now.isNull() && now.size() == delta.size
        && (now.cacheKey() == delta.liveKey || fingerprint(now) == delta.liveFingerprint);
    if (!asLeft)
        ++failedGuards;
    // The model must be as the step left it; pixels changed behind the undo system's back
    // would otherwise be mixed into the restored bitmap unnoticed.
    Q_ASSERT_X(asLeft, "UndoRecord::rebuild", "a bitmap was changed outside the undo system");
    // Patches are written at absolute positions, so the target must have the recorded size; a
    // zeroed bitmap stands in when it does not.
    if (now.isNull() || now.size() != delta.size) {
        now = QImage(delta.size, format);
        now.fill(0);
    }
    // With nothing to write, the result shares memory with the bitmap passed in.
    if (delta.patches.empty())
        return now;
    QImage pixels = now.copy();
    const int bytesPerPixel = pixels.depth() / 8;
    for (const Patch &patch : delta.patches) {
        const std::size_t bytes = std::size_t(patch.rect.width()) * std::size_t(bytesPerPixel);
        for (int y = 0; y < patch.rect.height(); ++y)
            std::memcpy(pixels.scanLine(patch.rect.top() + y) + qsizetype(patch.rect.left()) * bytesPerPixel,
                        patch.pixels.constScanLine(y), bytes);
    }
    return pixels;
}

// Counts over all records, and also in builds where the assertion is compiled out.
int UndoRecord::guardFailures()
{
    return failedGuards.load();
}

std::uint64_t UndoRecord::fingerprint(const QImage &image)
{
    // Four independent lanes of multiply and rotate, so the loop runs at memory speed.
    std::uint64_t lanes[4] = {0x9E3779B97F4A7C15ull, 0xC2B2AE3D27D4EB4Full, 0x165667B19E3779F9ull,
                              0xD6E8FEB86659FD93ull};
    const auto mix = [](std::uint64_t h, std::uint64_t v) {
        h ^= v * 0x87C37B91114253D5ull;
        h = (h << 31) | (h >> 33);
        return h * 0x4CF5AD432745937Full;
    };
    // Leaves out the padding at the end of a row: a mask 10 pixels wide counts 10 bytes, though
    // QImage aligns the row to 12.
    const qsizetype rowBytes = qsizetype(image.width()) * ((image.depth() + 7) / 8);
    for (int y = 0; y < image.height(); ++y) {
        const uchar *row = image.constScanLine(y);
        qsizetype i = 0;
        for (; i + 32 <= rowBytes; i += 32) {
            std::uint64_t v[4];
            std::memcpy(v, row + i, 32);
            for (int k = 0; k < 4; ++k)
                lanes[k] = mix(lanes[k], v[k]);
        }
        // Takes up to 31 leftover bytes: a row of 9 RGBA pixels sends 32 through the lanes and 4
        // through here. The row number is mixed in even when none are left, and the shift by 56
        // brings back the byte pushed out at the top.
        std::uint64_t tail = std::uint64_t(y) << 40;
        for (; i < rowBytes; ++i)
            tail = (tail << 8) ^ row[i] ^ (tail >> 56);
        lanes[0] = mix(lanes[0], tail);
    }
    // The size goes in too, so the same bytes laid out as 2 × 8 and 8 × 2 start from different
    // values.
    std::uint64_t h = std::uint64_t(image.width()) << 32 | std::uint32_t(image.height());
    for (std::uint64_t lane : lanes)
        h = mix(h, lane);
    return h;
}

UndoRecord::UndoRecord(const CanvasSnapshot &before, CanvasModel &live) : m_skeleton(before)
{
    for (int f = 0; f < m_skeleton.frames.size(); ++f) {
        Frame &frame = m_skeleton.frames[f];
        for (int l = 0; l < frame.layers.size(); ++l) {
            LayerSnapshot &layer = frame.layers[l];
            const QImage now = liveBitmap(live, f, frame.id, layer.id);
            const bool comparable = !now.isNull() && !layer.pixels.isNull() && now.size() == layer.pixels.size()
                && now.format() == layer.pixels.format() && now.format() == QImage::Format_RGBA8888_Premultiplied;
            if (!comparable) {
                // The bitmap stays whole in the skeleton, and costs nothing extra while the live
                // layer uses the same buffer.
                if (!shares(layer.pixels, now))
                    m_cost += bytesOf(layer.pixels);
                continue;
            }
            // The indexes find the place in the skeleton; the id finds the live layer, whose
            // position may have changed.
            Delta delta{f, l, layer.id, {}, 0, 0, {}};
            // A refusal comes before any patch is charged, so the bitmap is counted once.
            if (!keepChanges(layer.pixels, now, delta)) {
                m_cost += bytesOf(layer.pixels);
                continue;
            }
            layer.pixels = QImage();  // rebuilt from the live bitmap at undo
            m_deltas.push_back(std::move(delta));
        }
    }
    if (m_skeleton.selection) {
        // The mask, like a layer, keeps only what differs from the live one.
        QImage &mask = m_skeleton.selection->mask;
        const QImage now = live.selection ? live.selection->mask : QImage();
        Delta delta;
        // keepChanges comes last because it relies on equal size and format, and it adds the
        // patches' cost itself.
        if (!now.isNull() && now.size() == mask.size() && now.format() == mask.format()
            && mask.format() == QImage::Format_Grayscale8 && keepChanges(mask, now, delta)) {
            mask = QImage();
            m_selectionDelta = std::move(delta);
        } else if (!shares(mask, now)) {
            m_cost += bytesOf(mask);
        }
    }
    // The floating image is never cut into patches; it is charged whole unless the live one shares
    // its buffer.
    if (m_skeleton.floating && !(live.floating && shares(m_skeleton.floating->image, live.floating->image)))
        m_cost += bytesOf(m_skeleton.floating->image);
}

CanvasSnapshot UndoRecord::rebuild(CanvasModel &live) const
{
    // Works on a copy, so the record keeps its patches and its skeleton stays unchanged.
    CanvasSnapshot before = m_skeleton;
    for (const Delta &delta : m_deltas) {
        Frame &frame = before.frames[delta.frame];
        frame.layers[delta.layer].pixels = putBack(liveBitmap(live, delta.frame, frame.id, delta.layerId), delta,
                                                   QImage::Format_RGBA8888_Premultiplied);
    }
    // Without a delta the skeleton's mask is already whole, as when the step removed the selection
    // and left no live mask to compare with.
    if (m_selectionDelta && before.selection)
        before.selection->mask = putBack(live.selection ? live.selection->mask : QImage(), *m_selectionDelta,
                                         QImage::Format_Grayscale8);
    return before;
}
