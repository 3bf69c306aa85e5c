#include "model/CanvasSnapshot.h"
#include "model/Layer.h"
#include "model/LayerVersion.h"
#include "model/Thumbnails.h"

#include "support/ProcessLimits.h"
#include "support/TestImages.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPainter>

#include "platform/Dispatch.h"

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <functional>

TEST(Thumbnails, SizesAreReducedNeverEnlarged)
{
    struct Case { int w, h, tw, th; };
    const Case cases[] = {{1, 1, 1, 1}, {112, 112, 112, 112}, {2000, 500, 112, 28},
                          {50, 3, 50, 3}, {12345, 100, 111, 1}, {100, 12345, 1, 111}};
    for (const Case &c : cases)
        EXPECT_EQ(Thumbnails::sizeFor(c.w, c.h), QSize(c.tw, c.th)) << c.w << "×" << c.h;
}

TEST(Thumbnails, ReductionAveragesArea)
{
    // One-pixel stripes reduced 10×: area averaging gives mid grey, point sampling would not.
    auto layer = Layer::blank(QStringLiteral("L"), 1120, 40);
    layer->backingForWriting() = TestImages::stripes(1120, 40, 1);
    layer->pixelsDidChange();
    layer->updateThumbnail();
    ASSERT_EQ(layer->thumbnail.size(), QSize(112, 4));
    for (int x = 10; x < 100; x += 7) {
        const QColor c = TestImages::pixel(layer->thumbnail, x, 2);
        EXPECT_NEAR(c.red(), 128, 12) << x;
    }
}

// Fitted thumbnails are remembered by their source's pixels: every way of writing to the source
// must give the thumbnail of the new pixels, and a copy written to leaves the original's alone.
TEST(Thumbnails, AFittedThumbnailFollowsEveryWriteToItsSource)
{
    struct Case {
        const char *name;
        std::function<void(QImage &)> write;
    };
    const Case cases[] = {
        {"fill", [](QImage &image) { image.fill(Qt::blue); }},
        {"pixel", [](QImage &image) { image.setPixelColor(150, 100, Qt::white); }},
        {"scan line", [](QImage &image) { std::memset(image.scanLine(7), 0xff, image.bytesPerLine()); }},
        {"bits", [](QImage &image) { std::memset(image.bits(), 0, image.bytesPerLine() * 20); }},
        {"painter", [](QImage &image) {
             QPainter painter(&image);
             painter.fillRect(QRect(0, 0, 90, 200), Qt::green);
         }},
        {"painter again", [](QImage &image) {
             {
                 QPainter painter(&image);
                 painter.fillRect(QRect(0, 0, 10, 10), Qt::yellow);
             }
             (void)Thumbnails::fitted(image, 300, 200);
             QPainter painter(&image);
             painter.fillRect(QRect(100, 0, 90, 200), Qt::cyan);
         }},
    };
    for (const Case &c : cases) {
        QImage source(300, 200, QImage::Format_RGBA8888_Premultiplied);
        source.fill(Qt::red);
        const QImage kept = source;  // shares the pixels until the write
        const QImage before = Thumbnails::fitted(source, 300, 200);
        c.write(source);
        EXPECT_EQ(Thumbnails::fitted(source, 300, 200), Thumbnails::fitted(source.copy(), 300, 200)) << c.name;
        EXPECT_NE(Thumbnails::fitted(source, 300, 200), before) << c.name;
        EXPECT_EQ(Thumbnails::fitted(kept, 300, 200), before) << c.name;
    }
}

TEST(LayerVersion, FreshAndIncreasing)
{
    auto a = Layer::blank(QStringLiteral("A"), 4, 4);
    auto b = Layer::blank(QStringLiteral("B"), 4, 4);
    EXPECT_GT(a->version(), 0);
    EXPECT_NE(a->version(), b->version());
    const auto before = LayerVersion::next();
    a->pixelsDidChange();
    EXPECT_GT(a->version(), before);
    const auto v = a->version();
    a->name = QStringLiteral("renamed");
    a->visible = false;
    a->opacity = 0.3;
    EXPECT_EQ(a->version(), v);
}

