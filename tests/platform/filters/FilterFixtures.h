#pragma once

// Fixtures shared by the filter kernel tests.

#include <QImage>

#include <cstdint>
#include <random>

namespace FilterFixtures {

// Premultiplied pixels of every kind: opaque, half and barely visible, fully transparent.
inline QImage varied(int width, int height, std::uint32_t seed = 7)
{
    QImage image(width, height, QImage::Format_RGBA8888_Premultiplied);
    std::mt19937 random(seed);
    for (int y = 0; y < height; ++y) {
        std::uint8_t *p = image.scanLine(y);
        for (int x = 0; x < width; ++x, p += 4) {
            const int kind = int(random() % 4);
            const int a = kind == 0 ? 0 : kind == 1 ? 255 : kind == 2 ? 128 : int(random() % 256);
            for (int c = 0; c < 3; ++c)
                p[c] = std::uint8_t(a ? random() % (a + 1) : 0);
            p[3] = std::uint8_t(a);
        }
    }
    return image;
}

// A horizontal ramp of opaque greys: column x has value x (256 columns).
inline QImage greyRamp(int height = 2)
{
    QImage image(256, height, QImage::Format_RGBA8888_Premultiplied);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < 256; ++x) {
            std::uint8_t *p = image.scanLine(y) + x * 4;
            p[0] = p[1] = p[2] = std::uint8_t(x);
            p[3] = 255;
        }
    return image;
}

inline QImage solid(int width, int height, int r, int g, int b, int a)
{
    QImage image(width, height, QImage::Format_RGBA8888_Premultiplied);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint8_t *p = image.scanLine(y) + x * 4;
            p[0] = std::uint8_t(r);
            p[1] = std::uint8_t(g);
            p[2] = std::uint8_t(b);
            p[3] = std::uint8_t(a);
        }
    return image;
}

inline const std::uint8_t *at(const QImage &image, int x, int y)
{
    return image.constScanLine(y) + x * 4;
}

// Straight colour (rounded) of a premultiplied pixel.
inline int straight(const std::uint8_t *p, int channel)
{
    return p[3] ? int(p[channel] * 255.0 / p[3] + 0.5) : 0;
}

} // namespace FilterFixtures
