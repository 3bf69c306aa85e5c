/*
 * Runs the colour filters over small hand-made pictures and compares the resulting bytes with
 * values worked out by hand, with the untouched input or with a second run done another way.
 * Pictures are premultiplied RGBA, so the expected bytes are scaled by alpha, and straight()
 * undoes that scaling where the colour itself is judged. The helpers threshold and levels build
 * two adjustments out of a colour matrix, a clamp and, for levels, a gamma step, and hand them to
 * applyColorChain in that order. Other tests call a filter's apply on the whole picture or a
 * region and read pixels back through at().
 */
#include "FilterFixtures.h"

#include "platform/filters/ColorClamp.h"
#include "platform/filters/ColorControls.h"
#include "platform/filters/ColorInvert.h"
#include "platform/filters/ColorMatrix.h"
#include "platform/filters/ColorPosterize.h"
#include "platform/filters/DissolveTransition.h"
#include "platform/filters/ExposureAdjust.h"
#include "platform/filters/GammaAdjust.h"
#include "platform/filters/HueAdjust.h"
#include "platform/filters/SepiaTone.h"
#include "platform/filters/TemperatureAndTint.h"
#include "platform/filters/Vibrance.h"
#include "platform/filters/VignetteEffect.h"
#include "platform/filters/AutoEnhance.h"
#include "support/TestImages.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <set>

using namespace Filters;
using namespace FilterFixtures;

namespace {

// Turns a picture into black and white around a level from 0 to 255. The saturation of 0 comes
// first, so the three channels hold the luma; that is why the matrix may read red alone for every
// output channel. The clamp at the end cuts the very large matrix results back to the range 0 to
// 1.
QImage threshold(const QImage &image, double level)
{
    // Components run from 0 to 1, so one grey step becomes 1000 / 255, about 3.92, after the
    // matrix. For level 128 the bias is about -501.46: grey 127 gives -3.42 and clamps to 0, grey
    // 129 gives 4.42 and clamps to 1, and grey 128 itself lands on 0.5.
    const double b = level / -255 * 1000 + 0.5;
    ColorMatrix matrix;
    matrix.rVector = matrix.gVector = matrix.bVector = {1000, 0, 0, 0};
    // The alpha entry of the bias stays 0, so the shift touches colour only.
    matrix.biasVector = {b, b, b, 0};
    return applyColorChain(image, image.rect(), ColorControls{0, 0, 1}, matrix, ColorClamp{});
}

// Maps blackLevel to 0 and whiteLevel to 1 on a straight line, then bends the result with a gamma.
// The clamp stands before the gamma so that the gamma only gets values from 0 to 1, although
// inputs below blackLevel leave the matrix negative.
QImage levels(const QImage &image, double blackLevel, double whiteLevel, double midtones)
{
    // Keeps the span at least one grey step wide, so the division below never sees zero or a
    // negative width. With black 200 and white 100, top becomes 201 / 255 and the scale 255.
    const double black = blackLevel / 255, top = std::max(black + 1 / 255.0, whiteLevel / 255);
    const double scale = 1 / (top - black);
    ColorMatrix matrix;
    matrix.rVector = {scale, 0, 0, 0};
    matrix.gVector = {0, scale, 0, 0};
    matrix.bVector = {0, 0, scale, 0};
    // Together with the scale this computes (x - black) * scale: black gives 0 and top gives 1.
    matrix.biasVector = {-black * scale, -black * scale, -black * scale, 0};
    // Midtones of 100 give an exponent of 1, the neutral gamma. The value is a divisor and must
    // not be 0.
    return applyColorChain(image, image.rect(), matrix, ColorClamp{}, GammaAdjust{100 / midtones});
}

} // namespace

