/*
 * Checks the Noise filter against a second, plain implementation of the same grain and against
 * hashes pinned for one fixture. referenceNoise walks a picture in row order with a single
 * generator, and the tests demand equal bytes for the whole picture and for a region. The last
 * test does without the reference and checks limits of the result itself: alpha unchanged,
 * transparent pixels untouched and no colour above its alpha.
 */
#include "FilterFixtures.h"

#include "platform/filters/Noise.h"
#include "support/TestImages.h"

#include <gtest/gtest.h>

#include <cstdint>

using namespace Filters;
using namespace FilterFixtures;

namespace {

// The grain written out the plain way: one generator walked pixel by pixel.
QImage referenceNoise(const QImage &image, double amount, double color)
{
    QImage out = image.copy();
    std::uint64_t state = 0x9E3779B97F4A7C15ull;
    auto next = [&] {
        // SplitMix64: the state advances by a fixed odd step and the mixed copy is the output, so
        // the n-th draw depends on n alone.
        state += 0x9E3779B97F4A7C15ull;
        std::uint64_t z = state;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        z = z ^ (z >> 31);
        // The top 53 bits fit a double's mantissa exactly, giving a value in [0, 1).
        return double(z >> 11) * 0x1.0p-53;
    };
    for (int y = 0; y < out.height(); ++y) {
        std::uint8_t *p = out.scanLine(y);
        for (int x = 0; x < out.width(); ++x, p += 4) {
            const int A = p[3];
            // A transparent pixel takes no draw. Drawing here would shift the grain of all later
            // pixels.
            if (A == 0)
                continue;
            // The grey draw comes before the three colour ones, and with color 0 a pixel takes one
            // draw instead of four. This order is part of what is compared bit for bit.
            const double grey = (next() - 0.5) * (1 - color);
            double terms[3] = {0, 0, 0};
            if (color > 0)
                for (double &t : terms)
                    t = (next() - 0.5) * color;
            for (int c = 0; c < 3; ++c) {
                // Colours are premultiplied, so the offset shrinks with alpha: at amount 0.6 and
                // color 0 a draw of 0.75 adds 0.25 × 153 = 38.25 to an opaque channel, but about
                // 19.2 at alpha 128.
                double v = p[c] + (terms[c] + grey) * (amount * 255) * A / 255;
                // The upper bound is A, not 255, as a premultiplied channel may not exceed its
                // alpha. The cast below truncates.
                v = std::min(std::max(v, 0.0), double(A));
                p[c] = std::uint8_t(v);
            }
        }
    }
    return out;
}

std::uint64_t checksum(const QImage &image)
{
    std::uint64_t h = 1469598103934665603ull;  // FNV-1a over the bytes, row by row
    for (int y = 0; y < image.height(); ++y) {
        const std::uint8_t *p = image.constScanLine(y);
        // Counts width × 4 bytes and not the stride, so row padding stays out of the hash.
        for (int i = 0; i < image.width() * 4; ++i)
            h = (h ^ p[i]) * 1099511628211ull;
    }
    return h;
}

} // namespace

TEST(Noise, MatchesThePlainGeneratorBitForBit)
{
    const QImage picture = varied(37, 23, 11);
    for (double color : {0.0, 0.35, 1.0}) {
        const QImage out = Noise{0.6, color}.apply(picture, picture.rect());
        EXPECT_EQ(checksum(out), checksum(referenceNoise(picture, 0.6, color))) << color;
        EXPECT_EQ(checksum(out), checksum(Noise{0.6, color}.apply(picture, picture.rect())));  // the same twice
    }
    // A fixed fixture's grain is pinned down, so a change to the sequence cannot go unnoticed.
    EXPECT_EQ(checksum(Noise{0.2, 0}.apply(picture, picture.rect())), 0x4a4091adb06d458dull);
    EXPECT_EQ(checksum(Noise{0.5, 0.5}.apply(picture, picture.rect())), 0x5b59b14279f86c9bull);
}

TEST(Noise, RegionIsVisitedFromItsTopRow)
{
    const QImage picture = varied(30, 30, 3);
    const QRect region(4, 6, 15, 11);
    // The reference gets the cut-out, so its first draw belongs to the region's top-left corner;
    // the filter has to start its sequence there and not at the picture's corner.
    EXPECT_TRUE(TestImages::imagesNear(Noise{0.4, 0.2}.apply(picture, region),
                                       referenceNoise(picture.copy(region), 0.4, 0.2), 0));
}

TEST(Noise, LeavesTransparencyAndNeverPassesAlpha)
{
    const QImage picture = varied(64, 48, 5);
    const QImage out = Noise{1, 0.5}.apply(picture, picture.rect());
    const QImage grey = Noise{0.3, 0}.apply(picture, picture.rect());
    int equalDeltas = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const std::uint8_t *in = at(picture, x, y), *o = at(out, x, y), *g = at(grey, x, y);
            ASSERT_EQ(o[3], in[3]);
            if (in[3] == 0) {
                ASSERT_EQ(std::memcmp(in, o, 4), 0);
                continue;
            }
            for (int c = 0; c < 3; ++c)
                ASSERT_LE(o[c], o[3]);
            // Without colour the three channels move by one delta (up to truncation and clamping).
            const double d0 = g[0] - in[0], d1 = g[1] - in[1], d2 = g[2] - in[2];
            // A channel at 0 or at its alpha may have been cut short, so its delta no longer tells
            // the shared one.
            const bool clamped = g[0] == 0 || g[1] == 0 || g[2] == 0 || g[0] == in[3] || g[1] == in[3] || g[2] == in[3];
            if (!clamped) {
                ASSERT_NEAR(d0, d1, 1);
                ASSERT_NEAR(d0, d2, 1);
                ++equalDeltas;
            }
        }
    // Keeps the test from passing only because nearly all pixels were skipped as clamped or
    // transparent.
    EXPECT_GT(equalDeltas, 500);
}
