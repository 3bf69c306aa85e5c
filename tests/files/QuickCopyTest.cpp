#include "FilesFixtures.h"

#include "files/QuickCopy.h"
#include "support/TestImages.h"

#include <gtest/gtest.h>

using namespace FilesFixtures;

namespace {

// Restores the process-wide screen side after a test changed it.
struct ScreenSide {
    explicit ScreenSide(int side) { QuickCopy::setScreenSide(side); }
    ~ScreenSide() { QuickCopy::setScreenSide(QuickCopy::defaultScreenSide); }
};

QImage gradient(int width, int height)
{
    QImage image(width, height, QImage::Format_RGBA8888_Premultiplied);
    for (int y = 0; y < height; ++y) {
        uchar *row = image.scanLine(y);
        for (int x = 0; x < width; ++x) {
            row[4 * x] = uchar(x * 255 / width);
            row[4 * x + 1] = uchar(y * 255 / height);
            row[4 * x + 2] = 90;
            row[4 * x + 3] = 255;
        }
    }
    return image;
}

} // namespace

TEST(QuickCopy, ReductionFactorsForTheScreenSide)
{
    struct Case {
        int longest;
        std::optional<int> factor;
    };
    // Screen side 3024: the copy keeps at least 2268 pixels on its longer side.
    for (const Case &c : {Case{24000, 8}, Case{12000, 4}, Case{6000, 2}, Case{4000, std::nullopt}, Case{4536, 2},
                          Case{4535, std::nullopt}}) {
        SCOPED_TRACE(c.longest);
        EXPECT_EQ(QuickCopy::subsampleFactor(c.longest, 3024), c.factor);
    }
}

TEST(QuickCopy, ScreenSideClamps)
{
    EXPECT_EQ(QuickCopy::screenSide(), 3024);
    EXPECT_EQ(QuickCopy::screenSideFor({}), 3024);
    EXPECT_EQ(QuickCopy::screenSideFor({5120}), 5120);  // a 2560-point screen at scale 2
    EXPECT_EQ(QuickCopy::screenSideFor({1920, 5120, 2560}), 5120);
    EXPECT_EQ(QuickCopy::screenSideFor({7680}), 6144);
    EXPECT_EQ(QuickCopy::screenSideFor({900}), 1024);
    EXPECT_EQ(QuickCopy::screenSideFor({2999.9}), 2999);
    {
        ScreenSide measured(QuickCopy::defaultScreenSide);
        QuickCopy::measureScreens();
        EXPECT_GE(QuickCopy::screenSide(), 1024);
        EXPECT_LE(QuickCopy::screenSide(), 6144);
    }
}

TEST(QuickCopy, SizeAndTypeDecideWhetherACopyIsMade)
{
    ScreenSide side(1024);  // target 768, so 2000 pixels reduce by 2
    const QByteArray justUnder = jpegBytes(gradient(2000, 1999));
    EXPECT_FALSE(QuickCopy::make(justUnder, 2000, 1999).has_value());  // 3,998,000 pixels

    const QByteArray square = jpegBytes(gradient(2000, 2000));
    const auto copy = QuickCopy::make(square, 2000, 2000);
    ASSERT_TRUE(copy.has_value());
    EXPECT_EQ(copy->size(), QSize(1000, 1000));
    EXPECT_EQ(copy->format(), QImage::Format_RGBA8888_Premultiplied);
    EXPECT_TRUE(TestImages::imagesNear(*copy, gradient(2000, 2000).scaled(1000, 1000, Qt::IgnoreAspectRatio,
                                                                          Qt::SmoothTransformation), 12));

    // The full picture's aspect differs from what the bytes hold.
    EXPECT_FALSE(QuickCopy::make(square, 2000, 2100).has_value());
    // Not a JPEG.
    EXPECT_FALSE(QuickCopy::make(pngBytes(gradient(2000, 2000)), 2000, 2000).has_value());
    EXPECT_FALSE(QuickCopy::make(QByteArray("\xFF\xD8\xFF garbage", 12), 2000, 2000).has_value());
}