// Walks the grey ramp, where column and grey value are the same number, so v can be compared with
// the level directly.
TEST(ColorFilters, ThresholdFollowsTheFormulaAroundTheLevel)
{
    const QImage ramp = greyRamp();
    for (int level : {1, 64, 128, 200, 254}) {
        const QImage out = threshold(ramp, level);
        for (int v = 0; v < 256; ++v) {
            // Row 0 is enough, as the ramp's rows are identical.
            const std::uint8_t *p = at(out, v, 0);
            SCOPED_TRACE(testing::Message() << "level " << level << " grey " << v);
            EXPECT_EQ(p[0], p[1]);
            EXPECT_EQ(p[0], p[2]);
            if (v < level)
                EXPECT_EQ(p[0], 0);
            else if (v > level)
                EXPECT_EQ(p[0], 255);
            else  // 1000 × 0 + 0.5: mid grey, neither black nor white
                EXPECT_NEAR(p[0], 127.5, 0.5);
        }
    }
    // Colour is judged by its luma; transparency stays as it was.
    QImage mixed = solid(3, 1, 255, 0, 0, 255);  // red: luma 54
    // Stored as 100 at alpha 128, this pixel has a straight value of about 199. Judged on the
    // stored byte it would fall below 128 and turn black; judged on its colour it turns white,
    // which is stored as 128 at this alpha.
    mixed.scanLine(0)[4] = mixed.scanLine(0)[5] = mixed.scanLine(0)[6] = 100;
    mixed.scanLine(0)[7] = 128;  // half-transparent light grey
    // A fully transparent pixel has no colour to divide out, and its alpha must still come back as
    // 0.
    std::fill_n(mixed.scanLine(0) + 8, 4, 0);
    const QImage out = threshold(mixed, 128);
    EXPECT_EQ(at(out, 0, 0)[0], 0);
    EXPECT_EQ(at(out, 1, 0)[0], 128);
    EXPECT_EQ(at(out, 1, 0)[3], 128);
    EXPECT_EQ(at(out, 2, 0)[3], 0);
}

// With the levels the wrong way round the span shrinks to one grey step: 200 maps to 0 and 201 to
// 1, so the ramp splits right after 200.
TEST(ColorFilters, LevelsWithBlackAboveWhiteBecomeTwoTones)
{
    const QImage out = levels(greyRamp(), 200, 100, 100);
    for (int v = 0; v < 256; ++v)
        EXPECT_EQ(at(out, v, 0)[0], v <= 200 ? 0 : 255) << v;
}

// Neutral settings must return the same bytes, with a tolerance of 0. The random picture mixes
// alphas, so this also requires that dividing by alpha and multiplying again loses nothing, even
// for barely visible pixels.
TEST(ColorFilters, InitialValuesChangeNothing)
{
    const QImage picture = varied(61, 17);
    // The filters have different types and constructors, so each is wrapped in a function from
    // picture to picture and one loop can run them.
    const std::vector<std::pair<const char *, std::function<QImage(const QImage &)>>> cases = {
        {"levels", [](const QImage &i) { return levels(i, 0, 255, 100); }},
        {"exposure", [](const QImage &i) { return ExposureAdjust{0}.apply(i, i.rect()); }},
        {"tone", [](const QImage &i) { return ColorControls{1, 0, 1}.apply(i, i.rect()); }},
        {"hue", [](const QImage &i) { return HueAdjust(0).apply(i, i.rect()); }},
        {"warmth", [](const QImage &i) { return TemperatureAndTint({6500, 0}, {6500, 0}).apply(i, i.rect()); }},
        {"vibrance", [](const QImage &i) { return Vibrance{0}.apply(i, i.rect()); }},
        {"gamma", [](const QImage &i) { return GammaAdjust{1}.apply(i, i.rect()); }},
        {"sepia 0", [](const QImage &i) { return SepiaTone{0}.apply(i, i.rect()); }},
    };
    for (const auto &[name, run] : cases)
        EXPECT_TRUE(TestImages::imagesNear(run(picture), picture, 0)) << name;
}

// Collects the output values of the whole ramp and compares them as a set, which catches a missing
// level as well as an extra one. The running comparison with the previous value also demands that
// a brighter input never gives a darker output.
TEST(ColorFilters, PosterizeKeepsExactlyTheLevels)
{
    for (int n : {2, 3, 6, 32}) {
        const QImage out = ColorPosterize{double(n)}.apply(greyRamp(), QRect(0, 0, 256, 2));
        std::set<int> values;
        int previous = 0;
        for (int v = 0; v < 256; ++v) {
            const int o = at(out, v, 0)[0];
            values.insert(o);
            EXPECT_GE(o, previous);
            previous = o;
        }
        // The n levels are spread evenly with both ends included. For n = 3 they are 0, 127.5
        // rounded up to 128, and 255.
        std::set<int> expected;
        for (int k = 0; k < n; ++k)
            expected.insert(int(std::round(255.0 * k / (n - 1))));
        EXPECT_EQ(values, expected) << n << " levels";
    }
}

