// CanvasModel: Remove Background, the magic-wand region made transparent with its edge refined.
#include "model/CanvasModel.h"

#include "platform/MaskCompositor.h"
#include "platform/filters/FilterThreads.h"

#include <QPainterPath>

#include <cmath>
#include <cstdint>
#include <memory>
#include <new>

namespace {

enum Label : std::uint8_t { kept = 0, removed = 1, innerEdge = 2, secondEdge = 3, outerEdge = 4 };

// The working bitmaps of one removal, allocated together before anything changes.
struct Work {
    QImage result;
    std::unique_ptr<std::uint8_t[]> labels;

    bool allocate(int width, int height)
    {
        result = QImage(width, height, QImage::Format_RGBA8888_Premultiplied);
        labels.reset(new (std::nothrow) std::uint8_t[std::size_t(width) * std::size_t(height)]);
        return !result.isNull() && labels != nullptr;
    }
};

constexpr int rowsPerPiece = 32;

void forRows(int height, const std::function<void(int)> &row)
{
    Filters::FilterThreads::forEach(Filters::FilterThreads::pieces(height, rowsPerPiece), [&](int piece) {
        const int y1 = std::min(height, (piece + 1) * rowsPerPiece);
        for (int y = piece * rowsPerPiece; y < y1; ++y)
            row(y);
    });
}

struct Sum {
    double c[4] = {0, 0, 0, 0};
    int count = 0;
    void add(const std::uint8_t *p)
    {
        for (int i = 0; i < 4; ++i)
            c[i] += p[i];
        ++count;
    }
};

// The refined value of one edge pixel, or false when it keeps the first pass's value.
bool refinedPixel(const QImage &source, const std::uint8_t *labels, int w, int h, int x, int y, std::uint8_t out[4])
{
    // Sums per ring distance 1 to 5 of removed, outer-edge and kept pixels.
    Sum removedRing[6], outerRing[6], keptRing[6];
    auto visit = [&](int k) {
        auto take = [&](int px, int py) {
            if (px < 0 || py < 0 || px >= w || py >= h)
                return;
            const std::uint8_t label = labels[std::size_t(py) * w + px];
            const std::uint8_t *p = source.constScanLine(py) + px * 4;
            if (label == removed)
                removedRing[k].add(p);
            else if (label == outerEdge)
                outerRing[k].add(p);
            else if (label == kept)
                keptRing[k].add(p);
        };
        for (int dx = -k; dx <= k; ++dx) {
            take(x + dx, y - k);
            take(x + dx, y + k);
        }
        for (int dy = -k + 1; dy <= k - 1; ++dy) {
            take(x - k, y + dy);
            take(x + k, y + dy);
        }
    };
    for (int k = 1; k <= 3; ++k)
        visit(k);
    const Sum *background = nullptr;
    for (int k = 1; k <= 3 && !background; ++k)
        if (removedRing[k].count)
            background = &removedRing[k];
    for (int k = 1; k <= 2 && !background; ++k)
        if (outerRing[k].count)
            background = &outerRing[k];
    if (!background)
        return false;
    const Sum *foreground = nullptr;
    for (int k = 1; k <= 5 && !foreground; ++k) {
        if (k > 3)
            visit(k);
        if (keptRing[k].count)
            foreground = &keptRing[k];
    }
    if (!foreground)
        return false;

    double B[4], D[4], P[4];
    const std::uint8_t *own = source.constScanLine(y) + x * 4;
    double dd = 0, pd = 0;
    for (int i = 0; i < 4; ++i) {
        B[i] = background->c[i] / background->count;
        D[i] = foreground->c[i] / foreground->count - B[i];
        P[i] = own[i];
        dd += D[i] * D[i];
        pd += (P[i] - B[i]) * D[i];
    }
    if (dd <= 576)  // the two colours lie within 24 of each other
        return false;
    const double a = std::clamp(pd / dd, 0.0, 1.0);  // the foreground's coverage of P
    if (a >= 0.97)
        return false;
    if (a <= 0.03 && labels[std::size_t(y) * w + x] == outerEdge)
        return false;
    double off = 0;
    for (int i = 0; i < 4; ++i) {
        const double e = P[i] - (B[i] + a * D[i]);
        off += e * e;
    }
    if (off >= 1600)  // not a mix of the two
        return false;
    double N[4];
    for (int i = 0; i < 4; ++i)
        N[i] = P[i] - (1 - a) * B[i];
    const double alpha = std::clamp(N[3], 0.0, 255.0);
    for (int i = 0; i < 3; ++i)
        out[i] = std::uint8_t(std::round(std::clamp(N[i], 0.0, alpha)));
    out[3] = std::uint8_t(std::round(alpha));
    return true;
}

// Composes the removal into work.result from an unchanged source; every pixel is written.
void composeRemoval(const QImage &source, const QImage &mask, bool refine, Work &work)
{
    const int w = source.width(), h = source.height();
    std::uint8_t *labels = work.labels.get();
    QImage &result = work.result;
    uchar *resultBits = result.bits();
    const qsizetype stride = result.bytesPerLine();
    forRows(h, [&](int y) {
        const uchar *s = source.constScanLine(y);
        const uchar *m = mask.constScanLine(y);
        uchar *d = resultBits + y * stride;
        std::uint8_t *l = labels + std::size_t(y) * w;
        for (int x = 0; x < w; ++x) {
            if (m[x] >= 128) {
                l[x] = removed;
                std::memset(d + x * 4, 0, 4);
            } else {
                l[x] = kept;
                std::memcpy(d + x * 4, s + x * 4, 4);
            }
        }
    });
    if (!refine)
        return;

    // Inner edge: kept pixels next to a removed one. The mask decides "removed", so this pass
    // reads nothing it writes.
    forRows(h, [&](int y) {
        std::uint8_t *l = labels + std::size_t(y) * w;
        for (int x = 0; x < w; ++x) {
            if (mask.constScanLine(y)[x] >= 128)
                continue;
            bool near = false;
            for (int yy = std::max(0, y - 1); yy <= std::min(h - 1, y + 1) && !near; ++yy) {
                const uchar *m = mask.constScanLine(yy);
                for (int xx = std::max(0, x - 1); xx <= std::min(w - 1, x + 1); ++xx)
                    if (m[xx] >= 128) {
                        near = true;
                        break;
                    }
            }
            if (near)
                l[x] = innerEdge;
        }
    });
    // Second and outer edges: kept and removed pixels next to the inner edge. Each piece of rows
    // marks around its own inner-edge pixels, reaching one row into its neighbours; even pieces
    // run first, then odd ones, so no two running pieces ever touch the same row.
    const int pieces = Filters::FilterThreads::pieces(h, rowsPerPiece);
    auto markAround = [&](int piece) {
        const int y1 = std::min(h, (piece + 1) * rowsPerPiece);
        for (int y = piece * rowsPerPiece; y < y1; ++y) {
            const std::uint8_t *l = labels + std::size_t(y) * w;
            for (int x = 0; x < w; ++x) {
                if (l[x] != innerEdge)
                    continue;
                for (int yy = std::max(0, y - 1); yy <= std::min(h - 1, y + 1); ++yy) {
                    std::uint8_t *n = labels + std::size_t(yy) * w;
                    for (int xx = std::max(0, x - 1); xx <= std::min(w - 1, x + 1); ++xx)
                        if (n[xx] == kept)
                            n[xx] = secondEdge;
                        else if (n[xx] == removed)
                            n[xx] = outerEdge;
                }
            }
        }
    };
    for (int parity = 0; parity < 2; ++parity)
        Filters::FilterThreads::forEach((pieces + 1 - parity) / 2, [&](int i) { markAround(2 * i + parity); });
    // Each ring pixel on its own: reads go to the source and the fixed labels only.
    forRows(h, [&](int y) {
        const std::uint8_t *l = labels + std::size_t(y) * w;
        uchar *d = resultBits + y * stride;
        for (int x = 0; x < w; ++x) {
            if (l[x] < innerEdge)
                continue;
            std::uint8_t value[4];
            if (refinedPixel(source, labels, w, h, x, y, value))
                std::memcpy(d + x * 4, value, 4);
        }
    });
}

bool usableSource(const QImage &source, const QImage &mask)
{
    return source.format() == QImage::Format_RGBA8888_Premultiplied && mask.format() == QImage::Format_Grayscale8
        && source.size() == mask.size() && !source.isNull();
}

} // namespace

