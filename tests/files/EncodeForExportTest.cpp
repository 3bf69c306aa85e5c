/*
 * Runs small canvas snapshots through encodeForExport and decodes the bytes again, so the checks
 * see what a reader of the exported file would get. The tests cover which frames a type keeps,
 * flattening with resize and background, packages with their metadata policy, and the equality of
 * two ways to produce the same picture. ExportOptions objects are changed and reused between calls
 * inside a test, so a later call inherits the settings made before it. Snapshots come from the
 * shared fixtures or from the local builders here.
 */
#include "FilesFixtures.h"

#include "files/EncodeForExport.h"
#include "files/KVPFile.h"
#include "platform/codec/MetadataOps.h"
#include "platform/codec/PictureDecoder.h"
#include "platform/codec/PictureType.h"
#include "support/TestImages.h"

#include <gtest/gtest.h>

using namespace FilesFixtures;

namespace {

// Two frames of one opaque layer each: red, then blue; frame 1 active.
CanvasSnapshot twoFrames()
{
    // The second frame is the active one, so an export that takes the first frame instead of the
    // active one gives red where the tests expect blue.
    CanvasSnapshot snapshot;
    snapshot.width = 8;
    snapshot.height = 6;
    snapshot.loopCount = 0;
    // The loop variable hides the fixture function of the same name. Red gets 0.2 s and blue 0.5
    // s; GIF counts delays in hundredths of a second, so 20 and 50 hold both exactly.
    for (QColor colour : {QColor(Qt::red), QColor(Qt::blue)}) {
        Frame frame;
        frame.id = QUuid::createUuid();
        frame.delay = colour == Qt::red ? 0.2 : 0.5;
        frame.layers.append(LayerSnapshot{QUuid::createUuid(), QStringLiteral("Base Layer"), true, 1,
                                          TestImages::filled(8, 6, colour), {}});
        snapshot.frames.append(frame);
    }
    snapshot.activeFrame = 1;
    return snapshot;
}

} // namespace

TEST(EncodeForExport, FramesByType)
{
    // allFrames stays true for the JPEG, which still holds one picture: the type decides first,
    // and the flag matters only where the type can hold several frames.
    ExportOptions options;
    options.allFrames = true;
    options.type = PictureType::jpeg();
    const auto jpeg = encodeForExport(twoFrames(), std::nullopt, options);
    ASSERT_TRUE(jpeg.has_value());
    const auto stillJPEG = decodePicture(*jpeg);
    ASSERT_TRUE(stillJPEG.has_value());
    ASSERT_EQ(stillJPEG->frames.size(), 1);
    const QColor active = TestImages::pixel(stillJPEG->frames[0].image, 4, 3);
    // JPEG is lossy, so the blue frame is recognised by bounds on its channels and not by an exact
    // colour.
    EXPECT_LT(active.red(), 20);
    EXPECT_GT(active.blue(), 230);

    options.type = PictureType::gif();
    const auto gif = decodePicture(*encodeForExport(twoFrames(), std::nullopt, options));
    ASSERT_TRUE(gif.has_value());
    ASSERT_EQ(gif->frames.size(), 2);
    EXPECT_DOUBLE_EQ(gif->frames[0].delay, 0.2);
    EXPECT_DOUBLE_EQ(gif->frames[1].delay, 0.5);

    // With the same GIF type, only the flag changes: one frame remains, and blue shows that it is
    // the active one.
    options.allFrames = false;
    const auto one = decodePicture(*encodeForExport(twoFrames(), std::nullopt, options));
    ASSERT_TRUE(one.has_value());
    ASSERT_EQ(one->frames.size(), 1);
    EXPECT_EQ(TestImages::pixel(one->frames[0].image, 0, 0), QColor(Qt::blue));
}

