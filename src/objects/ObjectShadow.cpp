/*
 * Renders an object's drop shadow as a bitmap and reads and writes its three settings. Rendering
 * draws the object into a transparent bitmap at the shadow's position, copies the alpha into a
 * 16-bit plane, blurs that plane and writes it back as black. Three box blurs along the rows and
 * three along the columns stand in for a Gaussian, so the cost per pixel does not grow with the
 * blur.
 */
#include "objects/ObjectShadow.h"

#include "objects/KeyedDecoder.h"
#include "objects/KeyedEncoder.h"
#include "platform/CanvasPainter.h"
#include "platform/Rounding.h"

#include <QPainter>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

constexpr double maximumPixels = 16'000'000;

// Radii of three box blurs whose sum approximates a Gaussian of `sigma`. Their combined reach
// (the sum of the radii) stays within 3 sigma, so the shadow has faded to nothing inside the
// 1.5 × blur margin around the drawing and is never cut at the bitmap's edge.
std::array<int, 3> boxRadii(double sigma)
{
    // For sigma 2 the ideal width is 4.12, so the widths are 3 and 5; `m` is 1.5, rounds to 2 and
    // gives radii 1, 1 and 2.
    std::array<int, 3> radii{0, 0, 0};
    if (!(sigma > 0))
        return radii;
    const double ideal = std::sqrt(12 * sigma * sigma / 3 + 1);
    int lower = int(std::floor(ideal));
    // Widths must be odd, so that a box is centred on its pixel.
    if (lower % 2 == 0)
        --lower;
    const int upper = lower + 2;
    const double m = (12 * sigma * sigma - 3.0 * lower * lower - 12.0 * lower - 9) / (-4.0 * lower - 4);
    const long smaller = std::lround(m);
    for (int i = 0; i < 3; ++i)
        radii[i] = ((i < smaller ? lower : upper) - 1) / 2;
    return radii;
}

// One box pass along rows (stride 1) or columns, zero beyond the edges. Values carry 8
// fractional bits so six passes do not band.
void boxRows(const std::vector<std::uint16_t> &src, std::vector<std::uint16_t> &dst, int w, int h, int r)
{
    const std::uint32_t n = 2 * r + 1;
    for (int y = 0; y < h; ++y) {
        const std::uint16_t *in = src.data() + std::size_t(y) * w;
        std::uint16_t *out = dst.data() + std::size_t(y) * w;
        std::uint32_t sum = 0;
        // Starts the running sum with the window of pixel 0; each step then adds the pixel
        // entering on the right and drops the one leaving on the left.
        for (int x = 0; x <= std::min(r, w - 1); ++x)
            sum += in[x];
        for (int x = 0; x < w; ++x) {
            // Dividing by the full width even at the edges is what treats the outside as zero.
            // With r = 1, the row 0, 0, 768, 0, 0 becomes 0, 256, 256, 256, 0.
            out[x] = std::uint16_t((sum + n / 2) / n);
            if (x + r + 1 < w)
                sum += in[x + r + 1];
            if (x - r >= 0)
                sum -= in[x - r];
        }
    }
}

// The same running sum for columns, with one sum per column so that memory is walked row by row.
void boxColumns(const std::vector<std::uint16_t> &src, std::vector<std::uint16_t> &dst, int w, int h, int r)
{
    const std::uint32_t n = 2 * r + 1;
    std::vector<std::uint32_t> sums(w, 0);
    auto row = [&](int y) { return src.data() + std::size_t(y) * w; };
    for (int y = 0; y <= std::min(r, h - 1); ++y)
        for (int x = 0; x < w; ++x)
            sums[x] += row(y)[x];
    for (int y = 0; y < h; ++y) {
        std::uint16_t *out = dst.data() + std::size_t(y) * w;
        for (int x = 0; x < w; ++x)
            out[x] = std::uint16_t((sums[x] + n / 2) / n);
        if (y + r + 1 < h) {
            const std::uint16_t *add = row(y + r + 1);
            for (int x = 0; x < w; ++x)
                sums[x] += add[x];
        }
        if (y - r >= 0) {
            const std::uint16_t *sub = row(y - r);
            for (int x = 0; x < w; ++x)
                sums[x] -= sub[x];
        }
    }
}

// Each pass reads old values behind the pixel it writes, so it needs a second buffer; the swap
// makes its output the next input. A radius of 0 would change nothing and is skipped.
void blurPlane(std::vector<std::uint16_t> &plane, int w, int h, double sigma)
{
    const std::array<int, 3> radii = boxRadii(sigma);
    std::vector<std::uint16_t> scratch(plane.size());
    for (int r : radii) {
        if (r == 0)
            continue;
        boxRows(plane, scratch, w, h, r);
        plane.swap(scratch);
    }
    for (int r : radii) {
        if (r == 0)
            continue;
        boxColumns(plane, scratch, w, h, r);
        plane.swap(scratch);
    }
}

} // namespace

