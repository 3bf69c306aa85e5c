/*
 * Checks the image adjustments at two levels: the pure functions that turn a kind, its values and
 * an image into a new image, and the model that previews and applies them to layers. The helpers
 * build small premultiplied RGBA images whose results can be worked out by hand, and the noise
 * kind is compared with a second implementation kept here. Tests of the model go through a harness
 * that counts edits and displays and holds the undo stack. Canvas coordinates start at the
 * bottom-left while image rows start at the top, so several expected positions are flipped.
 */
#include "ModelFixtures.h"

#include "model/Adjustment.h"
#include "objects/ColorString.h"
#include "support/TestImages.h"

#include <gtest/gtest.h>

#include <QPainterPath>

#include <cmath>
#include <limits>

using Kind = Adjustment::Kind;

namespace {

// Fills the image row by row from a flat list of R, G, B, A bytes that are already premultiplied.
// The list must hold at least w × h × 4 numbers, as the iterator is not checked against its end.
QImage rgba(int w, int h, std::initializer_list<int> px)
{
    QImage image(w, h, QImage::Format_RGBA8888_Premultiplied);
    auto it = px.begin();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 4; ++c)
                image.scanLine(y)[x * 4 + c] = uchar(*it++);
    return image;
}

// One opaque row with a pixel per level, so the x of a pixel is the position of its level in the
// list.
QImage greys(std::initializer_list<int> levels)
{
    QImage image(int(levels.size()), 1, QImage::Format_RGBA8888_Premultiplied);
    int x = 0;
    for (int v : levels) {
        uchar *p = image.scanLine(0) + x++ * 4;
        p[0] = p[1] = p[2] = uchar(v);
        p[3] = 255;
    }
    return image;
}

// Reads a stored byte, which is premultiplied: full red at alpha 128 reads as 128, not 255.
// Channels 0 to 3 are red, green, blue and alpha, and y counts memory rows from the top.
int byteAt(const QImage &image, int x, int y, int c)
{
    return image.constScanLine(y)[x * 4 + c];
}

// Uses a region that covers the image exactly, so the result has the same size and the region
// rules play no part.
QImage whole(Kind kind, std::vector<double> values, const QImage &image)
{
    return adjustImage(kind, values, image, QRectF(0, 0, image.width(), image.height()));
}

// A picture with every channel varying, for identities and mixes.
QImage varied(int w, int h)
{
    QImage image(w, h, QImage::Format_RGBA8888_Premultiplied);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uchar *p = image.scanLine(y) + x * 4;
            // Alpha is either 255 or from 60 to 249, so no pixel is fully transparent. Pixel (1,
            // 0) gets 60 + 7 = 67, and its red is 13 × 67 / 255 = 3 after integer division.
            // Scaling each colour by alpha keeps it at or below alpha, as the premultiplied format
            // requires.
            const int a = (x * 37 + y * 11) % 3 == 0 ? 255 : 60 + (x * 7 + y) % 190;
            p[0] = uchar((x * 13 + y * 5) % 256 * a / 255);
            p[1] = uchar((x * 3 + y * 29) % 256 * a / 255);
            p[2] = uchar((x * 71 + y * 17) % 256 * a / 255);
            p[3] = uchar(a);
        }
    return image;
}