// Compares the half-transparent pixel in straight form, because inverting the premultiplied bytes
// against 255 would give colours larger than alpha. One byte step at alpha 128 is about two
// straight levels, hence the tolerance of 2.
TEST(ColorFilters, InvertMirrorsStraightColour)
{
    QImage image = solid(2, 1, 10, 20, 30, 255);
    std::uint8_t *half = image.scanLine(0) + 4;
    half[0] = 5, half[1] = 10, half[2] = 15, half[3] = 128;  // the same colour, half transparent
    const QImage out = ColorInvert{}.apply(image, image.rect());
    EXPECT_EQ(TestImages::pixel(out, 0, 0), QColor(245, 235, 225, 255));
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(straight(at(out, 1, 0), c), 255 - straight(half, c), 2);
    EXPECT_EQ(at(out, 1, 0)[3], 128);
}

// Blends the picture with its own grey version and expects the byte-wise mean, alpha included.
TEST(ColorFilters, GrayscaleAtHalfStrengthIsAnEvenMix)
{
    const QImage picture = varied(40, 9);
    const QImage grey = ColorControls{0, 0, 1}.apply(picture, picture.rect());
    const QImage half = DissolveTransition{0.5}.apply(picture, grey);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            for (int c = 0; c < 4; ++c) {
                // The mean of two bytes can end in .5, and either neighbour is then accepted.
                const double mean = (at(picture, x, y)[c] + at(grey, x, y)[c]) / 2.0;
                ASSERT_NEAR(at(half, x, y)[c], mean, 0.5) << x << "," << y;
            }
    // A mix of 1 must give exactly the second picture, and a mix below 0 must behave like 0 and
    // give exactly the first.
    EXPECT_TRUE(TestImages::imagesNear(DissolveTransition{1}.apply(picture, grey), grey, 0));
    EXPECT_TRUE(TestImages::imagesNear(DissolveTransition{-2}.apply(picture, grey), picture, 0));
    // The grey image has equal components, luma-weighted.
    const QImage colour = solid(1, 1, 0, 255, 0, 255);
    // Green carries about 0.7152 of the luma: 0.7152 * 255 is about 182.4, stored as 182.
    const QImage greyGreen = ColorControls{0, 0, 1}.apply(colour, colour.rect());
    EXPECT_EQ(TestImages::pixel(greyGreen, 0, 0), QColor(182, 182, 182));
}

// The angle is passed in radians, so 120 degrees are converted first. Pure red must become pure
// green at full strength, not merely a green of equal luma.
TEST(ColorFilters, HueTurnOfOneTwentyTurnsRedGreen)
{
    QImage image = solid(2, 1, 255, 0, 0, 255);
    std::uint8_t *half = image.scanLine(0) + 4;
    // Full red at alpha 128 in premultiplied form, which is why full green is expected as 128
    // rather than 255.
    half[0] = 128, half[1] = 0, half[2] = 0, half[3] = 128;
    const QImage out = HueAdjust(120 * std::numbers::pi / 180).apply(image, image.rect());
    EXPECT_EQ(TestImages::pixel(out, 0, 0), QColor(0, 255, 0, 255));
    const std::uint8_t *p = at(out, 1, 0);
    EXPECT_EQ(p[0], 0);
    EXPECT_EQ(p[1], 128);  // half-transparent green, not a darker green
    EXPECT_EQ(p[2], 0);
    EXPECT_EQ(p[3], 128);
}

