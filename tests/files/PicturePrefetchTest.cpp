// The launch's prefetch: what it hands over is what reading the same bytes would give, and any
// other reader is left to decode for itself.
#include "FilesFixtures.h"

#include "files/PictureBudget.h"
#include "files/PicturePrefetch.h"
#include "files/QuickCopy.h"
#include "support/TestImages.h"

#include <gtest/gtest.h>

#include <QDir>

#include <memory>
#include <thread>

using namespace FilesFixtures;

namespace {

struct ScreenSide {
    explicit ScreenSide(int side) { QuickCopy::setScreenSide(side); }
    ~ScreenSide() { QuickCopy::setScreenSide(QuickCopy::defaultScreenSide); }
};

// A JPEG whose EXIF orientation turns it. The tool runs on a thread of its own: the thread
// sanitizer loses track of the locks of a thread that has started a child process, and this
// test's main thread waits on the prefetch's workers.
QByteArray turnedJpeg(const QString &folder, const QImage &image, int orientation)
{
    const QString path = folder + QStringLiteral("/turned.jpg");
    writeFile(path, jpegBytes(image));
    const auto ran = std::make_shared<bool>(false);
    std::thread([ran, path, orientation] {
        *ran = run(QStringLiteral("exiftool"), {QStringLiteral("-q"), QStringLiteral("-n"),
                                                QStringLiteral("-Orientation=%1").arg(orientation),
                                                QStringLiteral("-overwrite_original"), path});
    }).join();
    EXPECT_TRUE(*ran);
    return readFile(path);
}

} // namespace

TEST(PicturePrefetch, HandsOverWhatReadingTheSameBytesWouldGiveOnce)
{
    const ScreenSide side(1024);
    const QString folder = TestImages::freshFolder(QStringLiteral("prefetch"));
    const QImage wide = TestImages::asymmetric(2400, 2000);
    struct Case {
        const char *name;
        QByteArray bytes;
        bool quickCopy;
    };
    const Case cases[] = {
        {"large.jpg", jpegBytes(wide), true},
        // The header's size is turned by the orientation before the quick copy is asked for.
        {"turned.jpg", turnedJpeg(folder, wide, 6), true},
        {"small.jpg", jpegBytes(TestImages::asymmetric(300, 200)), false},
        {"large.png", pngBytes(wide), false},
        {"broken.jpg", jpegBytes(wide).left(300), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = folder + u'/' + QString::fromLatin1(c.name);
        writeFile(path, c.bytes);
        PicturePrefetch::start(path);
        std::optional<PicturePrefetch::Prefetched> got = PicturePrefetch::take(c.bytes);
        ASSERT_TRUE(got.has_value());
        const Result<DecodedPicture> expected = PictureBudget::decode(c.bytes);
        ASSERT_EQ(got->decoded.has_value(), expected.has_value());
        if (expected)
            EXPECT_TRUE(*got->decoded == *expected);
        else
            EXPECT_EQ(got->decoded.error().message, expected.error().message);
        if (c.quickCopy) {
            // Made beside the decode for the size the decode gave, so it is not made again.
            ASSERT_TRUE(got->quickCopy);
            got->quickCopy->done.wait();
            const QImage &full = expected->frames.first().image;
            EXPECT_EQ(got->quickCopy->size, full.size());
            EXPECT_EQ(got->quickCopy->screenSide, 1024);
            const std::optional<QImage> made = QuickCopy::make(c.bytes, full.width(), full.height());
            ASSERT_TRUE(made.has_value());
            ASSERT_TRUE(got->quickCopy->image.has_value());
            EXPECT_EQ(*got->quickCopy->image, *made);
            EXPECT_EQ(QuickCopy::takeBeside(got->quickCopy, c.bytes, full.size()), made);
        } else if (expected) {
            EXPECT_EQ(QuickCopy::takeBeside(got->quickCopy, c.bytes, expected->frames.first().image.size()), std::nullopt);
        }
        // Handed over once: a second reader of the same bytes decodes them itself.
        EXPECT_FALSE(PicturePrefetch::take(c.bytes).has_value());
    }
}

TEST(PicturePrefetch, OtherBytesAndFilesItDoesNotReadAreLeftToTheirReader)
{
    const QString folder = TestImages::freshFolder(QStringLiteral("prefetch-other"));
    const QByteArray first = pngBytes(TestImages::filled(40, 30, Qt::red));
    const QByteArray second = pngBytes(TestImages::filled(40, 30, Qt::blue));
    writeFile(folder + QStringLiteral("/first.png"), first);
    writeFile(folder + QStringLiteral("/second.png"), second);

    // Nothing started: none, at once.
    EXPECT_FALSE(PicturePrefetch::take(first).has_value());

    // Another reader's bytes (another file, or this one changed since) leave the prefetch for
    // its own reader.
    PicturePrefetch::start(folder + QStringLiteral("/first.png"));
    EXPECT_FALSE(PicturePrefetch::take(second).has_value());
    EXPECT_TRUE(PicturePrefetch::take(first).has_value());

    // A later prefetch replaces one not taken; one let go is gone.
    PicturePrefetch::start(folder + QStringLiteral("/first.png"));
    PicturePrefetch::start(folder + QStringLiteral("/second.png"));
    EXPECT_FALSE(PicturePrefetch::take(first).has_value());
    EXPECT_TRUE(PicturePrefetch::take(second).has_value());
    PicturePrefetch::start(folder + QStringLiteral("/first.png"));
    PicturePrefetch::drop();
    EXPECT_FALSE(PicturePrefetch::take(first).has_value());

    // What it never reads: no file, a folder, a layer package, a video.
    QDir().mkpath(folder + QStringLiteral("/folder.png"));
    writeFile(folder + QStringLiteral("/layers.kvp"), first);
    writeFile(folder + QStringLiteral("/clip.mp4"), first);
    for (const char *name : {"missing.png", "folder.png", "layers.kvp", "clip.mp4"}) {
        SCOPED_TRACE(name);
        PicturePrefetch::start(folder + u'/' + QString::fromLatin1(name));
        EXPECT_FALSE(PicturePrefetch::take(first).has_value());
    }
}