// The grain as the plain loop makes it: one SplitMix64 from its seed, memory rows from the top.
QImage referenceNoise(const QImage &source, double amount, double color)
{
    QImage out = source.copy();
    // The state runs on through the whole image, so each pixel's grain depends on how many draws
    // came before it. Any change in the order or number of draws changes all the grain that
    // follows.
    std::uint64_t state = 0x9E3779B97F4A7C15ull;
    auto draw = [&] {
        state += 0x9E3779B97F4A7C15ull;
        std::uint64_t z = state;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        z = z ^ (z >> 31);
        // Keeps the top 53 bits, as many as a double holds exactly, and scales them to 0 up to but
        // not including 1.
        return double(z >> 11) * 0x1.0p-53;
    };
    for (int y = 0; y < out.height(); ++y)
        for (int x = 0; x < out.width(); ++x) {
            uchar *p = out.scanLine(y) + x * 4;
            const int A = p[3];
            // Skipped before any draw, so a transparent pixel does not move the sequence on.
            if (A == 0)
                continue;
            // The grey draw comes first and is taken even when color is 1 and its share is zero. A
            // pixel thus takes one draw without colour and four with it: grey, red, green, blue.
            const double grey = (draw() - 0.5) * (1 - color);
            double terms[3] = {0, 0, 0};
            if (color > 0)
                for (double &t : terms)
                    t = (draw() - 0.5) * color;
            for (int c = 0; c < 3; ++c) {
                // The grain is scaled by alpha because the bytes are premultiplied. With amount
                // 0.4 an opaque pixel moves by at most 0.5 × 0.4 × 255 = 51, and one at alpha 128
                // by about 25.6.
                double v = p[c] + (terms[c] + grey) * (amount * 255) * A / 255;
                // The upper limit is alpha rather than 255, which keeps the pixel valid as
                // premultiplied. The cast below then cuts the fraction off instead of rounding,
                // and a bit-exact comparison depends on that.
                v = std::clamp(v, 0.0, double(A));
                p[c] = uchar(v);
            }
        }
    return out;
}

// Mixes in every pixel byte in row order, so a moved value changes the result as well as a changed
// one. The unsigned multiplication wraps, which is well defined.
std::uint64_t checksum(const QImage &image)
{
    std::uint64_t h = 1469598103934665603ull;
    for (int y = 0; y < image.height(); ++y)
        for (int i = 0; i < image.width() * 4; ++i)
            h = (h ^ image.constScanLine(y)[i]) * 1099511628211ull;
    return h;
}

} // namespace

// The rows stand in the order of allCases, so moving or adding a kind must be matched here. Raw
// values are checked in both directions, from kind to text and back.
TEST(AdjustmentKinds, TableOfTheEighteenKinds)
{
    // kind, raw value, title, heading, parameters as "title lower..upper initial unit".
    struct Case {
        Kind kind;
        const char *raw, *title, *heading;
        QStringList params;
    };
    // Each parameter is compared as one line of text. The format puts a space before the unit, so
    // a parameter without a unit ends in a space, as in "Level 0..255 128 ".
    const std::vector<Case> cases{
        {Kind::blur, "blur", "Blur", "Filters", {"Radius 1..100 6 px"}},
        {Kind::motionBlur, "motionBlur", "Motion Blur", "Filters", {"Distance 1..200 20 px", "Angle 0..360 0 °"}},
        {Kind::pixelate, "pixelate", "Pixelate", "Filters", {"Block 2..100 10 px"}},
        {Kind::noise, "noise", "Noise", "Filters", {"Amount 1..100 20 %", "Color 0..100 0 %"}},
        {Kind::sharpen, "sharpen", "Sharpen", "Filters", {"Amount 1..300 80 %", "Radius 1..20 3 px"}},
        {Kind::invert, "invert", "Invert Colors", "Filters", {}},
        {Kind::grayscale, "grayscale", "Black & White", "Filters", {"Strength 0..100 100 %"}},
        {Kind::sepia, "sepia", "Sepia", "Filters", {"Strength 0..100 80 %"}},
        {Kind::threshold, "threshold", "Threshold", "Filters", {"Level 0..255 128 "}},
        {Kind::posterize, "posterize", "Posterize", "Filters", {"Levels 2..32 6 "}},
        {Kind::vignette, "vignette", "Vignette", "Filters", {"Strength 0..100 60 %", "Size 10..200 100 %"}},
        {Kind::tone, "tone", "Brightness & Contrast", "Adjustments",
         {"Brightness -100..100 0 ", "Contrast -100..100 0 ", "Saturation -100..100 0 "}},
        {Kind::levels, "levels", "Levels", "Adjustments", {"Black 0..254 0 ", "White 1..255 255 ", "Midtones 10..300 100 %"}},
        {Kind::hue, "hue", "Hue Shift", "Adjustments", {"Shift -180..180 0 °"}},
        {Kind::warmth, "warmth", "Warmth & Tint", "Adjustments", {"Warmth -100..100 0 ", "Tint -100..100 0 "}},
        {Kind::exposure, "exposure", "Exposure", "Adjustments", {"Stops -300..300 0 "}},
        {Kind::vibrance, "vibrance", "Vibrance", "Adjustments", {"Amount -100..100 0 "}},
        {Kind::enhance, "enhance", "Auto Enhance", "Adjustments", {"Strength 0..100 100 %"}},
    };
    // Stops the test on a different count, since the loop uses the same index for both lists.
    ASSERT_EQ(allCases<Kind>().size(), qsizetype(cases.size()));
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case &c = cases[i];
        EXPECT_EQ(allCases<Kind>()[qsizetype(i)], c.kind);
        EXPECT_EQ(rawValue(c.kind), QString::fromUtf8(c.raw));
        EXPECT_EQ(fromRawValue<Kind>(QString::fromUtf8(c.raw)), c.kind);
        EXPECT_EQ(title(c.kind), QString::fromUtf8(c.title));
        EXPECT_EQ(heading(c.kind), QString::fromUtf8(c.heading)) << c.raw;
        QStringList described;
        std::vector<double> initial;
        for (const auto &p : params(c.kind)) {
            described << QStringLiteral("%1 %2..%3 %4 %5").arg(p.title).arg(p.lower).arg(p.upper).arg(p.initial).arg(p.unit);
            initial.push_back(p.initial);
        }
        EXPECT_EQ(described, c.params) << c.raw;
        EXPECT_EQ(initialValues(c.kind), initial);
    }
    // Raw values are matched with their case: "blur" is a kind, "Blur" is not.
    EXPECT_FALSE(fromRawValue<Kind>(u"Blur"));
    EXPECT_FALSE(fromRawValue<Kind>(u""));
}