int CanvasModel::alphaAt(const QImage &image, QPointF point)
{
    const double fx = std::floor(point.x()), fy = std::floor(point.y());
    if (!(fx >= 0 && fy >= 0 && fx < image.width() && fy < image.height()))
        return 0;
    return image.pixelColor(int(fx), image.height() - 1 - int(fy)).alpha();
}

QImage CanvasModel::removeRegion(const QImage &sourceImage, const QImage &maskImage, bool refine)
{
    const QImage source = sourceImage.format() == QImage::Format_RGBA8888_Premultiplied
        ? sourceImage
        : sourceImage.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    const QImage mask = maskImage.format() == QImage::Format_Grayscale8
        ? maskImage
        : maskImage.convertToFormat(QImage::Format_Grayscale8);
    if (!usableSource(source, mask))
        return {};
    Work work;
    if (!work.allocate(source.width(), source.height()))
        return {};
    composeRemoval(source, mask, refine, work);
    return work.result;
}

bool CanvasModel::removeBackground(int tolerance, bool contiguous, bool refine, QPointF point)
{
    dropSelection();
    const double x = point.x(), y = point.y();
    if (!(x >= 0 && x < width && y >= 0 && y < height))
        return false;
    Layer &layer = activeLayer();
    if (!layer.visible)
        return false;
    if (selection) {
        const QRectF b = selection->bounds;
        if (!(x >= b.left() && x < b.right() && y >= b.top() && y < b.bottom()))
            return false;
    }
    if (alphaAt(layer.renderedImage(), point) == 0)
        return false;

    const CanvasSnapshot before = snapshot();
    // The working bitmaps come first: when they cannot be had, nothing is baked and no step
    // is registered.
    Work work;
    if (!work.allocate(width, height))
        return false;
    const std::int64_t version = layer.version();
    const QImage oldPixels = layer.pixelImage();
    const QList<MarkObject> oldObjects = layer.objects;
    layer.bakeObjectsTouching(QPainterPath([&] {
        QPainterPath square;
        square.addRect(QRectF(x - 0.5, y - 0.5, 1, 1));
        return square;
    }()));
    const auto mask = magicWandMask(layer.backing(), tolerance, contiguous, point);
    if (!mask || !usableSource(layer.backing(), *mask)) {
        // Put back what baking changed: the click did nothing.
        if (layer.version() != version) {
            layer.replaceBacking(oldPixels);
            layer.objects = oldObjects;
            layer.objectsDidChange();
        }
        return false;
    }
    composeRemoval(layer.backing(), *mask, refine, work);
    if (selection) {
        // Pixels outside the selection keep their values, even where the region goes on.
        MaskCompositor::composite(layer.backingForWriting(), work.result, selection->mask, MaskCompositor::Op::copy);
        layer.pixelsDidChange();
    } else {
        layer.replaceBacking(work.result);
    }
    registerUndo(before, QStringLiteral("Remove Background"), false);
    refreshAfterEdit();
    return true;
}
