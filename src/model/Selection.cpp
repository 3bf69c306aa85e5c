/*
 * Builds selections out of a grey mask, stored with row 0 at the top, and an outline and bounds in
 * canvas coordinates, where y goes up. A path is rasterised into a mask and kept as the outline; a
 * mask is traced to find its outline and bounds. Combining and inverting compute new mask bytes
 * and pass them through that same tracing, so a result without a pixel of at least half coverage
 * is no selection. The magic wand yields just a mask, found by comparing pixels with the clicked
 * one.
 */
#include "model/Selection.h"

#include "platform/CanvasPainter.h"
#include "platform/Rounding.h"

#include <QPainter>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// Decides what the traced outline and bounds take in. Fainter bytes stay in the mask as partial
// coverage.
constexpr uchar insideLevel = 128;

QImage blankMask(int width, int height)
{
    QImage mask(std::max(1, width), std::max(1, height), QImage::Format_Grayscale8);
    if (!mask.isNull())
        mask.fill(0);
    return mask;
}

// The mask as canvas-sized grey bytes: other formats and sizes are drawn in, as the tracing
// context would.
QImage normalisedMask(const QImage &mask, int width, int height)
{
    // The returned image shares its pixels with the argument, so a caller that writes needs its
    // own copy.
    if (mask.format() == QImage::Format_Grayscale8 && mask.width() == width && mask.height() == height)
        return mask;
    // A null mask stays null through both steps; callers test for that.
    QImage grey = mask.convertToFormat(QImage::Format_Grayscale8);
    if (grey.size() != QSize(width, height))
        grey = grey.scaled(width, height, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    return grey;
}


// Marks matching pixels in `mask` as `candidate` in one pass over the picture (a loop the
// compiler vectorises), so the fill below only looks at mask bytes.
constexpr uchar candidate = 1;

// gcc vectorises the two mask loops below only at -O3; clang does at -O2 and knows no such
// attribute.
#if defined(__clang__)
#define VECTORISED_LOOPS
#else
#define VECTORISED_LOOPS [[gnu::optimize("O3")]]
#endif

// Needs a bitmap of 32 bits per pixel and a mask of the same size; every mask byte is overwritten
// with 0 or 1.
template <typename Match>
VECTORISED_LOOPS void markCandidates(const QImage &bitmap, QImage &mask, Match matches)
{
    const int w = bitmap.width(), h = bitmap.height();
    const uchar *source = bitmap.constBits();
    const qsizetype sourceStride = bitmap.bytesPerLine();
    uchar *bits = mask.bits();
    const qsizetype stride = mask.bytesPerLine();
    for (int r = 0; r < h; ++r) {
        const std::uint32_t *p = reinterpret_cast<const std::uint32_t *>(source + r * sourceStride);
        uchar *m = bits + r * stride;
        for (int x = 0; x < w; ++x)
            m[x] = matches(p[x]) ? candidate : 0;
    }
}

// The contiguous fill over candidate bytes: pop a seed, extend its span left and right, mark
// it 255, then push one seed per run of candidates in the rows above and below, within the
// span only (so diagonal neighbours do not connect). Candidates left over are cleared.
// The first index from `from` up to `end` (exclusive) whose byte is not a candidate; eight
// bytes at a time where it can.
int candidateRunEnd(const uchar *m, int from, int end)
{
    // Eight candidate bytes read as one word; all bytes are equal, so byte order does not matter.
    // A run of 19 from index 0 takes two words to reach 16 and three single steps to 19.
    constexpr std::uint64_t ones = 0x0101010101010101ull;
    int x = from;
    while (x + 8 <= end) {
        std::uint64_t word;
        // Copied because m + x need not be aligned for a 64-bit read.
        std::memcpy(&word, m + x, 8);
        if (word != ones)
            break;
        x += 8;
    }
    while (x < end && m[x] == candidate)
        ++x;
    return x;
}

VECTORISED_LOOPS void clearCandidates(QImage &mask)
{
    const int w = mask.width(), h = mask.height();
    uchar *bits = mask.bits();
    const qsizetype stride = mask.bytesPerLine();
    for (int r = 0; r < h; ++r) {
        uchar *m = bits + r * stride;
        for (int x = 0; x < w; ++x)
            m[x] = m[x] == 255 ? 255 : 0;
    }
}

// Turns the candidates connected to the seed into 255. A filled span no longer holds candidates,
// so no pixel is filled twice and the loop ends.
void scanlineFill(QImage &mask, int px, int seedRow)
{
    const int w = mask.width(), h = mask.height();
    uchar *maskBits = mask.bits();
    const qsizetype maskStride = mask.bytesPerLine();
    std::vector<std::pair<int, int>> stack;
    stack.emplace_back(px, seedRow);
    while (!stack.empty()) {
        const auto [x, r] = stack.back();
        stack.pop_back();
        uchar *m = maskBits + r * maskStride;
        // Another seed may have filled this run since the seed was pushed.
        if (m[x] != candidate)
            continue;
        int left = x, right = x;
        while (left > 0 && m[left - 1] == candidate)
            --left;
        right = candidateRunEnd(m, x + 1, w) - 1;
        std::memset(m + left, 255, std::size_t(right - left + 1));
        for (const int nr : {r - 1, r + 1}) {
            if (nr < 0 || nr >= h)
                continue;
            const uchar *nm = maskBits + nr * maskStride;
            int c = left;
            while (c <= right) {
                // For a span 2 to 9 with candidates at 3 to 5 and 8 to 9 in this row, seeds go in
                // at 3 and 8. A run that reaches beyond the span is extended when its seed is
                // popped.
                if (nm[c] == candidate) {
                    stack.emplace_back(c, nr);
                    c = candidateRunEnd(nm, c + 1, right + 1);
                } else {
                    ++c;
                }
            }
        }
    }
    clearCandidates(mask);
}

} // namespace

