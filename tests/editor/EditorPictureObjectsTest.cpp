// A stamp object's picture is decoded by a helper. A window's paint never waits for it: the
// object shows once its decode is in. An export, which must hold every pixel, decodes it where
// it is asked for, and never takes a paint's drawing without the picture as the layer's.
#include "EditorFixture.h"

#include "controls/StampCell.h"
#include "model/CanvasModel.h"
#include "objects/ObjectDrawing.h"
#include "objects/ObjectPictures.h"
#include "objects/ToolSettings.h"
#include "platform/codec/PictureType.h"
#include "support/StuckHelperPool.h"
#include "support/TestImages.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTest>

#include <memory>
#include <optional>
#include <signal.h>
#include <vector>

namespace {

class PictureObjectsTest : public EditorFixture {
protected:
    void SetUp() override
    {
        EditorFixture::SetUp();
        helpers.emplace(2, QStringLiteral("kolvane-decoder-test"));
    }
    void TearDown() override
    {
        helpers.reset();
        EditorFixture::TearDown();
    }

    // How many pixels of the image have exactly this colour.
    static int pixelsOf(const QImage &image, QRgb colour)
    {
        const QImage plain = image.convertToFormat(QImage::Format_RGB32);
        int count = 0;
        for (int y = 0; y < plain.height(); ++y)
            for (int x = 0; x < plain.width(); ++x)
                count += plain.pixel(x, y) == colour;
        return count;
    }

    std::optional<StuckHelperPool> helpers;
};

TEST_F(PictureObjectsTest, APaintGoesOnWithoutAPictureItsHelperHoldsAndAnExportHasIt)
{
    EditorWindowController *window = untitledShown(QSize(200, 150));
    ASSERT_TRUE(window);
    CanvasModel &model = *window->imageDocument()->canvas();
    // A colour of this test alone, so that the picture's bytes are new to the process's cache.
    const QColor colour(23, 161, 89);
    const QByteArray bytes = encoded(TestImages::filled(40, 40, colour), PictureType::png());
    ASSERT_FALSE(pictureCache().contains(bytes));
    MarkObject stamp{.tool = Tool::stamp, .a = QPointF(20, 20), .b = QPointF(60, 60), .size = 40};
    stamp.stamp = StampArt{std::nullopt, bytes, 1};
    Layer &layer = model.activeLayer();
    layer.objects.append(stamp);
    layer.objectsDidChange();

    // The helper the next request goes to, stopped as a debugger or a hung decoder would leave it.
    const pid_t stuck = helpers->stopNextHelper(2);
    ASSERT_GT(stuck, 0);

    CanvasView *canvas = window->canvasView();
    QElapsedTimer paint;
    paint.start();
    const QImage before = canvas->grab().toImage();
    // Generous: the time limit it would otherwise wait out is two minutes.
    EXPECT_LT(paint.elapsed(), 10'000) << "the paint waited for the stuck helper";
    EXPECT_EQ(pixelsOf(before, colour.rgb()), 0) << "drawn without the picture meanwhile";
    EXPECT_EQ(ObjectPictures::shared().decodesInFlight(), 1) << "its decode runs on a worker";
    EXPECT_EQ(pixelsOf(canvas->grab().toImage(), colour.rgb()), 0);
    EXPECT_EQ(ObjectPictures::shared().decodesInFlight(), 1) << "one decode for the paints that wait for it";

    // The export, on the other helper, draws the picture whole, though the paints went without.
    const QImage flat = model.flatten(false);
    EXPECT_EQ(flat.pixelColor(40, flat.height() - 40).rgb(), colour.rgb());
    const Result<QByteArray> png = window->imageDocument()->dataOfType(PictureType::png());
    ASSERT_TRUE(png);
    const QImage saved = QImage::fromData(*png);
    ASSERT_EQ(saved.size(), QSize(200, 150));
    EXPECT_EQ(pixelsOf(saved, colour.rgb()), 40 * 40) << "the saved picture holds the stamp's pixels";

    // The helper goes on: the decode comes in and the window shows the picture.
    ASSERT_EQ(::kill(stuck, SIGCONT), 0);
    ASSERT_TRUE(QTest::qWaitFor([] { return ObjectPictures::shared().decodesInFlight() == 0; }, 20'000));
    EXPECT_GT(pixelsOf(canvas->grab().toImage(), colour.rgb()), 30 * 30);
}

// The stamp picker's cell for a picture stamp paints the same way: at once without the picture
// while its helper is stuck, and with it once its decode is in.
TEST_F(PictureObjectsTest, APictureStampsCellPaintsWithoutWaitingAndShowsThePictureOnceDecoded)
{
    const QColor colour(171, 37, 212);
    const QByteArray bytes = encoded(TestImages::filled(32, 32, colour), PictureType::png());
    ASSERT_FALSE(pictureCache().contains(bytes));
    StampCell cell(StampArt{std::nullopt, bytes, 1}, QStringLiteral("Held"), *ToolSettings::shared());
    const pid_t stuck = helpers->stopNextHelper();
    ASSERT_GT(stuck, 0);

    QElapsedTimer paint;
    paint.start();
    EXPECT_EQ(pixelsOf(cell.grab().toImage(), colour.rgb()), 0);
    EXPECT_LT(paint.elapsed(), 10'000) << "the paint waited for the stuck helper";
    EXPECT_EQ(ObjectPictures::shared().decodesInFlight(), 1);

    ASSERT_EQ(::kill(stuck, SIGCONT), 0);
    ASSERT_TRUE(QTest::qWaitFor([] { return ObjectPictures::shared().decodesInFlight() == 0; }, 20'000));
    EXPECT_GT(pixelsOf(cell.grab().toImage(), colour.rgb()), 0) << "made again with the picture";
}

} // namespace