TEST(AdjustmentKinds, OneReaderForEveryValue)
{
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(Adjustment::value(Kind::noise, {50}, 1), 0);             // missing: initial
    EXPECT_EQ(Adjustment::value(Kind::noise, {nan, 40}, 0), 20);       // not a number: initial
    // Infinity is not limited to the upper end, 100, but counts as no number and gives the initial
    // 20.
    EXPECT_EQ(Adjustment::value(Kind::noise, {inf, 40}, 0), 20);
    EXPECT_EQ(Adjustment::value(Kind::noise, {500, -3}, 0), 100);      // limited to the range
    // Each value is limited to the range of its own parameter: -3 becomes 0, the lowest colour,
    // while 500 in the first place becomes 100, the highest amount.
    EXPECT_EQ(Adjustment::value(Kind::noise, {500, -3}, 1), 0);
    EXPECT_EQ(Adjustment::value(Kind::levels, {0, 255, 0}, 2), 10);    // midtones never reach 0

    // Midtones of 0 would make a power of 100 / 0; they read as the lowest midtones instead.
    const QImage ramp = greys({0, 40, 90, 128, 200, 255});
    EXPECT_TRUE(TestImages::imagesNear(whole(Kind::levels, {0, 255, 0}, ramp), whole(Kind::levels, {0, 255, 10}, ramp)));
}

// The rules apply to the values as they are read, after missing ones are filled in and the others
// limited. So {} has no effect for tone, which starts at zeros, but has one for grayscale, which
// starts at 100. A grayscale of -5 reads as 0 and does nothing. Kinds such as blur, invert and
// threshold have an effect even at their lowest or initial values.
TEST(AdjustmentKinds, NoEffectRules)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        Kind kind;
        std::vector<double> values;
        bool noEffect;
    };
    const std::vector<Case> cases{
        {Kind::tone, {0, 0, 0}, true},       {Kind::tone, {0, 0, 1}, false},
        {Kind::tone, {}, true},              {Kind::tone, {nan, 0, 0}, true},
        {Kind::levels, {0, 255, 100}, true}, {Kind::levels, {0, 254, 100}, false},
        {Kind::hue, {0}, true},              {Kind::hue, {30}, false},
        {Kind::warmth, {0, 0}, true},        {Kind::exposure, {0}, true},
        {Kind::exposure, {1}, false},        {Kind::vibrance, {0}, true},
        {Kind::grayscale, {0}, true},        {Kind::grayscale, {}, false},
        {Kind::grayscale, {-5}, true},       {Kind::sepia, {0}, true},
        {Kind::vignette, {0, 50}, true},     {Kind::vignette, {10, 50}, false},
        {Kind::enhance, {0}, true},          {Kind::enhance, {1}, false},
        {Kind::blur, {1}, false},            {Kind::invert, {}, false},
        {Kind::threshold, {128}, false},     {Kind::threshold, {0}, false},
        {Kind::noise, {}, false},            {Kind::posterize, {6}, false},
        {Kind::pixelate, {10}, false},       {Kind::motionBlur, {20, 0}, false},
        {Kind::sharpen, {80, 3}, false},
    };
    for (const Case &c : cases) {
        Adjustment a{c.kind, c.values, false, false};
        EXPECT_EQ(a.hasNoEffect(), c.noEffect) << rawValue(c.kind).toStdString() << " " << c.values.size();
    }
}