std::optional<Selection> Selection::fromPath(const QPainterPath &path, bool antialias,
                                             double width, double height)
{
    const int w = std::max(1, Rounding::roundToInt(width, 1));
    const int h = std::max(1, Rounding::roundToInt(height, 1));
    // Without a rectangle inside the canvas there is no selection, and no mask is allocated.
    const auto bounds = Rounding::integralRectInside(path.boundingRect(), w, h);
    if (!bounds)
        return std::nullopt;
    QImage mask = blankMask(w, h);
    if (mask.isNull())
        return std::nullopt;
    QPainterPath filled = path;
    // The winding rule is set on a copy, so the stored outline keeps the caller's path and fill
    // rule.
    filled.setFillRule(Qt::WindingFill);
    {
        QPainter p(&mask);
        p.setRenderHint(QPainter::Antialiasing, antialias);
        // The path has y up while mask rows run down, so it is flipped while being filled.
        p.setTransform(CanvasGeometry::canvasToImage(h));
        p.fillPath(filled, Qt::white);
    }
    // These bounds come from the path's box, whereas fromMask takes them from the pixels.
    return Selection{mask, path, QRectF(*bounds)};
}

std::optional<Selection> Selection::fromMask(const QImage &source)
{
    const int w = std::max(1, source.width());
    const int h = std::max(1, source.height());
    // Only the format can change here, as the size is the source's own. A null source gives w = h
    // = 1 but still a null mask, hence no selection.
    const QImage mask = normalisedMask(source, w, h);
    if (mask.isNull())
        return std::nullopt;

    auto inside = [&](int x, int r) {
        // Everything beyond the mask counts as outside, so a selection touching the border gets an
        // edge there.
        if (x < 0 || x >= w || r < 0 || r >= h)
            return false;
        return mask.constScanLine(r)[x] >= insideLevel;
    };

    // Collects separate segments, not closed loops, so the outline can be stroked but filling it
    // covers nothing; the mask carries the area.
    QPainterPath outline;
    int minX = w, maxX = -1, minRow = h, maxRow = -1;

    // Horizontal edges: boundary i lies between memory rows i − 1 and i, at y = h − i.
    for (int i = 0; i <= h; ++i) {
        const uchar *above = i > 0 ? mask.constScanLine(i - 1) : nullptr;
        const uchar *below = i < h ? mask.constScanLine(i) : nullptr;
        int runStart = -1;
        for (int x = 0; x < w; ++x) {
            const bool a = above && above[x] >= insideLevel;
            const bool b = below && below[x] >= insideLevel;
            // Bounds are gathered from the row below the boundary alone, so each mask row is
            // counted once.
            if (b) {
                minX = std::min(minX, x);
                maxX = std::max(maxX, x);
                minRow = std::min(minRow, i);
                maxRow = std::max(maxRow, i);
            }
            // An edge runs wherever exactly one side is inside. With h = 4 and columns 2 to 4 of
            // row 1 inside, boundaries 1 and 2 give lines from x = 2 to 5 at y = 3 and y = 2.
            if (a != b) {
                if (runStart < 0)
                    runStart = x;
            } else if (runStart >= 0) {
                outline.moveTo(runStart, h - i);
                outline.lineTo(x, h - i);
                runStart = -1;
            }
        }
        // A run that reaches the right border has no later pixel to close it.
        if (runStart >= 0) {
            outline.moveTo(runStart, h - i);
            outline.lineTo(w, h - i);
        }
    }
    // No pixel reached the inside level, even if fainter coverage is present.
    if (maxX < 0)
        return std::nullopt;

    // Vertical edges: boundary x lies between columns x − 1 and x; row h is a sentinel that
    // closes every open run.
    std::vector<int> runStart(std::size_t(w) + 1, -1);
    for (int r = 0; r <= h; ++r) {
        for (int x = 0; x <= w; ++x) {
            // Rows are scanned one by one, so runs in many columns are open at once and each
            // boundary keeps its own start. In row h the edge is false, which closes them.
            const bool edge = r < h && inside(x - 1, r) != inside(x, r);
            int &start = runStart[std::size_t(x)];
            if (edge) {
                if (start < 0)
                    start = r;
            } else if (start >= 0) {
                outline.moveTo(x, h - start);
                outline.lineTo(x, h - r);
                start = -1;
            }
        }
    }

    // Row numbers turn into a bottom-left corner with y up: for h = 4 and row 1 alone, y is 4 - 1
    // - 1 = 2 and the height 1.
    const QRectF bounds(minX, h - maxRow - 1, maxX - minX + 1, maxRow - minRow + 1);
    return Selection{mask, outline, bounds};
}

