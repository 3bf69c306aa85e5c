/*
 * Checks GaussianBlur against a slow double-precision Gaussian and against properties that a blur
 * must keep: total brightness, spread, flat areas and colour no larger than alpha. The accuracy
 * test names the method, sampled or recursive, while the other tests give only a sigma and take
 * the default choice. worstError draws a line of values as a grey picture, blurs it and compares
 * the middle row with referenceBlur.
 */
#include "FilterFixtures.h"

#include "platform/filters/GaussianBlur.h"
#include "support/TestImages.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <vector>

using namespace Filters;
using namespace FilterFixtures;
using Method = GaussianBlur::Method;

namespace {

// A reference Gaussian along one row in double precision: sampled, normalised, wide (6 sigma),
// edges clamped.
std::vector<double> referenceBlur(const std::vector<double> &line, double sigma)
{
    // At 6 sigma the weight has dropped to exp(-18), about 1.5e-8, so cutting the kernel there
    // cannot shift an 8-bit level noticeably. Sigma 0.5 gives a radius of 3 and 7 weights.
    const int radius = int(std::ceil(6 * sigma));
    std::vector<double> w(std::size_t(2 * radius + 1));
    double total = 0;
    // Stores the weight and adds it to the total in one step; k + radius shifts the index so that
    // it starts at 0.
    for (int k = -radius; k <= radius; ++k)
        total += w[std::size_t(k + radius)] = std::exp(-0.5 * k * k / (sigma * sigma));
    std::vector<double> out(line.size());
    const int n = int(line.size());
    for (int i = 0; i < n; ++i) {
        double s = 0;
        // Positions beyond an end repeat the end value, so the line does not darken towards its
        // borders.
        for (int k = -radius; k <= radius; ++k)
            s += w[std::size_t(k + radius)] * line[std::size_t(std::clamp(i + k, 0, n - 1))];
        // Dividing by the sum of the weights keeps a constant line constant, whatever the sampling
        // of the bell adds up to.
        out[std::size_t(i)] = s / total;
    }
    return out;
}

// A picture whose every row is `line` (opaque grey), blurred; returns the largest difference in
// levels from the rounded reference, along the middle row.
int worstError(const std::vector<double> &line, double sigma, Method method, int rows = 5)
{
    // The rows are identical, so the vertical part of the blur has nothing to change and a
    // one-dimensional reference is enough.
    const int width = int(line.size());
    QImage image(width, rows, QImage::Format_RGBA8888_Premultiplied);
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint8_t *p = image.scanLine(y) + x * 4;
            // The cast drops fractions, so `line` should hold whole values from 0 to 255 or the
            // reference would blur something else.
            p[0] = p[1] = p[2] = std::uint8_t(line[std::size_t(x)]);
            p[3] = 255;
        }
    const QImage out = GaussianBlur{sigma, method}.apply(image, image.rect());
    const std::vector<double> expected = referenceBlur(line, sigma);
    int worst = 0;
    for (int x = 0; x < width; ++x)
        worst = std::max(worst, std::abs(int(at(out, x, rows / 2)[0]) - int(std::lround(expected[std::size_t(x)]))));
    return worst;
}

} // namespace

// Error after 8-bit rounding against the double reference, on a step edge and a line impulse,
// for both methods where each applies.
TEST(GaussianBlur, StepAndImpulseStayWithinOneLevel)
{
    struct Case {
        double sigma;
        Method method;
    };
    // Sigma 3 appears with both methods, because that is where their tested ranges meet.
    const Case cases[] = {{0.5, Method::sampledKernel}, {1, Method::sampledKernel}, {2.5, Method::sampledKernel},
                          {3, Method::sampledKernel},   {3, Method::recursive},     {10, Method::recursive},
                          {50, Method::recursive},      {150, Method::recursive}};
    for (const Case &c : cases) {
        // Leaves at least 6 sigma on both sides of the middle, so the reference kernel around the
        // edge or impulse ends before the border. For sigma 150 the width is 1840 and the middle
        // 920, against a radius of 900.
        const int width = int(12 * c.sigma) + 40;
        std::vector<double> step(std::size_t(width), 0), impulse(std::size_t(width), 0);
        for (int x = width / 2; x < width; ++x)
            step[std::size_t(x)] = 255;
        impulse[std::size_t(width / 2)] = 255;
        const int stepError = worstError(step, c.sigma, c.method);
        const int impulseError = worstError(impulse, c.sigma, c.method);
        // Prints the measured errors even when the test passes, including those for sigma 0.5,
        // which the check below leaves out.
        std::printf("gaussian sigma %g %s: step %d, impulse %d levels\n", c.sigma,
                    c.method == Method::recursive ? "recursive" : "sampled", stepError, impulseError);
        // The sampled kernel below sigma 1 is widened on purpose (see the variance test).
        if (c.sigma >= 1) {
            EXPECT_LE(stepError, 1) << c.sigma;
            EXPECT_LE(impulseError, 1) << c.sigma;
        }
    }
}