TEST(AdjustImage, BlurSpreadsByHalfTheRadiusAndKeepsFlatBorders)
{
    // A vertical white line on black: the spread along a row is the 1-D kernel.
    for (double radius : {1.0, 6.0, 20.0}) {
        // The line stands at column 80 with 80 columns on either side. The widest case has a
        // spread of 10 pixels, so its tails fit well inside and the borders do not disturb the
        // sums.
        const int w = 161;
        QImage line = TestImages::filled(w, 3, Qt::black);
        // Only the three colour bytes are set, as alpha is already 255. All three rows get the
        // same line, so blurring down the columns changes nothing and the middle row shows the
        // horizontal kernel alone.
        for (int y = 0; y < 3; ++y)
            std::fill_n(line.scanLine(y) + (w / 2) * 4, 3, uchar(255));
        const QImage out = whole(Kind::blur, {radius}, line);
        double sum = 0, moment = 0;
        for (int x = 0; x < w; ++x) {
            const double v = byteAt(out, x, 1, 0);
            sum += v;
            moment += v * (x - w / 2) * (x - w / 2);
        }
        // The square root of the second moment over the sum is the measured standard deviation.
        // For radius 6 it must be 3 within 3 × 0.08 + 0.04 = 0.28. The fixed 0.04 leaves room for
        // byte rounding, which weighs most at radius 1.
        const double sigma = radius * 0.5;
        EXPECT_NEAR(sum, 255, 255 * 0.03) << radius;
        EXPECT_NEAR(std::sqrt(moment / sum), sigma, sigma * 0.08 + 0.04) << radius;
    }
    // Flat pictures stay flat up to their borders, for the blurs that read around the region.
    const QImage flat = TestImages::filled(37, 23, QColor(200, 80, 30, 255));
    // The large radii reach far past the 37 × 23 picture. If the outside counted as transparent or
    // black, the edges would change. A block of 7 divides neither side, so pixelate also has
    // partial blocks to average.
    for (auto [kind, values] : std::vector<std::pair<Kind, std::vector<double>>>{
             {Kind::blur, {100}}, {Kind::motionBlur, {200, 33}}, {Kind::sharpen, {300, 20}}, {Kind::pixelate, {7}}})
        EXPECT_TRUE(TestImages::imagesNear(whole(kind, values, flat), flat)) << rawValue(kind).toStdString();
}