std::optional<Selection> Selection::combined(const std::optional<Selection> &current,
                                             const Selection &added, SelectionMode mode)
{
    // With nothing selected, there is nothing to subtract from or intersect with.
    if (!current) {
        if (mode == SelectionMode::replace || mode == SelectionMode::add)
            return added;
        return std::nullopt;
    }
    if (mode == SelectionMode::replace)
        return added;

    // The current mask sets the size; the added one is scaled to it if it differs.
    const int w = current->mask.width(), h = current->mask.height();
    QImage result = normalisedMask(current->mask, w, h).copy();
    const QImage other = normalisedMask(added.mask, w, h);
    if (result.isNull() || other.isNull())
        return std::nullopt;
    for (int y = 0; y < h; ++y) {
        uchar *d = result.scanLine(y);
        const uchar *s = other.constScanLine(y);
        switch (mode) {
        case SelectionMode::add:
            // The larger byte wins instead of a sum, so two soft edges of 128 that overlap stay at
            // 128.
            for (int x = 0; x < w; ++x)
                d[x] = std::max(d[x], s[x]);
            break;
        case SelectionMode::intersect:
            for (int x = 0; x < w; ++x)
                d[x] = std::min(d[x], s[x]);
            break;
        case SelectionMode::subtract:
            // Black filled through the new mask as coverage: d·(1 − s/255), rounded.
            for (int x = 0; x < w; ++x) {
                // Subtracting 128 from 255 leaves 127, just below the inside level; a full 255
                // leaves 0.
                const std::uint32_t t = std::uint32_t(d[x]) * (255u - s[x]) + 128u;
                d[x] = uchar((t + (t >> 8)) >> 8);
            }
            break;
        case SelectionMode::replace:
            break;
        }
    }
    // The outline is traced anew and follows pixel edges, even where both inputs had smooth paths.
    return fromMask(result);
}

