#include "FilterFixtures.h"

#include "platform/filters/ColorClamp.h"
#include "platform/filters/ColorControls.h"
#include "platform/filters/ColorInvert.h"
#include "platform/filters/ColorMatrix.h"
#include "platform/filters/ColorPosterize.h"
#include "platform/filters/ExposureAdjust.h"
#include "platform/filters/GammaAdjust.h"
#include "platform/filters/HueAdjust.h"
#include "platform/filters/SepiaTone.h"
#include "platform/filters/TemperatureAndTint.h"
#include "platform/filters/Vibrance.h"
#include "support/TestImages.h"

#include <gtest/gtest.h>

#include <string>

using namespace Filters;
using namespace FilterFixtures;

namespace {

// Mixed alpha with runs of opaque pixels (whole rows, and groups inside the other rows), so
// the table for opaque groups, the four-pixel lanes and a row's padded end all take part. The
// odd width leaves a partial group at the end of every row.
QImage mixedFixture()
{
    QImage image = varied(67, 24, 11);
    for (int y = 0; y < image.height(); ++y) {
        std::uint8_t *p = image.scanLine(y);
        for (int x = 0; x < image.width(); ++x)
            if (y % 3 == 0 || (x / 8) % 3 == 1)
                p[x * 4 + 3] = 255;
    }
    return image;
}

// The plain scalar path: each pixel unpremultiplied, through the filters' own operator() in
// order, premultiplied again.
template <typename... Ops>
QImage scalarReference(const QImage &image, const Ops &...ops)
{
    QImage out(image.size(), QImage::Format_RGBA8888_Premultiplied);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            StraightColor c = unpremultiplied(image.constScanLine(y) + x * 4);
            ((c = ops(c)), ...);
            storePremultiplied(c, out.scanLine(y) + x * 4);
        }
    return out;
}

template <typename... Ops>
void expectFastMatchesScalar(const std::string &name, const Ops &...ops)
{
    SCOPED_TRACE(name);
    const QImage image = mixedFixture();
    const QImage fast = applyColorChain(image, image.rect(), ops...);
    EXPECT_TRUE(TestImages::imagesNear(fast, scalarReference(image, ops...), 0));

    // In place gives the same bytes, and so does any split of the work.
    QImage inPlace = image.copy();
    applyColorChainInPlace(inPlace, image.rect(), ops...);
    EXPECT_TRUE(TestImages::imagesNear(inPlace, fast, 0));
    FilterThreads::setLimit(1);
    const QImage oneThread = applyColorChain(image, image.rect(), ops...);
    FilterThreads::setLimit(0);
    EXPECT_TRUE(TestImages::imagesNear(oneThread, fast, 0));
    // A region starting at an odd column groups the pixels differently: same bytes.
    const QRect region(3, 1, 50, 20);
    EXPECT_TRUE(TestImages::imagesNear(applyColorChain(image, region, ops...), fast.copy(region), 0));
}

ColorMatrix thresholdMatrix(double level)
{
    const double b = level / -255 * 1000 + 0.5;
    ColorMatrix m;
    m.rVector = m.gVector = m.bVector = {1000, 0, 0, 0};
    m.biasVector = {b, b, b, 0};
    return m;
}

ColorMatrix levelsMatrix(double black, double top)
{
    const double scale = 1 / (top - black);
    ColorMatrix m;
    m.rVector = {scale, 0, 0, 0};
    m.gVector = {0, scale, 0, 0};
    m.bVector = {0, 0, scale, 0};
    m.biasVector = {-black * scale, -black * scale, -black * scale, 0};
    return m;
}

} // namespace

TEST(ColorFastPath, EveryColourFilterMatchesTheScalarPath)
{
    ColorMatrix mixing;
    mixing.rVector = {0.5, 0.3, 0.2, 0.1};
    mixing.gVector = {-0.2, 1.1, 0.1, 0};
    mixing.bVector = {0, 0.4, 0.7, -0.1};
    mixing.aVector = {0, 0, 0.2, 0.8};
    mixing.biasVector = {0.05, -0.02, 0, 0.1};
    ColorClamp alphaLimited;
    alphaLimited.minComponents = {0.1, 0, 0.2, 0.3};
    alphaLimited.maxComponents = {0.9, 0.8, 1, 0.7};
    ColorClamp inverted;  // bounds the wrong way round: the scalar code's choice decides
    inverted.minComponents = {0.7, 0, 0, 0};
    inverted.maxComponents = {0.3, 1, 1, 1};

    expectFastMatchesScalar("invert", ColorInvert{});
    expectFastMatchesScalar("controls", ColorControls{1.6, 0.1, 1.4});
    expectFastMatchesScalar("controls without saturation change", ColorControls{1, -0.1, 1.3});
    expectFastMatchesScalar("grayscale", ColorControls{0, 0, 1});
    expectFastMatchesScalar("grayscale with contrast", ColorControls{0, 0.05, 1.5});
    expectFastMatchesScalar("sepia", SepiaTone{0.8});
    expectFastMatchesScalar("matrix", mixing);
    expectFastMatchesScalar("diagonal matrix", levelsMatrix(0.1, 0.8));
    expectFastMatchesScalar("clamp with alpha", alphaLimited);
    expectFastMatchesScalar("clamp inverted", inverted);
    expectFastMatchesScalar("posterize", ColorPosterize{5});
    expectFastMatchesScalar("gamma", GammaAdjust{0.5});
    expectFastMatchesScalar("hue", HueAdjust(1.0));
    expectFastMatchesScalar("warmth", TemperatureAndTint({6500, 0}, {4000, 30}));
    expectFastMatchesScalar("exposure", ExposureAdjust{0.7});
    expectFastMatchesScalar("vibrance", Vibrance{0.8});
    for (double level : {1.0, 77.0, 128.0, 254.0})
        expectFastMatchesScalar("threshold " + std::to_string(level), ColorControls{0, 0, 1}, thresholdMatrix(level),
                                ColorClamp{});
    expectFastMatchesScalar("levels", levelsMatrix(20 / 255.0, 230 / 255.0), ColorClamp{}, GammaAdjust{1 / 1.2});
    expectFastMatchesScalar("per-channel chain", ExposureAdjust{-0.4}, ColorInvert{}, GammaAdjust{1.7},
                            ColorPosterize{7});
    expectFastMatchesScalar("mixed chain", GammaAdjust{0.8}, HueAdjust(2.0), mixing, ColorClamp{});
}