TEST(AdjustImage, ColourKindsAtTheirParameters)
{
    // Threshold at 128: a grey exactly at the level is mid grey, not black or white.
    const QImage t = whole(Kind::threshold, {128}, greys({0, 127, 128, 129, 255}));
    EXPECT_EQ(byteAt(t, 1, 0, 0), 0);
    EXPECT_NEAR(byteAt(t, 2, 0, 0), 128, 1);
    EXPECT_EQ(byteAt(t, 3, 0, 0), 255);
    EXPECT_EQ(byteAt(t, 4, 0, 1), 255);
    // Transparency stays: a half-transparent light grey becomes half-transparent white.
    const QImage halfGrey = rgba(1, 1, {100, 100, 100, 128});
    // The level is compared with the straight colour, not the stored byte. The stored 100 at alpha
    // 128 is a straight 199, above the level, so the pixel turns white, stored as 128. Comparing
    // the stored 100 with 128 would give black.
    const QImage th = whole(Kind::threshold, {128}, halfGrey);
    EXPECT_EQ(byteAt(th, 0, 0, 3), 128);
    EXPECT_EQ(byteAt(th, 0, 0, 0), 128);

    // Levels with black 200 above white 100: the range is 200 to 201, nearly two tones.
    const QImage l = whole(Kind::levels, {200, 100, 100}, greys({100, 199, 200, 201, 250}));
    EXPECT_EQ(byteAt(l, 0, 0, 0), 0);
    EXPECT_EQ(byteAt(l, 1, 0, 0), 0);
    EXPECT_EQ(byteAt(l, 2, 0, 0), 0);
    EXPECT_EQ(byteAt(l, 3, 0, 0), 255);
    EXPECT_EQ(byteAt(l, 4, 0, 0), 255);

    // Posterize: 2.5 levels round away from zero to 3.
    const QImage p = whole(Kind::posterize, {2.5}, greys({0, 60, 100, 170, 220, 255}));
    for (int x = 0; x < 6; ++x)
    {
        EXPECT_TRUE(byteAt(p, x, 0, 0) == 0 || byteAt(p, x, 0, 0) == 128 || byteAt(p, x, 0, 0) == 255)
            << byteAt(p, x, 0, 0);
    }
    // Three levels lie at 0, 127.5 and 255. Grey 100 is 100 / 255 × 2 = 0.78 steps, which rounds
    // to the middle one, stored as 128. Grey 60 is 0.47 steps and falls to 0.
    EXPECT_EQ(byteAt(p, 2, 0, 0), 128);

    // Invert: straight colour mirrored, alpha kept.
    const QImage inv = whole(Kind::invert, {}, rgba(2, 1, {10, 200, 30, 255, 128, 0, 0, 128}));
    EXPECT_EQ(TestImages::pixel(inv, 0, 0), QColor(245, 55, 225));
    EXPECT_EQ(byteAt(inv, 1, 0, 3), 128);
    // The second pixel is full red at half transparency, so its inverse is full cyan at the same
    // alpha, with 128 as the stored value of a full channel. Mirroring the stored bytes against
    // 255 would give 127, 255, 255, and two of those exceed alpha.
    EXPECT_EQ(byteAt(inv, 1, 0, 0), 0);
    EXPECT_EQ(byteAt(inv, 1, 0, 1), 128);

    // Black & White at 50: halfway between the picture and its grey version.
    const QImage picture = varied(40, 9);
    const QImage grey = whole(Kind::grayscale, {100}, picture);
    const QImage half = whole(Kind::grayscale, {50}, picture);
    for (int y = 0; y < picture.height(); ++y)
        for (int i = 0; i < picture.width() * 4; ++i)
        {
            // Covers alpha as well as the colours. The tolerance of 1 is for the rounding of the
            // two results to bytes.
            ASSERT_NEAR(half.constScanLine(y)[i], (picture.constScanLine(y)[i] + grey.constScanLine(y)[i]) / 2.0, 1);
        }

    // Identities at the initial values.
    EXPECT_TRUE(TestImages::imagesNear(whole(Kind::exposure, initialValues(Kind::exposure), picture), picture));
    EXPECT_TRUE(TestImages::imagesNear(whole(Kind::levels, initialValues(Kind::levels), picture), picture));

    // A hue turn of +120 makes half-transparent red half-transparent green, not darker green.
    const QImage reds = rgba(2, 1, {255, 0, 0, 255, 128, 0, 0, 128});
    const QImage turned = whole(Kind::hue, {120}, reds);
    // These are straight colours with alpha divided out, so both pixels should show nearly the
    // same green although their stored bytes differ by about half.
    const QColor opaque = TestImages::pixel(turned, 0, 0), halfway = TestImages::pixel(turned, 1, 0);
    EXPECT_GT(opaque.green(), 200);
    EXPECT_NEAR(halfway.green(), opaque.green(), 2);
    EXPECT_NEAR(halfway.red(), opaque.red(), 2);
    EXPECT_EQ(halfway.alpha(), 128);
}

