// Finishing a session: what the rendered photo holds, how it is written, and when none is given.

#include "photos-extension/PhotoSessionFixture.h"

#include "canvas/CanvasTextView.h"
#include "canvas/CanvasView.h"
#include "editor/status/EditorStatus.h"
#include "files/PhotosLibrary.h"
#include "model/CanvasModel.h"
#include "model/Layer.h"
#include "panels/Workbench.h"
#include "support/TestImages.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QPainter>
#include <QProcess>
#include <QTest>

namespace {

// Encodes an image in memory, so that a test can choose the exact bytes of the photo it opens. The
// tests use it with PNG, which keeps the pixels exact for comparing later.
QByteArray encoded(const QImage &image, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, 90);
    return bytes;
}

// A red box over canvas (10, 10, 40 × 30), y up, on white: rows 120…149 of 160 from the top.
QImage boxOnWhite()
{
    QImage image = TestImages::filled(240, 160, Qt::white);
    QPainter painter(&image);
    painter.fillRect(QRect(10, 160 - 40, 40, 30), Qt::red);
    return image;
}

// The white block covers x 60 to 179 and y 40 to 119. Its hard edges would turn grey under a blur,
// so an applied blur cannot pass for the original.
QImage squareOnBlack()
{
    QImage image = TestImages::filled(240, 160, Qt::black);
    QPainter painter(&image);
    painter.fillRect(QRect(60, 40, 120, 80), Qt::white);
    return image;
}

// Runs a command line tool for at most 20 seconds and gives what it printed to standard output,
// without the line break at the end. A tool that cannot start records a failure and gives an empty
// string.
QString toolOutput(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    EXPECT_TRUE(process.waitForFinished(20000)) << program.toStdString();
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// A file that cannot be opened gives empty bytes, the same as an empty file.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class PhotoEditingFinish : public PhotoSessionFixture {
protected:
    // The rendered picture of a finished output, as straight RGBA.
    static QImage rendered(const std::optional<PhotoEditingOutput> &output)
    {
        // No output gives a null image, so tests assert the output before they look at pixels.
        if (!output)
            return {};
        return QImage(output->renderedPath).convertToFormat(QImage::Format_RGBA8888);
    }
};

TEST_F(PhotoEditingFinish, APreviewedAdjustmentIsDroppedNotApplied)
{
    const QImage photo = squareOnBlack();
    PhotoEditingViewController &s = start(libraryInput(encoded(photo, "PNG"), QStringLiteral("Square.png")));
    // The action stands for the menu's "Blur…" item and carries the same data.
    QAction sender;
    sender.setData(QStringLiteral("blur"));
    s.openFilter(&sender);
    Adjustment blur;
    blur.kind = Adjustment::Kind::blur;
    blur.values = {10};
    s.workbench()->actions().adjust(blur, false);
    // Makes sure that a preview is really there. Without one, the checks after finishing would
    // pass and prove nothing.
    ASSERT_FALSE(s.model()->adjustPreviews.isEmpty());

    const Finished finished = finish();
    ASSERT_TRUE(finished.output);
    EXPECT_FALSE(s.status().adjusting()) << "the card closed";
    EXPECT_TRUE(s.model()->adjustPreviews.isEmpty());
    // The picture must match the photo as opened; a blur that had been applied would show at the
    // edges of the square.
    EXPECT_TRUE(TestImages::imagesNear(rendered(finished.output), photo));
    EXPECT_FALSE(s.canUndo()) << "nothing was applied";
}

TEST_F(PhotoEditingFinish, TextBeingTypedIsInThePicture)
{
    const QImage white = TestImages::filled(240, 160, Qt::white);
    PhotoEditingViewController &s = start(libraryInput(encoded(white, "PNG"), QStringLiteral("White.png")));
    canvas().openTextEditor(std::nullopt, QPointF(40, 120));
    ASSERT_TRUE(canvas().textEditor());
    // The editor is left open with its text uncommitted, so finishing has to close it and turn the
    // text into an object on the active layer before rendering.
    QTest::keyClicks(canvas().textEditor(), QStringLiteral("HELLO"));

    const Finished finished = finish();
    ASSERT_TRUE(finished.output);
    EXPECT_FALSE(canvas().textEditor());
    EXPECT_EQ(s.model()->activeLayer().objects.size(), 1);
    const QImage picture = rendered(finished.output);
    // The photo was all white, so dark pixels can only come from the letters. The low limit of 20
    // keeps the test free of the exact font.
    int inked = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            inked += TestImages::pixel(picture, x, y).lightness() < 128;
    EXPECT_GT(inked, 20) << "the letters were rendered";
}

TEST_F(PhotoEditingFinish, AFloatingSelectionIsStampedWhereItFloats)
{
    PhotoEditingViewController &s = start(libraryInput(encoded(boxOnWhite(), "PNG"), QStringLiteral("Box.png")));
    // The box lay over x 10 to 49 and floats 120 further right, so over 130 to 169 in the same
    // rows, 120 to 149. The points read below are the middle of its new place, the middle of its
    // old place and one spot it never touched.
    floatBox(QPointF(120, 0));
    ASSERT_TRUE(s.model()->floating);

    const Finished finished = finish();
    ASSERT_TRUE(finished.output);
    EXPECT_FALSE(s.model()->floating);
    const QImage picture = rendered(finished.output);
    ASSERT_EQ(picture.size(), QSize(240, 160));
    EXPECT_EQ(TestImages::pixel(picture, 150, 135), QColor(Qt::red)) << "where it floats";
    EXPECT_EQ(TestImages::pixel(picture, 30, 135), QColor(Qt::white)) << "lifted from where it was";
    EXPECT_EQ(TestImages::pixel(picture, 100, 40), QColor(Qt::white));
}