std::optional<Selection> Selection::inverted(const Selection &selection)
{
    // Inverts partial coverage too: 128 becomes 127 and falls outside the outline. A fully
    // selected canvas inverts to no selection.
    QImage result = selection.mask.convertToFormat(QImage::Format_Grayscale8).copy();
    if (result.isNull())
        return std::nullopt;
    for (int y = 0; y < result.height(); ++y) {
        uchar *d = result.scanLine(y);
        for (int x = 0; x < result.width(); ++x)
            d[x] = uchar(255 - d[x]);
    }
    return fromMask(result);
}

// Gives a mask of the source's size with 255 on matches and 0 elsewhere. `point` has y up, and its
// own pixel always matches, so a returned mask is never empty.
std::optional<QImage> magicWandMask(const QImage &source, int tolerance, bool contiguous, QPointF point)
{
    // NaN would pass the range check below, since its comparisons are all false, and then have no
    // valid int value.
    if (source.isNull() || !std::isfinite(point.x()) || !std::isfinite(point.y()))
        return std::nullopt;
    // Any 32-bit layout will do, because the reference is read from the same bitmap and bytes are
    // compared by position.
    const QImage bitmap = source.depth() == 32 ? source
                                               : source.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    const int w = bitmap.width(), h = bitmap.height();
    // Rounding down comes before the range check, so -0.5 becomes -1 and is refused instead of
    // being cut to 0.
    const double fx = std::floor(point.x()), fy = std::floor(point.y());
    if (fx < 0 || fy < 0 || fx >= w || fy >= h)
        return std::nullopt;
    const int px = int(fx), py = int(fy);

    QImage mask(w, h, QImage::Format_Grayscale8);
    if (mask.isNull())
        return std::nullopt;
    mask.fill(0);

    // In a picture 100 high, canvas row 0 is memory row 99.
    const int seedRow = h - 1 - py;
    uchar ref[4];
    std::memcpy(ref, bitmap.constScanLine(seedRow) + px * 4, 4);
    const int tol = std::max(0, tolerance);
    std::uint32_t refWord;
    std::memcpy(&refWord, ref, 4);

    if (!contiguous) {
        for (int r = 0; r < h; ++r) {
            const uchar *row = bitmap.constScanLine(r);
            uchar *m = mask.scanLine(r);
            for (int x = 0; x < w; ++x) {
                const uchar *p = row + x * 4;
                // Each channel must be within the tolerance by itself, alpha included: with a
                // reference of 100 and a tolerance of 10, 90 to 110 match.
                if (std::abs(int(p[0]) - ref[0]) <= tol && std::abs(int(p[1]) - ref[1]) <= tol
                    && std::abs(int(p[2]) - ref[2]) <= tol && std::abs(int(p[3]) - ref[3]) <= tol)
                    m[x] = 255;
            }
        }
        return mask;
    }

    // Scan-line fill with an explicit stack; one seed pushed per run of matching pixels.
    if (tol == 0) {
        // An exact match needs one comparison of the whole pixel.
        markCandidates(bitmap, mask, [refWord](std::uint32_t word) { return word == refWord; });
    } else {
        const int r0 = ref[0], r1 = ref[1], r2 = ref[2], r3 = ref[3];
        markCandidates(bitmap, mask, [=](std::uint32_t word) {
            const int d0 = int(word & 0xFF) - r0, d1 = int((word >> 8) & 0xFF) - r1;
            const int d2 = int((word >> 16) & 0xFF) - r2, d3 = int(word >> 24) - r3;
            // The plain & evaluates every test without branching, which suits the vectorised loop.
            return (d0 <= tol) & (d0 >= -tol) & (d1 <= tol) & (d1 >= -tol) & (d2 <= tol) & (d2 >= -tol)
                & (d3 <= tol) & (d3 >= -tol);
        });
    }
    // Keeps the matches connected to the clicked pixel and clears the others, so the mask ends
    // with 0 and 255 only.
    scanlineFill(mask, px, seedRow);
    return mask;
}