TEST(Layer, SnapshotsShareUntouchedPixels)
{
    auto a = Layer::blank(QStringLiteral("A"), 64, 64);
    auto b = Layer::blank(QStringLiteral("B"), 64, 64);
    const LayerSnapshot a1 = a->snapshot(), b1 = b->snapshot();
    a->backingForWriting().fill(Qt::red);
    a->pixelsDidChange();
    const LayerSnapshot a2 = a->snapshot(), b2 = b->snapshot();
    EXPECT_EQ(b1.pixels.cacheKey(), b2.pixels.cacheKey());
    EXPECT_NE(a1.pixels.cacheKey(), a2.pixels.cacheKey());
    // The earlier snapshot keeps the old pixels.
    EXPECT_EQ(TestImages::pixel(a1.pixels, 3, 3).alpha(), 0);
    EXPECT_EQ(TestImages::pixel(a2.pixels, 3, 3), QColor(Qt::red));
}

TEST(Layer, FromSnapshotDrawsAtOriginOwnSize)
{
    // A 2 × 2 red picture in a 4 × 4 canvas lands at the bottom-left (canvas origin).
    LayerSnapshot snap{QUuid::createUuid(), QStringLiteral("S"), true, 1, TestImages::filled(2, 2, Qt::red), {}};
    auto layer = Layer::fromSnapshot(snap, 4, 4);
    const QImage px = layer->pixelImage();
    ASSERT_EQ(px.size(), QSize(4, 4));
    EXPECT_EQ(TestImages::pixel(px, 0, 3), QColor(Qt::red));
    EXPECT_EQ(TestImages::pixel(px, 1, 2), QColor(Qt::red));
    EXPECT_EQ(TestImages::pixel(px, 0, 1).alpha(), 0);
    EXPECT_EQ(TestImages::pixel(px, 2, 3).alpha(), 0);
    EXPECT_EQ(layer->id, snap.id);
}

TEST(Layer, BackgroundDecodeIsAdoptedOnceByTheFirstReader)
{
    const QImage picture = TestImages::asymmetric(300, 200);
    LayerSnapshot snap{QUuid::createUuid(), QStringLiteral("Big"), true, 1, picture, {}};
    auto layer = Layer::decodingInBackground(snap);
    EXPECT_TRUE(layer->isDecoding());
    const auto version = layer->version();
    // The reader waits for the worker and takes its result on the spot.
    EXPECT_TRUE(TestImages::imagesNear(layer->pixelImage(), picture));
    EXPECT_FALSE(layer->isDecoding());
    // The worker's completion on the main thread then finds nothing to do.
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 200)
        QCoreApplication::processEvents();
    EXPECT_EQ(layer->version(), version);
    EXPECT_TRUE(TestImages::imagesNear(layer->pixelImage(), picture));
}

TEST(Layer, CompletionAdoptsWhenNobodyRead)
{
    LayerSnapshot snap{QUuid::createUuid(), QStringLiteral("Big"), true, 1, TestImages::filled(50, 50, Qt::blue), {}};
    auto layer = Layer::decodingInBackground(snap);
    const auto version = layer->version();
    QElapsedTimer t;
    t.start();
    while (layer->isDecoding() && t.elapsed() < 5000)
        QCoreApplication::processEvents();
    EXPECT_FALSE(layer->isDecoding());
    EXPECT_EQ(layer->version(), version);
}

TEST(CanvasSnapshot, DecodeThresholdByBytes)
{
    EXPECT_TRUE(CanvasSnapshot::decodesAtOnce(1000, 1000, 3));
    EXPECT_TRUE(CanvasSnapshot::decodesAtOnce(1000, 1000, 201));
    EXPECT_FALSE(CanvasSnapshot::decodesAtOnce(1000, 1000, 202));
}