TEST(AdjustImage, RegionIsInCanvasCoordinates)
{
    const QImage picture = varied(20, 10);
    // The bottom-left 5 × 3 of the canvas is the bottom rows of memory.
    const QImage out = adjustImage(Kind::invert, {}, picture, QRectF(0.5, 0.2, 4, 2.5));
    ASSERT_EQ(out.size(), QSize(5, 3));
    EXPECT_TRUE(TestImages::imagesNear(out, whole(Kind::invert, {}, picture).copy(0, 7, 5, 3)));
    // Under one pixel, or outside: the image itself at full size.
    EXPECT_EQ(adjustImage(Kind::invert, {}, picture, QRectF(3, 3, 0, 5)).size(), picture.size());
    // The region starts at x 30, past the picture's width of 20, so nothing overlaps and the
    // pixels come back unchanged.
    EXPECT_EQ(adjustImage(Kind::invert, {}, picture, QRectF(30, 3, 5, 5)), picture);

    // Pixelate: blocks start at the region's bottom-left, so the partial ones are at the top.
    QImage rows(8, 10, QImage::Format_RGBA8888_Premultiplied);
    rows.fill(Qt::white);
    for (int y = 0; y < 10; ++y)
        rows.scanLine(y)[0] = uchar(y * 20);  // red differs by memory row
    // Counted from the bottom, blocks of 4 over 10 rows cover memory rows 6 to 9, 2 to 5, and the
    // remaining 0 and 1. The checks compare rows on both sides of the two block edges.
    const QImage blocks = whole(Kind::pixelate, {4}, rows);
    EXPECT_EQ(byteAt(blocks, 0, 0, 0), byteAt(blocks, 0, 1, 0));  // memory rows 0 and 1: the top part
    EXPECT_NE(byteAt(blocks, 0, 1, 0), byteAt(blocks, 0, 2, 0));
    EXPECT_EQ(byteAt(blocks, 0, 2, 0), byteAt(blocks, 0, 5, 0));
    EXPECT_NE(byteAt(blocks, 0, 5, 0), byteAt(blocks, 0, 6, 0));
}

TEST(AdjustImage, NoiseIsTheGeneratorsGrainBitForBit)
{
    QImage picture = varied(53, 31);
    // varied has no fully transparent pixels, so eleven are added, one in every fifth column. They
    // show whether draws are skipped: a single extra draw would shift the grain of all later
    // pixels.
    for (int x = 0; x < 53; x += 5)
        std::fill_n(picture.scanLine(x % 31) + x * 4, 4, uchar(0));  // transparent pixels take no draw
    for (double color : {0.0, 0.35}) {
        // The kind takes percentages while referenceNoise takes fractions, so 40 here matches 0.4
        // there.
        const QImage once = whole(Kind::noise, {40, color * 100}, picture);
        const QImage twice = whole(Kind::noise, {40, color * 100}, picture);
        const QImage expected = referenceNoise(picture, 0.4, color);
        EXPECT_EQ(checksum(once), checksum(expected)) << color;
        EXPECT_EQ(once, twice);
        ASSERT_TRUE(TestImages::imagesNear(once, expected, 0));
        for (int y = 0; y < once.height(); ++y)
            for (int x = 0; x < once.width(); ++x) {
                // Checks each pixel against its source: alpha is never altered, no colour exceeds
                // alpha, and a transparent pixel keeps all four bytes.
                const uchar *p = once.constScanLine(y) + x * 4, *s = picture.constScanLine(y) + x * 4;
                ASSERT_EQ(p[3], s[3]);
                for (int c = 0; c < 3; ++c) {
                    ASSERT_LE(p[c], p[3]);
                }
                if (s[3] == 0) {
                    ASSERT_EQ(std::memcmp(p, s, 4), 0);
                }
            }
    }
    // A values array with only an amount has colour 0: the same grain as colour 0 given.
    EXPECT_EQ(whole(Kind::noise, {40}, picture), whole(Kind::noise, {40, 0}, picture));
}

// MARK: the model