// Every colour filter treats a half-transparent pixel like an opaque one of the same colour.
TEST(ColorFilters, HalfTransparentPixelsKeepTheOpaqueResult)
{
    // Settings strong enough to change the colours visibly. The vignette's point lies at y 1.0,
    // midway between the centres of the two rows, so its darkening is the same for a colour and
    // its transparent twin.
    const std::vector<std::pair<const char *, std::function<QImage(const QImage &)>>> cases = {
        {"invert", [](const QImage &i) { return ColorInvert{}.apply(i, i.rect()); }},
        {"controls", [](const QImage &i) { return ColorControls{1.6, 0.1, 1.4}.apply(i, i.rect()); }},
        {"sepia", [](const QImage &i) { return SepiaTone{0.8}.apply(i, i.rect()); }},
        {"posterize", [](const QImage &i) { return ColorPosterize{5}.apply(i, i.rect()); }},
        {"gamma", [](const QImage &i) { return GammaAdjust{0.5}.apply(i, i.rect()); }},
        {"hue", [](const QImage &i) { return HueAdjust(1.0).apply(i, i.rect()); }},
        {"warmth", [](const QImage &i) { return TemperatureAndTint({6500, 0}, {4000, 30}).apply(i, i.rect()); }},
        {"exposure", [](const QImage &i) { return ExposureAdjust{0.7}.apply(i, i.rect()); }},
        {"vibrance", [](const QImage &i) { return Vibrance{0.8}.apply(i, i.rect()); }},
        {"vignette", [](const QImage &i) { return VignetteEffect{QPointF(0, 1.0), 1, 0.6, 0.6}.apply(i, i.rect()); }},
        {"enhance", [](const QImage &i) { return AutoEnhance{0.1, 0.8, 1.1}.apply(i, i.rect()); }},
    };
    // Row 0 opaque, row 1 the same colours at alpha 128.
    QImage image(6, 2, QImage::Format_RGBA8888_Premultiplied);
    // Mixes strong colours with a neutral grey, black and a near-saturated yellow, so clamping at
    // the ends of the range is covered too.
    const int colours[6][3] = {{200, 40, 30}, {20, 140, 220}, {128, 128, 128}, {250, 250, 10}, {0, 0, 0}, {90, 60, 200}};
    for (int x = 0; x < 6; ++x)
        for (int c = 0; c < 3; ++c) {
            image.scanLine(0)[x * 4 + c] = std::uint8_t(colours[x][c]);
            // Premultiplies with rounding: 200 becomes 100 at alpha 128, which reads back as 199
            // rather than 200.
            image.scanLine(1)[x * 4 + c] = std::uint8_t(std::lround(colours[x][c] * 128 / 255.0));
            image.scanLine(0)[x * 4 + 3] = 255;
            image.scanLine(1)[x * 4 + 3] = 128;
        }
    for (const auto &[name, run] : cases) {
        const QImage out = run(image);
        for (int x = 0; x < 6; ++x) {
            EXPECT_EQ(at(out, x, 1)[3], 128) << name;
            // The opaque result needs no conversion, while the transparent one is divided by its
            // alpha. Rounding to 8 bits before and after the filter costs a level or so each time,
            // so 3 levels of difference are allowed.
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(straight(at(out, x, 1), c), at(out, x, 0)[c], 3) << name << " colour " << x;
        }
    }
}

// Checks only the direction of the channel gains, indexed red, green, blue, and not exact values.
// A lower target temperature raises red and cuts blue, a higher one does the reverse; a positive
// tint holds green under the other two and a negative one lifts it above them.
TEST(ColorFilters, WarmthAndTintMoveTheRightWay)
{
    const auto warm = TemperatureAndTint({6500, 0}, {3500, 0}).gains();
    EXPECT_GT(warm[0], 1.f);
    EXPECT_LT(warm[2], 0.9f);
    const auto cool = TemperatureAndTint({6500, 0}, {9500, 0}).gains();
    EXPECT_LT(cool[0], 1.f);
    EXPECT_GT(cool[2], 1.f);
    const auto magenta = TemperatureAndTint({6500, 0}, {6500, 60}).gains();
    EXPECT_LT(magenta[1], std::min(magenta[0], magenta[2]));
    const auto green = TemperatureAndTint({6500, 0}, {6500, -60}).gains();
    EXPECT_GT(green[1], std::max(green[0], green[2]));
}