TEST(QuickCopy, OrientationSixComesOutUpright)
{
    ScreenSide side(1024);
    // Upright 1600 × 2500, stored turned a quarter to the left with orientation 6.
    const QImage upright = TestImages::asymmetric(1600, 2500);
    const QImage stored = upright.transformed(QTransform().rotate(-90));
    ASSERT_EQ(stored.size(), QSize(2500, 1600));
    const QString path = TestImages::freshFolder(QStringLiteral("orientation")) + QStringLiteral("/six.jpg");
    writeFile(path, jpegBytes(stored, 0.95));
    ASSERT_TRUE(run(QStringLiteral("exiftool"), {QStringLiteral("-q"), QStringLiteral("-overwrite_original"),
                                                 QStringLiteral("-n"), QStringLiteral("-Orientation=6"), path}));
    const auto copy = QuickCopy::make(readFile(path), 1600, 2500);
    ASSERT_TRUE(copy.has_value());
    EXPECT_EQ(copy->size(), QSize(800, 1250));
    for (const QPointF at : {QPointF(0.25, 0.25), QPointF(0.75, 0.25), QPointF(0.25, 0.75), QPointF(0.75, 0.75)}) {
        const QColor got = TestImages::pixel(*copy, int(at.x() * 800), int(at.y() * 1250));
        const QColor want = TestImages::pixel(upright, int(at.x() * 1600), int(at.y() * 2500));
        EXPECT_NEAR(got.red(), want.red(), 12);
        EXPECT_NEAR(got.green(), want.green(), 12);
        EXPECT_NEAR(got.blue(), want.blue(), 12);
    }
}

TEST(QuickCopy, RequestSignalsOnceWhetherOrNotACopyIsMade)
{
    ScreenSide side(1024);
    const auto made = QuickCopy::requestBeside(jpegBytes(gradient(2000, 2000)));
    const auto none = QuickCopy::requestBeside(QByteArray("\xFF\xD8\xFF garbage", 12));
    ASSERT_TRUE(made && none);
    for (const auto &pending : {made, none}) {
        pending->done.wait();
        pending->done.wait();  // every later wait passes at once
        EXPECT_TRUE(pending->done.tryWait(0));
    }
    ASSERT_TRUE(made->image.has_value());
    EXPECT_EQ(made->image->size(), QSize(1000, 1000));
    EXPECT_FALSE(none->image.has_value());
}

// The copy made beside the decode is the one make gives the decoded size, whatever the caller
// ends up asking: another size, another screen side or bytes that are no JPEG get make's own
// answer.
TEST(QuickCopy, ACopyMadeBesideTheDecodeIsTheCopyMakeGives)
{
    const ScreenSide side(1024);
    const QByteArray jpeg = jpegBytes(gradient(4800, 1000));
    const std::shared_ptr<QuickCopy::Beside> beside = QuickCopy::requestBeside(jpeg);
    ASSERT_TRUE(beside);
    const std::optional<QImage> made = QuickCopy::make(jpeg, 4800, 1000);
    ASSERT_TRUE(made.has_value());
    EXPECT_EQ(QuickCopy::takeBeside(beside, jpeg, QSize(4800, 1000)), made);
    EXPECT_EQ(beside->size, QSize(4800, 1000));
    // Not what it was made for: made again for what is asked.
    EXPECT_EQ(QuickCopy::takeBeside(beside, jpeg, QSize(4800, 1100)), QuickCopy::make(jpeg, 4800, 1100));
    EXPECT_EQ(made->size(), QSize(1200, 250));
    QuickCopy::setScreenSide(2048);  // reduced by 2 instead of 4
    const std::optional<QImage> larger = QuickCopy::make(jpeg, 4800, 1000);
    ASSERT_TRUE(larger.has_value());
    EXPECT_EQ(larger->size(), QSize(2400, 500));
    EXPECT_EQ(QuickCopy::takeBeside(beside, jpeg, QSize(4800, 1000)), larger);

    const QByteArray png = pngBytes(gradient(2400, 2000));
    EXPECT_FALSE(QuickCopy::requestBeside(png));
    EXPECT_EQ(QuickCopy::takeBeside(nullptr, png, QSize(2400, 2000)), std::nullopt);
    // A JPEG too small for a copy is asked about, and gets none.
    const QByteArray small = jpegBytes(gradient(300, 200));
    EXPECT_EQ(QuickCopy::takeBeside(QuickCopy::requestBeside(small), small, QSize(300, 200)), std::nullopt);
}