TEST(EncodeForExport, FlattensVisibleLayersWithObjectsThenResizesAndFills)
{
    // The fixture's frame 0: an opaque lower half, a half-transparent layer with a line object
    // above it, and a hidden third layer.
    CanvasSnapshot picture = layeredPicture(40, 30, 1, 3);
    // The 40 × 30 canvas is halved in both directions. The samples at (1, 1) and (18, 13) lie near
    // opposite corners and expect no line colour, so the line object has to run along the other
    // diagonal.
    ExportOptions options;
    options.type = PictureType::png();
    options.width = 20;
    options.height = 15;
    options.smooth = false;
    options.transparent = false;
    options.background = QColor(0, 255, 0, 128);
    const auto png = decodePicture(*encodeForExport(picture, std::nullopt, options));
    ASSERT_TRUE(png.has_value());
    const QImage out = png->frames[0].image;
    ASSERT_EQ(out.size(), QSize(20, 15));
    // The clear upper half takes the background, fully opaque.
    EXPECT_EQ(TestImages::pixel(out, 1, 1), QColor(0, 255, 0));
    // The lower half shows the opaque bottom layer under the faded, half-transparent one.
    const QColor bottom = colour(0, 0);
    // Both colours have 230 in red, so green is the channel that tells the layers apart: about 50
    // below and 173 above.
    const QColor middle = colour(0, 1);
    const QColor mixed = TestImages::pixel(out, 18, 13);
    // The layer's own alpha and its opacity multiply: 128/255 × 0.75 is about 0.376, which gives a
    // green of about 50 × 0.624 + 173 × 0.376 = 96. The tolerance of 3 takes up rounding in the
    // drawing steps.
    const double a = middle.alphaF() * picture.frames[0].layers[1].opacity;
    EXPECT_NEAR(mixed.red(), bottom.red() * (1 - a) + middle.red() * a, 3);
    EXPECT_NEAR(mixed.green(), bottom.green() * (1 - a) + middle.green() * a, 3);

    // The line object is part of the flattened picture.
    CanvasSnapshot withoutObjects = picture;
    // Only the object list differs between the two exports, so a visible difference can come from
    // nothing but the line. The corner pixel must stay the same in both.
    withoutObjects.frames[0].layers[1].objects.clear();
    const auto plain = decodePicture(*encodeForExport(withoutObjects, std::nullopt, options));
    ASSERT_TRUE(plain.has_value());
    EXPECT_FALSE(TestImages::imagesNear(plain->frames[0].image, out, 8));
    EXPECT_EQ(TestImages::pixel(plain->frames[0].image, 1, 1), QColor(0, 255, 0));
}

TEST(EncodeForExport, PackagesKeepLayersAndPolicyAppliesToMetadata)
{
    // The value starts as a title and gains a latitude. After the location is removed it must
    // equal a fresh title-only value, which shows that the policy takes out the location and
    // nothing else.
    auto located = setMetadataValue(QStringLiteral("37.775"), QStringLiteral("exif:GPSLatitude"), titled(QStringLiteral("Harbour")));
    ASSERT_TRUE(located.has_value());
    ExportOptions options;
    options.type = PictureType::layerPackage();
    options.width = 3;  // ignored for packages
    options.metadata = MetadataPolicy::removeLocation;
    const auto bytes = encodeForExport(layeredPicture(12, 8, 1, 2), located, options);
    ASSERT_TRUE(bytes.has_value());
    const auto read = KVPFile::read(*bytes);
    ASSERT_TRUE(read.has_value());
    // The width is still the canvas width of 12 and not the 3 asked for, and both layers come back
    // separately instead of flattened.
    EXPECT_EQ(read->snapshot.width, 12);
    EXPECT_EQ(read->snapshot.frames[0].layers.size(), 2);
    EXPECT_EQ(read->metadata, titled(QStringLiteral("Harbour")));
    EXPECT_TRUE(located->hasTag(QStringLiteral("exif:GPSLatitude")));  // the caller's value is untouched

    // The same metadata is passed in again, so its absence in the package comes from the policy
    // alone.
    options.metadata = MetadataPolicy::strip;
    EXPECT_FALSE(KVPFile::read(*encodeForExport(layeredPicture(12, 8, 1, 2), located, options))->metadata.has_value());
}