// Treats the blurred column as a distribution: the sum of the levels shows that no brightness is
// lost, and the square root of the second moment over the sum is the sigma really applied.
TEST(GaussianBlur, ImpulseSpreadsWithTheExpectedSigma)
{
    for (double sigma : {0.5, 1.0, 2.0, 3.0, 5.0, 8.0}) {
        // A white column on black: its blurred profile is the kernel itself.
        const int width = int(16 * sigma) + 21, centre = width / 2;
        // The width is odd for these sigmas, so the column sits exactly in the middle with more
        // than 8 sigma of black on either side and no part of the bell is cut off.
        QImage image = solid(width, 3, 0, 0, 0, 255);
        for (int y = 0; y < 3; ++y)
            std::fill_n(image.scanLine(y) + centre * 4, 3, 255);
        const QImage out = GaussianBlur{sigma}.apply(image, image.rect());
        double sum = 0, moment = 0;
        for (int x = 0; x < width; ++x) {
            const double v = at(out, x, 1)[0];
            sum += v;
            moment += v * (x - centre) * (x - centre);
        }
        EXPECT_NEAR(sum, 255, 3) << sigma;
        // Rounding to 8 bits distorts the faint tails, so the allowance has a relative and a fixed
        // part: 0.13 for sigma 2.
        EXPECT_NEAR(std::sqrt(moment / sum), sigma, 0.05 * sigma + 0.03) << sigma;
        // And the spread is the same across: a dot spreads as a round bell.
        QImage dot = solid(width, width, 0, 0, 0, 255);
        std::fill_n(dot.scanLine(centre) + centre * 4, 3, 255);
        const QImage bell = GaussianBlur{sigma}.apply(dot, dot.rect());
        // Compares the pixel d to the right of the dot with the one d below it, about one sigma
        // out, where a difference between the horizontal and vertical spread would show.
        const int d = int(std::ceil(sigma));
        EXPECT_NEAR(at(bell, centre + d, centre)[0], at(bell, centre, centre + d)[0], 1) << sigma;
    }
}

// A blur of equal pixels must return the same bytes. Sigma 50 is larger than the picture itself,
// so the result then depends heavily on how pixels beyond the border are filled in.
TEST(GaussianBlur, FlatPictureStaysFlatUpToItsBorders)
{
    for (double sigma : {0.5, 2.0, 3.0, 10.0, 50.0})
        for (int alpha : {255, 128}) {
            // The colours are premultiplied by hand: at alpha 128 they become 100, 50 and 25.
            const QImage flat = solid(45, 31, 200 * alpha / 255, 100 * alpha / 255, 50 * alpha / 255, alpha);
            EXPECT_TRUE(TestImages::imagesNear(GaussianBlur{sigma}.apply(flat, flat.rect()), flat, 0))
                << sigma << " alpha " << alpha;
            // This region touches the left and bottom borders but has picture on its other two
            // sides, so both kinds of neighbour are needed.
            const QRect corner(0, 20, 12, 11);
            EXPECT_TRUE(TestImages::imagesNear(GaussianBlur{sigma}.apply(flat, corner), flat.copy(corner), 0));
        }
}

// Blurring a region must read the pixels around it; treating the region's own edge as a border
// would change the results near it. Below sigma 3 the bytes must be identical, from there on one
// level of difference is allowed.
TEST(GaussianBlur, RegionMatchesTheWholePictureBlur)
{
    const QImage picture = varied(90, 70);
    const QRect region(17, 9, 40, 33);
    for (double sigma : {1.5, 4.0, 12.0}) {
        const QImage whole = GaussianBlur{sigma}.apply(picture, picture.rect()).copy(region);
        EXPECT_TRUE(TestImages::imagesNear(GaussianBlur{sigma}.apply(picture, region), whole, sigma < 3 ? 0 : 1))
            << sigma;
    }
}

// A premultiplied colour above its alpha is not a valid pixel, and separate rounding of the
// channels could produce one, so the random picture is checked pixel by pixel at a small and a
// larger sigma.
TEST(GaussianBlur, ColourNeverPassesAlphaAndBadSigmaChangesNothing)
{
    const QImage picture = varied(50, 40);
    for (double sigma : {0.7, 6.0}) {
        const QImage out = GaussianBlur{sigma}.apply(picture, picture.rect());
        for (int y = 0; y < out.height(); ++y)
            for (int x = 0; x < out.width(); ++x)
                for (int c = 0; c < 3; ++c)
                    ASSERT_LE(at(out, x, y)[c], at(out, x, y)[3]);
    }
    // Zero, negative and NaN sigmas must return the picture unchanged. NaN compares false with
    // everything, so a test for sigma <= 0 alone would let it through.
    for (double sigma : {0.0, -3.0, std::nan("")})
        EXPECT_TRUE(TestImages::imagesNear(GaussianBlur{sigma}.apply(picture, picture.rect()), picture, 0));
}