// Builds pictures with a known grey range, so the black and white points found by analyse can be
// predicted.
TEST(ColorFilters, AutoEnhanceStretchesDullPicturesOnly)
{
    auto ramp = [](int from, int to) {
        QImage image(100, 4, QImage::Format_RGBA8888_Premultiplied);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 100; ++x) {
                std::uint8_t *p = image.scanLine(y) + x * 4;
                // Multiplies before the integer division, so column 0 gets `from` and column 99
                // gets exactly `to`. Dividing first would turn a range of 50 into a flat picture.
                p[0] = p[1] = p[2] = std::uint8_t(from + x * (to - from) / 99);
                p[3] = 255;
            }
        return image;
    };
    // A picture from 40 to 220: its ends become black and white.
    const QImage soft = ramp(40, 220);
    // The analysis and the application are separate steps; the result of the first holds the
    // settings used by the second.
    const QImage stretched = AutoEnhance::analyse(soft, soft.rect()).apply(soft, soft.rect());
    EXPECT_LE(at(stretched, 0, 0)[0], 3);
    EXPECT_GE(at(stretched, 99, 0)[0], 252);
    // A very dull one is stretched by at most 255 / 159.
    const QImage dull = ramp(100, 150);
    // The picture spans only 50 levels, but the window found is 207 - 48 = 159 levels wide, which
    // limits the stretch to about 1.6 times.
    const AutoEnhance limited = AutoEnhance::analyse(dull, dull.rect());
    EXPECT_NEAR(limited.black * 255, 48, 0.01);
    EXPECT_NEAR(limited.white * 255, 207, 0.01);
    // Greys get no saturation; a picture that already spans black to white stays as it is.
    QImage full = solid(100, 2, 0, 0, 0, 255);
    // Paints the right half white. Only three bytes per pixel are written, so alpha stays 255.
    for (int x = 50; x < 100; ++x)
        std::fill_n(full.scanLine(0) + x * 4, 3, 255), std::fill_n(full.scanLine(1) + x * 4, 3, 255);
    const AutoEnhance none = AutoEnhance::analyse(full, full.rect());
    EXPECT_EQ(none.black, 0);
    EXPECT_EQ(none.white, 1);
    EXPECT_TRUE(TestImages::imagesNear(none.apply(full, full.rect()), full, 0));
    // A fully transparent picture offers no colour to measure, and the analysis must fall back to
    // the default settings.
    EXPECT_EQ(AutoEnhance::analyse(solid(5, 5, 0, 0, 0, 0), QRect(0, 0, 5, 5)), AutoEnhance{});
}

// A region result has the region's size, with its top left pixel at 0, 0, and must equal the same
// cut from a whole-picture run. A region entirely outside the picture gives a null image.
TEST(ColorFilters, RegionResultCoversTheRegionOnly)
{
    const QImage picture = varied(30, 20);
    const QRect region(5, 3, 10, 7);
    const QImage out = ColorInvert{}.apply(picture, region);
    ASSERT_EQ(out.size(), region.size());
    EXPECT_TRUE(TestImages::imagesNear(out, ColorInvert{}.apply(picture, picture.rect()).copy(region), 0));
    EXPECT_TRUE(ColorInvert{}.apply(picture, QRect(40, 40, 5, 5)).isNull());

    // In place: the region changes to the same pixels, the rest stays.
    QImage inPlace = picture.copy();
    // Uses two filters, so the in-place route is checked on a chain as well.
    applyColorChainInPlace(inPlace, region, ColorControls{0.5, 0.1, 1.3}, GammaAdjust{0.7});
    EXPECT_TRUE(TestImages::imagesNear(inPlace.copy(region),
                                       applyColorChain(picture, region, ColorControls{0.5, 0.1, 1.3}, GammaAdjust{0.7}), 0));
    // Blanks the region in both copies, so the comparison that follows sees only the pixels
    // outside it. QRect::bottom() is the last row inside, hence the <= in the loop.
    QImage outside = inPlace.copy();
    QImage original = picture.copy();
    for (QImage *image : {&outside, &original})
        for (int y = region.top(); y <= region.bottom(); ++y)
            std::fill_n(image->scanLine(y) + region.left() * 4, region.width() * 4, 0);
    EXPECT_TRUE(TestImages::imagesNear(outside, original, 0));
}