namespace {

// A photo-like layer of noise over a gradient, premultiplied as layers keep their pixels; with
// `translucent` its alpha runs from clear to opaque across it.
QImage noiseLayer(int width, int height, bool translucent)
{
    // Colours are set in the unpremultiplied format and converted once at the end, so colour and
    // alpha can be chosen independently for each pixel.
    QImage image(width, height, QImage::Format_RGBA8888);
    // The fixed start value gives the same noise in each run, so a failing case can be repeated.
    quint32 seed = 12345;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // The unsigned product wraps at 32 bits on purpose. The pixels use the top bits
            // because the low bits of such a generator repeat after short periods.
            seed = seed * 1664525u + 1013904223u;
            // Alpha reaches both ends: with a width of 64, x = 0 gives 0, x = 32 gives 129 and x =
            // 63 gives 255. A translucent layer needs a width of at least 2, or the divisor is
            // zero.
            const int alpha = translucent ? 255 * x / (width - 1) : 255;
            // Up to 15 of noise is added to the red ramp, so the sum can pass 255 and wraps: at x
            // = 63, 252 + 15 becomes 11.
            image.setPixelColor(x, y, QColor((x * 4 + int(seed >> 28)) % 256, (y * 5) % 256, int(seed >> 24), alpha));
        }
    return image.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
}

CanvasSnapshot oneLayer(const QImage &pixels)
{
    // The canvas takes the size of the pixels and the layer is visible, at full opacity and
    // without objects, so the exported picture depends on these pixels alone.
    CanvasSnapshot snapshot;
    snapshot.width = pixels.width();
    snapshot.height = pixels.height();
    Frame frame;
    frame.id = QUuid::createUuid();
    frame.layers.append(LayerSnapshot{QUuid::createUuid(), QStringLiteral("Base Layer"), true, 1, pixels, {}});
    snapshot.frames.append(frame);
    return snapshot;
}

} // namespace

// A picture of one plain layer is written from the layer's pixels without drawing them; the file
// must be byte for byte the one the drawn road gives (forced here by a clear layer on top).
TEST(EncodeForExport, OneLayerGivesTheSameFileAsTheDrawnRoad)
{
    const struct {
        const char *name;
        QString type;
        bool translucent;
        bool transparent;
        std::optional<int> width;
        // The default lets the other rows leave this member out; only the last case sets it.
        bool oddWidthOnePixelSeeThrough = false;
    } cases[] = {
        {"JPEG of an opaque layer", PictureType::jpeg(), false, false, std::nullopt},
        {"JPEG of a translucent layer, on the background", PictureType::jpeg(), true, false, std::nullopt},
        {"JPEG at half size", PictureType::jpeg(), false, false, 32},
        {"PNG keeping transparency", PictureType::png(), true, true, std::nullopt},
        {"PNG on the background", PictureType::png(), true, false, std::nullopt},
        {"TIFF at half size", PictureType::tiff(), true, true, 32},
        {"JPEG, one translucent pixel in an odd last column", PictureType::jpeg(), false, false, std::nullopt, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // In the odd case the see-through pixel is at (62, 20), in the last of 63 columns. A test
        // for opacity that stopped one column early would take this layer for an opaque one.
        const int width = c.oddWidthOnePixelSeeThrough ? 63 : 64;
        QImage pixels = noiseLayer(width, 48, c.translucent);
        if (c.oddWidthOnePixelSeeThrough)
            pixels.setPixelColor(width - 1, 20, QColor(200, 10, 10, 128));
        const CanvasSnapshot alone = oneLayer(pixels);
        // The copy keeps the same pixels and gains a fully clear layer, which changes no colour
        // but means the picture no longer consists of a single layer.
        CanvasSnapshot drawn = alone;
        drawn.frames[0].layers.append(LayerSnapshot{QUuid::createUuid(), QStringLiteral("Clear"), true, 1,
                                                    TestImages::filled(width, 48, Qt::transparent), {}});
        ExportOptions options;
        options.type = c.type;
        options.transparent = c.transparent;
        options.background = QColor(40, 200, 90);
        options.quality = 0.9;
        if (c.width) {
            options.width = *c.width;
            // The multiplication comes first, so the whole-number division is exact: 32 × 48 / 64
            // = 24, half of 48.
            options.height = *c.width * 48 / 64;
        }
        const Result<QByteArray> fromPixels = encodeForExport(alone, std::nullopt, options);
        const Result<QByteArray> fromDrawing = encodeForExport(drawn, std::nullopt, options);
        ASSERT_TRUE(fromPixels.has_value());
        ASSERT_TRUE(fromDrawing.has_value());
        // The comparison sits inside EXPECT_TRUE so that a mismatch reports the traced case name
        // and does not print two whole files.
        EXPECT_TRUE(*fromPixels == *fromDrawing);
    }
}
