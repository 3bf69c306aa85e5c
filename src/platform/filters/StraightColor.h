#pragma once

#include <QImage>
#include <QRect>

#include <algorithm>
#include <cstdint>

namespace Filters {

// One pixel with its colour divided by alpha, components nominally 0 to 1 (stored sRGB values,
// never linearised). Colour filters work on this form so a half-transparent pixel comes out with
// the same colour as an opaque one; values may leave 0 to 1 between filters and are clamped only
// when written back.
struct StraightColor {
    float r = 0, g = 0, b = 0, a = 0;
    bool operator==(const StraightColor &) const = default;
};

// Rec. 709 luma, written so that a neutral grey gives exactly its own value.
inline float luma(const StraightColor &c)
{
    return c.g + 0.2126f * (c.r - c.g) + 0.0722f * (c.b - c.g);
}

inline float clampUnit(float v)
{
    return v > 0.f ? (v < 1.f ? v : 1.f) : 0.f;  // NaN becomes 0
}

// Halves up: every value passed here is non-negative.
inline std::uint8_t toByte(float v)
{
    return static_cast<std::uint8_t>(v * 255.f + 0.5f);
}

inline StraightColor unpremultiplied(const std::uint8_t *p)
{
    const float a = p[3];
    if (a == 0.f)
        return {};
    const float inv = 1.f / a;
    return {p[0] * inv, p[1] * inv, p[2] * inv, a * (1.f / 255.f)};
}

// Writes the colour premultiplied by its (clamped) alpha.
inline void storePremultiplied(const StraightColor &c, std::uint8_t *p)
{
    const std::uint8_t a = toByte(clampUnit(c.a));
    const float scale = a;
    p[0] = static_cast<std::uint8_t>(clampUnit(c.r) * scale + 0.5f);
    p[1] = static_cast<std::uint8_t>(clampUnit(c.g) * scale + 0.5f);
    p[2] = static_cast<std::uint8_t>(clampUnit(c.b) * scale + 0.5f);
    p[3] = a;
}

// The picture in the kernels' pixel format (a shallow copy when it already is).
inline QImage premultipliedRgba(const QImage &image)
{
    return image.format() == QImage::Format_RGBA8888_Premultiplied
        ? image
        : image.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
}

// A region in image coordinates (x right, y down, row 0 at the top) for a rectangle given in
// canvas coordinates (y up, origin at the bottom-left) over a picture `imageHeight` rows high.
inline QRect imageRectFromCanvas(const QRect &canvasRect, int imageHeight)
{
    return QRect(canvasRect.x(), imageHeight - canvasRect.y() - canvasRect.height(),
                 canvasRect.width(), canvasRect.height());
}

// Row pointers of a picture being written by several threads: bits() detaches once, here, on
// the calling thread (scanLine() on a shared QImage from many threads would race in detach()).
class WritableRows {
public:
    explicit WritableRows(QImage &image) : base(image.bits()), stride(image.bytesPerLine()) {}
    std::uint8_t *operator()(int y) const { return base + qsizetype(y) * stride; }

private:
    std::uint8_t *base;
    qsizetype stride;
};

// A copy of the region (clipped to the picture) in the kernels' format; null when nothing remains.
QImage croppedRegion(const QImage &image, const QRect &region);

} // namespace Filters
