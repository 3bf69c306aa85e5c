/*
 * Averages premultiplied pixels over rectangles in two ways. apply() gives each pixel whole to one
 * block of a square grid, sums in integers and paints the averages back over the region;
 * blockAverages() splits a rectangle into parts that may cut through pixels, weights them by
 * overlap and returns one pixel per part. Both build their per-axis tables first, then let threads
 * take one row of blocks or parts at a time, sharing those tables read-only.
 */
#include "platform/filters/Pixellate.h"

#include "platform/filters/FilterThreads.h"
#include "platform/filters/StraightColor.h"

#include <array>
#include <cmath>
#include <vector>

namespace Filters {

namespace {

// Block number of every pixel along one axis (by the pixel's centre), and where each block
// starts and ends; blocks are numbered from the first one touching the picture.
struct Axis {
    std::vector<int> block;                  // per pixel
    std::vector<std::pair<int, int>> spans;  // per block: first and one-past-last pixel

    // With origin 2 and scale 4, pixel 0 has raw block number floor(-1.5 / 4) = -1, which is
    // subtracted so that numbering starts at 0. Pixels 0 and 1 form block 0, pixels 2 to 5 block
    // 1, pixels 6 to 9 block 2, and the spans are (0, 2), (2, 6), (6, 10).
    Axis(int length, double origin, double scale) : block(std::size_t(length))
    {
        const int first = int(std::floor((0.5 - origin) / scale));
        for (int i = 0; i < length; ++i) {
            const int b = int(std::floor((i + 0.5 - origin) / scale)) - first;
            block[std::size_t(i)] = b;
            // Runs at a block's first pixel, which fixes the start of its span; the end moves on
            // with each later pixel.
            if (b >= int(spans.size()))
                spans.resize(std::size_t(b) + 1, {i, i});
            spans[std::size_t(b)].second = i + 1;
        }
    }
};

} // namespace

Pixellate Pixellate::anchoredAtBottomLeft(const QRect &region, double scale)
{
    const double half = scale * 0.5;
    // For a region at (10, 20) that is 30 rows high and scale 8 the centre is (14, 46), so the
    // corner block covers x 10 to 18 and y 42 to 50.
    return Pixellate{QPointF(region.x() + half, region.y() + region.height() - half), scale};
}

QImage Pixellate::apply(const QImage &image, const QRect &region) const
{
    QImage out = croppedRegion(image, region);
    if (out.isNull() || !std::isfinite(scale) || !std::isfinite(center.x()) || !std::isfinite(center.y()))
        return out;
    const QImage source = premultipliedRgba(image);
    const QRect r = region.intersected(image.rect());
    // Blocks narrower than a pixel could miss every pixel centre, leaving an empty span and a zero
    // count to divide by.
    const double s = std::max(1.0, scale);
    const Axis columns(source.width(), center.x() - s / 2, s);
    const Axis rows(source.height(), center.y() - s / 2, s);

    const int bx0 = columns.block[std::size_t(r.left())], bx1 = columns.block[std::size_t(r.right())];
    const int by0 = rows.block[std::size_t(r.top())], by1 = rows.block[std::size_t(r.bottom())];
    // Whole blocks are summed even where they stick out of the region, so a region gets the same
    // pixels as the full picture would.
    const int xa = columns.spans[std::size_t(bx0)].first, xb = columns.spans[std::size_t(bx1)].second;

    const WritableRows outRows(out);
    if (!FilterThreads::forEach(by1 - by0 + 1, [&](int piece) {
        const auto [ya, yb] = rows.spans[std::size_t(by0 + piece)];
        std::vector<std::array<std::uint64_t, 4>> sums(std::size_t(bx1 - bx0 + 1), {0, 0, 0, 0});
        for (int y = ya; y < yb; ++y) {
            const std::uint8_t *p = source.constScanLine(y) + std::size_t(xa) * 4;
            for (int x = xa; x < xb; ++x, p += 4) {
                auto &sum = sums[std::size_t(columns.block[std::size_t(x)] - bx0)];
                sum[0] += p[0];
                sum[1] += p[1];
                sum[2] += p[2];
                sum[3] += p[3];
            }
        }
        std::vector<std::array<std::uint8_t, 4>> averages(sums.size());
        for (std::size_t i = 0; i < sums.size(); ++i) {
            const auto [c0, c1] = columns.spans[std::size_t(bx0) + i];
            // A block cut by the picture's edge counts just the pixels it has. Adding n / 2 rounds
            // halves up: a sum of 1000 over 16 pixels gives 1008 / 16 = 63.
            const std::uint64_t n = std::uint64_t(c1 - c0) * std::uint64_t(yb - ya);
            for (int c = 0; c < 4; ++c)
                averages[i][std::size_t(c)] = static_cast<std::uint8_t>((sums[i][std::size_t(c)] + n / 2) / n);
        }
        // The block row is clipped to the region here, so pieces write separate output rows.
        for (int y = std::max(ya, r.top()); y < std::min(yb, r.bottom() + 1); ++y) {
            std::uint8_t *o = outRows(y - r.top());
            for (int x = r.left(); x <= r.right(); ++x, o += 4) {
                const auto &v = averages[std::size_t(columns.block[std::size_t(x)] - bx0)];
                o[0] = v[0];
                o[1] = v[1];
                o[2] = v[2];
                o[3] = v[3];
            }
        }
    }))
        return {};
    return out;
}

QImage Pixellate::blockAverages(const QImage &image, const QRectF &rect, int columnCount, int rowCount)
{
    // A NaN size passes the comparisons with 0, hence the separate finite checks.
    if (columnCount < 1 || rowCount < 1 || rect.width() <= 0 || rect.height() <= 0 || image.isNull()
        || !std::isfinite(rect.x()) || !std::isfinite(rect.y()) || !std::isfinite(rect.width())
        || !std::isfinite(rect.height()))
        return {};
    const QImage source = premultipliedRgba(image);
    QImage out(columnCount, rowCount, QImage::Format_RGBA8888_Premultiplied);
    if (out.isNull())
        return {};

    // Pixels along one axis overlapping part i of [start, start + length), with the overlap.
    struct Weight {
        int pixel;
        double weight;
    };
    auto weights = [](double start, double length, int parts, int limit) {
        std::vector<std::vector<Weight>> result(static_cast<std::size_t>(parts));
        for (int i = 0; i < parts; ++i) {
            // Ten pixels from 0 in four parts: part 1 covers 2.5 to 5, taking half of pixel 2 and
            // all of pixels 3 and 4.
            const double a = start + length * i / parts, b = start + length * (i + 1) / parts;
            for (int p = std::max(0, int(std::floor(a))); p < std::min(limit, int(std::ceil(b))); ++p) {
                const double w = std::min(b, p + 1.0) - std::max(a, double(p));
                if (w > 0)
                    result[std::size_t(i)].push_back({p, w});
            }
        }
        return result;
    };
    const auto wx = weights(rect.x(), rect.width(), columnCount, source.width());
    const auto wy = weights(rect.y(), rect.height(), rowCount, source.height());

    const WritableRows outRows(out);
    if (!FilterThreads::forEach(rowCount, [&](int j) {
        std::uint8_t *o = outRows(j);
        std::vector<std::array<double, 4>> sums(std::size_t(columnCount), {0, 0, 0, 0});
        double rowWeight = 0;
        for (const Weight &row : wy[std::size_t(j)]) {
            rowWeight += row.weight;
            const std::uint8_t *line = source.constScanLine(row.pixel);
            for (int i = 0; i < columnCount; ++i)
                for (const Weight &column : wx[std::size_t(i)]) {
                    const std::uint8_t *p = line + std::size_t(column.pixel) * 4;
                    const double w = row.weight * column.weight;
                    for (int c = 0; c < 4; ++c)
                        sums[std::size_t(i)][std::size_t(c)] += w * p[c];
                }
        }
        for (int i = 0; i < columnCount; ++i, o += 4) {
            double total = rowWeight;
            double columnWeight = 0;
            for (const Weight &column : wx[std::size_t(i)])
                columnWeight += column.weight;
            // Each weight is a row weight times a column weight, so their total is the product of
            // the two sums. It counts only area inside the picture: a part hanging over the edge
            // is not darkened, and one wholly outside has total 0 and becomes transparent.
            total *= columnWeight;
            for (int c = 0; c < 4; ++c)
                o[c] = total > 0 ? static_cast<std::uint8_t>(std::min(255.0, sums[std::size_t(i)][std::size_t(c)] / total + 0.5)) : 0;
            // Capped by the rounded alpha so the pixel stays valid premultiplied data.
            o[0] = std::min(o[0], o[3]);
            o[1] = std::min(o[1], o[3]);
            o[2] = std::min(o[2], o[3]);
        }
    }))
        return {};
    return out;
}

} // namespace Filters