TEST_F(PhotoEditingFinish, RendersOnAWorkerAfterTheCallReturns)
{
    start(libraryInput(encoded(boxOnWhite(), "PNG"), QStringLiteral("Box.png")));
    stroke();
    const Finished finished = finish();
    ASSERT_TRUE(finished.output);
    // The output must arrive on another thread, and only after the call that asked for it has
    // returned.
    EXPECT_FALSE(finished.onMainThread);
    EXPECT_FALSE(finished.beforeReturn);
}

TEST_F(PhotoEditingFinish, AJpegPhotoRendersAsJpegAtQuality95WithoutMetadata)
{
    const QString source = writeFile(QStringLiteral("Tagged.jpg"), PhotoFixtures::jpegBytes(320, 200));
    // Writes an XMP title into the photo, so that there is metadata to lose. The next check makes
    // sure it took: if it had not, the empty result expected of the rendered file would mean
    // nothing.
    QProcess::execute(QStringLiteral("exiv2"), {QStringLiteral("-M"), QStringLiteral("set Xmp.dc.title Boats"), source});
    ASSERT_FALSE(toolOutput(QStringLiteral("exiv2"), {QStringLiteral("-pX"), source}).isEmpty()) << "the photo has XMP";
    const PhotoEditingInput input = libraryInput(readAll(source), QStringLiteral("Tagged.jpg"));
    // Kept to show at the end that finishing left the photo's own file unchanged, byte for byte.
    const QByteArray original = readAll(input.fullSizeImagePath);
    PhotoEditingViewController &s = start(input);
    stroke();

    const Finished finished = finish();
    ASSERT_TRUE(finished.output);
    const PhotoEditingOutput &output = *finished.output;
    EXPECT_EQ(output.assetId, input.assetId);
    EXPECT_EQ(output.baseVersion, input.baseVersion);
    EXPECT_EQ(output.renderedType, QStringLiteral("public.jpeg"));
    // The render goes straight into the pending folder, not below it. The folder's path is cleaned
    // so that both sides are written the same way.
    EXPECT_EQ(QFileInfo(output.renderedPath).absolutePath(), QDir::cleanPath(input.pendingFolder));
    // The format and quality are read from the file by an outside tool, so the test does not rely
    // on the type that the output claims.
    EXPECT_EQ(toolOutput(QStringLiteral("identify"), {QStringLiteral("-format"), QStringLiteral("%m %Q"), output.renderedPath}),
              QStringLiteral("JPEG 95"));
    EXPECT_EQ(toolOutput(QStringLiteral("exiv2"), {QStringLiteral("-pX"), output.renderedPath}), QString());
    EXPECT_EQ(output.adjustmentData,
              (PhotoAdjustmentData{QStringLiteral("com.lowmarsh.kolvane"), QStringLiteral("1"),
                                   QByteArray("Edited in Kolvane")}));
    EXPECT_EQ(readAll(input.fullSizeImagePath), original) << "the photo itself is the host's to change";
    EXPECT_EQ(rendered(finished.output).size(), QSize(320, 200));
    EXPECT_TRUE(s.edited());
}

TEST_F(PhotoEditingFinish, APngPhotoRendersAsPngWithSeeThroughPixelsWhite)
{
    // The left half, x 0 to 99, is fully see-through and the right half is solid blue. No edit is
    // made, so the change to white comes from rendering alone.
    QImage photo(200, 100, QImage::Format_RGBA8888);
    photo.fill(QColor(20, 120, 220));
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x)
            photo.setPixelColor(x, y, Qt::transparent);
    start(libraryInput(encoded(photo, "PNG"), QStringLiteral("Half.png")));

    const Finished finished = finish();
    ASSERT_TRUE(finished.output);
    EXPECT_EQ(finished.output->renderedType, QStringLiteral("public.png"));
    EXPECT_EQ(toolOutput(QStringLiteral("identify"), {QStringLiteral("-format"), QStringLiteral("%m"),
                                                      finished.output->renderedPath}),
              QStringLiteral("PNG"));
    const QImage picture = rendered(finished.output);
    EXPECT_EQ(TestImages::pixel(picture, 10, 50), QColor(Qt::white));
    EXPECT_EQ(TestImages::pixel(picture, 150, 50), QColor(20, 120, 220));
    // The picture was converted to a format with alpha, so this comes down to the pixel being
    // fully opaque.
    EXPECT_FALSE(picture.hasAlphaChannel() && TestImages::pixel(picture, 10, 50).alpha() < 255);
}

TEST_F(PhotoEditingFinish, AnUnwritableRenderGivesNoOutput)
{
    const PhotoEditingInput input = libraryInput(encoded(boxOnWhite(), "PNG"), QStringLiteral("Box.png"));
    start(input);
    stroke();
    // The pending folder turned into a file: nothing can be written there.
    ASSERT_TRUE(QDir(input.pendingFolder).removeRecursively());
    QFile blocker(input.pendingFolder);
    // Opening for writing creates an empty file under the folder's old name.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    const Finished finished = finish();
    // A failed write is reported like a finished one, off the main thread, but with no output. The
    // stroke can still be undone, so the failure has not cost the user any work.
    EXPECT_FALSE(finished.output);
    EXPECT_FALSE(finished.onMainThread);
    EXPECT_TRUE(controller().canUndo()) << "the session goes on as it was";
}

TEST_F(PhotoEditingFinish, AnInputFromNoLibraryGivesNoOutput)
{
    start(fileInput(writeFile(QStringLiteral("Loose.png"), encoded(boxOnWhite(), "PNG"))));
    // The photo did load at its full width, so the lack of an output comes from the missing
    // library and not from a failed start.
    EXPECT_EQ(controller().model()->width, 240);
    EXPECT_FALSE(finish().output);
}

} // namespace