TEST(AdjustmentApply, InsideTheSelectionBlendsThroughPartialMaskPixels)
{
    ModelHarness h(CanvasModel::blank(40, 30, QColor(Qt::white)));
    QPainterPath ellipse;
    ellipse.addEllipse(QRectF(5.3, 4.7, 22.4, 17.9));
    h.model->applySelection(*Selection::fromPath(ellipse, true, 40, 30), SelectionMode::replace,
                            QStringLiteral("Select"));
    const QImage mask = h.model->selection->mask;
    // Set back to zero so that the count below covers the adjustment alone.
    h.edits = 0;
    h.model->applyAdjustment({Kind::invert, {}, false, true});
    EXPECT_EQ(h.undo.undoActionName(), QStringLiteral("Invert Colors"));
    EXPECT_EQ(h.edits, 1);
    const QImage out = h.model->activeLayer().pixelImage();
    int partial = 0;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) {
            const int m = mask.constScanLine(y)[x];
            partial += m > 0 && m < 255;
            // White inverts to black, so a mask value m leaves 255 - m of the white: a mask of 100
            // gives 155. The mask and the layer are read with the same memory row.
            ASSERT_NEAR(byteAt(out, x, y, 0), 255 - m, 1) << x << "," << y;
            ASSERT_EQ(byteAt(out, x, y, 3), 255);
        }
    // Makes sure the ellipse's soft edge really gave partial mask pixels. With a hard-edged mask
    // the loop would pass without testing any blending.
    EXPECT_GT(partial, 10);

    // Without a selection, inSelection changes the whole layer.
    h.model->deselect();
    h.model->applyAdjustment({Kind::invert, {}, false, true});
    // The corner lay outside the ellipse and is inverted for the first time, from white to black.
    // Pixel (15, 15) lay inside, was already black, and returns to white.
    EXPECT_EQ(byteAt(h.model->activeLayer().pixelImage(), 0, 0, 0), 0);
    EXPECT_EQ(byteAt(h.model->activeLayer().pixelImage(), 15, 15, 0), 255);
}

// The bottom layer is hidden and the adjustment asks for all layers. Both layers are changed by
// the apply, but only the visible one gets a preview.
TEST(AdjustmentApply, HiddenTargetIsChangedButNotPreviewed)
{
    ModelHarness h(CanvasModel::blank(12, 8, QColor(Qt::white)));
    h.model->newLayer();
    paintStep(*h.model, QRectF(0, 0, 12, 8), QColor(10, 20, 30));
    h.model->setLayerVisible(false, 0);
    const Adjustment invert{Kind::invert, {}, true, false};
    h.model->previewAdjustment(invert);
    EXPECT_EQ(h.model->adjustPreviews.size(), 1);
    EXPECT_TRUE(h.model->adjustPreviews.contains(h.model->layers[1]->id));
    // The active layer alone without allLayers.
    EXPECT_EQ(h.model->adjustmentTargets(false).size(), 1u);
    EXPECT_EQ(h.model->adjustmentTargets(false)[0], h.model->layers[1]);

    // Kept before applying, because the apply empties adjustPreviews.
    const QImage preview = h.model->adjustPreviews.value(h.model->layers[1]->id);
    h.model->applyAdjustment(invert);
    EXPECT_TRUE(h.model->adjustPreviews.isEmpty());
    EXPECT_EQ(TestImages::pixel(h.model->layers[0]->pixelImage(), 3, 3), QColor(Qt::black));
    // Each channel is 255 minus the painted colour: 10, 20, 30 becomes 245, 235, 225.
    EXPECT_EQ(TestImages::pixel(h.model->layers[1]->pixelImage(), 3, 3), QColor(245, 235, 225));
    EXPECT_TRUE(TestImages::imagesNear(preview, h.model->layers[1]->pixelImage()));

    // Cancelling removes every preview; an adjustment without effect makes none and no step.
    h.model->previewAdjustment(invert);
    h.model->previewAdjustment(std::nullopt);
    EXPECT_TRUE(h.model->adjustPreviews.isEmpty());
    h.model->previewAdjustment(Adjustment{Kind::exposure, {0}, true, false});
    EXPECT_TRUE(h.model->adjustPreviews.isEmpty());
    const int edits = h.edits, displays = h.displays;
    const QImage before = h.model->layers[1]->pixelImage();
    h.model->applyAdjustment(Adjustment{Kind::tone, {0, 0, 0}, true, false});
    EXPECT_EQ(h.edits, edits);
    EXPECT_EQ(h.undo.undoActionName(), QStringLiteral("Invert Colors"));
    EXPECT_EQ(h.model->layers[1]->pixelImage(), before);
    // An adjustment without effect still asks for one display, though it records no edit and the
    // undo name stays that of the earlier step.
    EXPECT_EQ(h.displays, displays + 1);
}