TEST(CanvasSnapshot, BuilderDecodesAtOnceOnlyBelowTheByteBound)
{
    // One shared 1000 × 1000 picture per frame: kept as it is (not expanded) at 202 frames,
    // drawn into bitmaps of its own at 3, unless it already is a bitmap of the layers' format,
    // whose pixels a drawing would copy unchanged. The 201-frame case would allocate 800 MB;
    // the bound itself is checked by decodesAtOnce.
    const QImage bitmap = TestImages::filled(1000, 1000, Qt::red);
    const QImage opaque = bitmap.convertToFormat(QImage::Format_RGB32);
    struct Case { int frames; QImage picture; bool decoded; };
    for (const Case &c : {Case{3, opaque, true}, Case{3, bitmap, false}, Case{202, opaque, false}}) {
        const CanvasSnapshot snap = CanvasSnapshot::fromImages(QList<TimedImage>(c.frames, TimedImage{c.picture, 0.1}), 0);
        ASSERT_EQ(snap.frames.size(), c.frames);
        for (const Frame &frame : snap.frames) {
            const QImage &pixels = frame.layers.first().pixels;
            EXPECT_EQ(pixels.cacheKey() != c.picture.cacheKey(), c.decoded) << c.frames << c.picture.format();
            if (c.decoded) {
                EXPECT_EQ(pixels.format(), QImage::Format_RGBA8888_Premultiplied);
                EXPECT_EQ(TestImages::pixel(pixels, 999, 999), QColor(Qt::red));
            }
            EXPECT_EQ(frame.thumbnail.size(), QSize(112, 112));
        }
    }
}

TEST(CanvasSnapshot, BuilderStretchesOtherSizesAndNamesBaseLayers)
{
    const QList<TimedImage> images{{TestImages::filled(40, 20, Qt::red), 0.1},
                                   {TestImages::filled(10, 10, Qt::green), 0.5}};
    const CanvasSnapshot snap = CanvasSnapshot::fromImages(images, 3);
    EXPECT_EQ(snap.width, 40);
    EXPECT_EQ(snap.height, 20);
    ASSERT_EQ(snap.frames.size(), 2);
    EXPECT_EQ(snap.loopCount, 3);
    EXPECT_EQ(snap.frames[1].delay, 0.5);
    EXPECT_EQ(snap.frames[1].layers.first().name, QStringLiteral("Base Layer"));
    const QImage second = snap.frames[1].layers.first().pixels;
    ASSERT_EQ(second.size(), QSize(40, 20));
    EXPECT_EQ(TestImages::pixel(second, 39, 19), QColor(Qt::green));
    EXPECT_EQ(snap.frames[0].thumbnail.size(), QSize(112, 56).boundedTo(QSize(40, 20)));

    const CanvasSnapshot lazy = CanvasSnapshot::fromImages({{TestImages::filled(8, 8, Qt::red), 0.1}}, 0, false);
    EXPECT_TRUE(lazy.frames.first().thumbnail.isNull());
}

namespace {

// In the child: caps the address space just above what it uses, so the decode's canvas-sized
// bitmap cannot be had, then reads the layer. Answers 0 when the read returned (no reader is
// left waiting) and the layer says why it holds no pixels.
int decodeUnderCap(const LayerSnapshot &snapshot)
{
    if (!ProcessLimits::capAddressSpaceAboveUse(16u << 20))  // less than one 36 MB bitmap
        return 2;
    auto layer = Layer::decodingInBackground(snapshot);
    layer->backing();
    const bool reported = !layer->isDecoding() && layer->decodeError().has_value();
    std::fflush(nullptr);
    return reported ? 0 : 1;
}

} // namespace

TEST(LayerDeathTest, ABackgroundDecodeWithoutMemoryIsReportedAndReleasesItsReaders)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // The sanitizers reserve terabytes of shadow memory, so an address-space cap says nothing.
    GTEST_SKIP() << "address-space caps cannot be used under a sanitizer";
#endif
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const LayerSnapshot snapshot{QUuid::createUuid(), QStringLiteral("Big"), true, 1,
                                 TestImages::filled(3000, 3000, Qt::red), {}};
    // The workers exist before the cap, as they do in a running program.
    Dispatch::async(Dispatch::Priority::userInitiated, [] {});
    Dispatch::waitUntilIdle(Dispatch::Priority::userInitiated);
    EXPECT_EXIT(_exit(decodeUnderCap(snapshot)), ::testing::ExitedWithCode(0), "");
    auto layer = Layer::decodingInBackground(snapshot);
    EXPECT_EQ(TestImages::pixel(layer->backing(), 5, 5), QColor(Qt::red));
    EXPECT_FALSE(layer->decodeError());
}