void ObjectShadow::encode(KeyedEncoder &encoder) const
{
    encoder.putReal(QStringLiteral("blur"), blur);
    encoder.putReal(QStringLiteral("distance"), distance);
    encoder.putReal(QStringLiteral("strength"), strength);
}

Result<ObjectShadow> ObjectShadow::decode(KeyedDecoder &decoder)
{
    // Braced initialisers run in order, so the keys are read in the order `encode` writes them.
    ObjectShadow shadow{
        .blur = decoder.real(QStringLiteral("blur")),
        .distance = decoder.real(QStringLiteral("distance")),
        .strength = decoder.real(QStringLiteral("strength")),
    };
    return decoder.finish(std::move(shadow));
}

std::optional<ObjectShadow::Rendered> ObjectShadow::render(const QRectF &bounds, double blur,
                                                           double distance, double strength,
                                                           const std::function<void(CanvasPainter &)> &draw)
{
    if (!Rounding::isFinite(bounds) || !std::isfinite(blur) || !std::isfinite(distance)
        || !std::isfinite(strength))
        return std::nullopt;
    strength = std::clamp(strength, 0.0, 1.0);

    // 0.7071 is 1/√2: a distance of 10 moves the shadow 7.07 right and 7.07 down.
    const double o = 0.7071 * distance;
    // 1.5 × blur is 3 sigma, the furthest the blur reaches; the extra 1 leaves room for the
    // drawing's soft edge.
    const double grow = 1.5 * blur + 1;
    const QRectF moved = bounds.normalized().translated(o, -o).adjusted(-grow, -grow, grow, grow);
    if (moved.width() < 0 || moved.height() < 0)
        return std::nullopt;  // a negative blur shrank it to nothing
    const std::optional<QRect> integral = Rounding::integralRect(moved);
    if (!integral || integral->width() < 1 || integral->height() < 1)
        return std::nullopt;
    const QRect R = *integral;
    const double w = R.width();
    const double h = R.height();
    // One factor for both sides keeps the proportions: 8000 by 4000 is 32 million pixels, so `k`
    // is 0.707 and the bitmap 5656 by 2828.
    const double k = std::min(1.0, std::sqrt(maximumPixels / (w * h)));
    const int bw = std::max(1, int(w * k));
    const int bh = std::max(1, int(h * k));

    QImage image(bw, bh, QImage::Format_RGBA8888_Premultiplied);
    if (image.isNull())
        return std::nullopt;
    image.fill(Qt::transparent);
    {
        // The drawing is drawn moved by the offset into the bitmap as one group: only its
        // combined coverage casts the shadow.
        QPainter painter(&image);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
        painter.scale(k, k);
        // The shift right is made here, in canvas units because the scale is already set; the
        // shift down comes from the raised top passed to the canvas painter.
        painter.translate(o - R.x(), 0);
        const double maxY = double(R.y()) + R.height();
        CanvasPainter canvas(&painter, maxY + o);
        if (draw)
            draw(canvas);
    }

    std::vector<std::uint16_t> plane(std::size_t(bw) * bh);
    for (int y = 0; y < bh; ++y) {
        // In this format byte 3 of a pixel is its alpha. Shifted by 8 bits, 255 becomes 65280,
        // which still fits 16 bits.
        const uchar *row = image.constScanLine(y);
        std::uint16_t *out = plane.data() + std::size_t(y) * bw;
        for (int x = 0; x < bw; ++x)
            out[x] = std::uint16_t(row[4 * x + 3] << 8);
    }
    // A context shadow's blur is twice the Gaussian's standard deviation.
    blurPlane(plane, bw, bh, std::max(blur, 0.0) * k / 2);

    // Takes off the 8 fractional bits and applies the strength in one step: 65280 at strength 0.5
    // gives 127.5, stored as 128.
    const double scale = strength / 256.0;
    for (int y = 0; y < bh; ++y) {
        uchar *row = image.scanLine(y);
        const std::uint16_t *in = plane.data() + std::size_t(y) * bw;
        for (int x = 0; x < bw; ++x) {
            row[4 * x] = row[4 * x + 1] = row[4 * x + 2] = 0;
            row[4 * x + 3] = uchar(std::lround(std::min(255.0, in[x] * scale)));
        }
    }
    // The rectangle keeps its full canvas size even when the bitmap was reduced, so drawing
    // stretches it back.
    return Rendered{image, QRectF(R)};
}