// Without a selection both objects become pixels. With the 20 × 20 selection only the blue box,
// which lies inside it, does, and the green one at x 40 stays an object.
TEST(AdjustmentApply, PreviewEqualsApplyAndObjectsAreBakedByRegion)
{
    for (bool inSelection : {false, true}) {
        ModelHarness h(CanvasModel::blank(60, 40, QColor(200, 120, 40)));
        h.model->activeLayer().objects = {filledBox({4, 4, 10, 10}, Qt::blue), filledBox({40, 25, 8, 8}, Qt::green)};
        h.model->activeLayer().objectsDidChange();
        if (inSelection)
            h.model->applySelection(*Selection::fromPath([] { QPainterPath p; p.addRect(0, 0, 20, 20); return p; }(),
                                                         false, 60, 40),
                                    SelectionMode::replace, QStringLiteral("Select"));
        const Adjustment blur{Kind::blur, {8}, false, inSelection};
        h.model->previewAdjustment(blur);
        const QImage preview = h.model->adjustPreviews.value(h.model->activeLayer().id);
        h.model->applyAdjustment(blur);
        Layer &layer = h.model->activeLayer();
        EXPECT_EQ(layer.objects.size(), inSelection ? 1 : 0);
        // Inside the selection's bounds (memory rows 20 to 39) the preview shows the applied pixels.
        const QRect compared = inSelection ? QRect(0, 20, 20, 20) : QRect(0, 0, 60, 40);
        // The tolerance is zero, so within the compared area the preview must match the applied
        // pixels exactly.
        EXPECT_TRUE(TestImages::imagesNear(preview.copy(compared), layer.pixelImage().copy(compared), 0));
        // One undo must bring back both objects, including those turned into pixels.
        h.undo.undo();
        EXPECT_EQ(h.model->activeLayer().objects.size(), 2);
    }
}

TEST(AdjustmentApply, FloatingSelectionAloneChanges)
{
    ModelHarness h(CanvasModel::blank(30, 20, QColor(Qt::white)));
    h.model->newLayer();
    paintStep(*h.model, QRectF(0, 0, 30, 20), QColor(Qt::red));
    h.model->activeLayer().objects = {filledBox({2, 2, 6, 6}, Qt::blue)};
    h.model->activeLayer().objectsDidChange();
    h.model->startMovingSelection();  // the whole layer floats, its object too
    ASSERT_TRUE(h.model->floating);
    ASSERT_EQ(h.model->floating->objects.size(), 1);
    // A copy of the whole floating selection, compared after the undo at the end.
    const FloatingSelection lifted = *h.model->floating;
    const QImage below = h.model->layers[0]->pixelImage();

    // Asks for all layers and for the selection at once. The floating selection takes precedence,
    // so the white layer below stays as it was.
    h.model->applyAdjustment({Kind::invert, {}, true, true});
    ASSERT_TRUE(h.model->floating);
    EXPECT_TRUE(h.model->floating->objects.isEmpty());
    const QImage image = h.model->floating->image;
    EXPECT_EQ(TestImages::pixel(image, 20, 5), QColor(Qt::cyan));
    // The box covers canvas 2 to 8 in both directions. Canvas row 4 of 20 is memory row 20 - 1 - 4
    // = 15, and blue inverts to yellow.
    EXPECT_EQ(TestImages::pixel(image, 4, 20 - 1 - 4), QColor(Qt::yellow));  // the object, flattened and inverted
    EXPECT_EQ(h.model->layers[0]->pixelImage(), below);
    EXPECT_TRUE(h.model->layers[1]->objects.isEmpty());

    h.undo.undo();
    ASSERT_TRUE(h.model->floating);
    // Compares the whole value, so the undo must restore the floating object as an object, not
    // only the pixels.
    EXPECT_EQ(*h.model->floating, lifted);
}
