// What the editor takes from a drag's or the clipboard's data: local file URLs in order, and a
// PNG picture, else a TIFF one, through the codec.
#include "platform/codec/PictureEncoder.h"
#include "platform/codec/PictureType.h"
#include "support/PictureHeaders.h"
#include "support/TestImages.h"
#include "viewer/PasteboardReaders.h"

#include <gtest/gtest.h>

#include <QMimeData>
#include <QSysInfo>

namespace {

// Encodes one picture as a single frame of the given type with the app's own encoder. A failure is
// recorded and gives empty bytes, so the test goes on.
QByteArray encodedAs(const QImage &image, const QString &type)
{
    Result<QByteArray> bytes = encodePicture({TimedImage{image, 0.1}}, 0, type, std::nullopt, 0.95);
    EXPECT_TRUE(bytes);
    return bytes.value_or(QByteArray());
}

} // namespace

TEST(PasteboardReaders, FileURLsAreTheLocalFilesOfTheURIListInTheirOrder)
{
    // A file URL may name a host. Those that name localhost or this machine are local and come
    // back without the host; any other host's files are left out.
    const QString host = QSysInfo::machineHostName();
    struct Case {
        const char *name;
        QList<QUrl> offered;
        QList<QUrl> expected;
    };
    // Besides the filter, the cases pin down the order: b before a stays so, with no sorting, and
    // what is dropped leaves no gap.
    const QList<Case> cases{
        {"three files in order",
         {QUrl::fromLocalFile("/pics/b.png"), QUrl::fromLocalFile("/pics/a.jpg"), QUrl::fromLocalFile("/pics/c.kvp")},
         {QUrl::fromLocalFile("/pics/b.png"), QUrl::fromLocalFile("/pics/a.jpg"), QUrl::fromLocalFile("/pics/c.kvp")}},
        {"a web URL beside a file", {QUrl("https://example.com/a.png"), QUrl::fromLocalFile("/pics/a.png")},
         {QUrl::fromLocalFile("/pics/a.png")}},
        {"web URLs only", {QUrl("https://example.com/a.png"), QUrl("ftp://example.com/b.png")}, {}},
        {"this machine by name", {QUrl("file://localhost/pics/a.png"), QUrl("file://" + host + "/pics/b.png")},
         {QUrl::fromLocalFile("/pics/a.png"), QUrl::fromLocalFile("/pics/b.png")}},
        {"another machine's file", {QUrl("file://elsewhere.example/pics/a.png")}, {}},
        {"an encoded name", {QUrl("file:///pics/two%20words.png")}, {QUrl::fromLocalFile("/pics/two words.png")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QMimeData data;
        // This stores the URLs as the data's URI list, which is where the reader looks; the plain
        // text further down has no such list and gives nothing, even though it reads like a path.
        data.setUrls(c.offered);
        EXPECT_EQ(pasteboardFileURLs(&data), c.expected);
    }
    QMimeData noList;
    noList.setText(QStringLiteral("/pics/a.png"));
    EXPECT_TRUE(pasteboardFileURLs(&noList).isEmpty()) << "plain text is no file";
    // Null data is allowed and gives an empty list.
    EXPECT_TRUE(pasteboardFileURLs(nullptr).isEmpty());
}

TEST(PasteboardReaders, ThePictureIsThePNGElseTheTIFFAndNothingElse)
{
    // The two pictures differ in both size and colour, so the result shows which format was read.
    const QImage red = TestImages::filled(12, 8, Qt::red);
    const QImage blue = TestImages::filled(6, 5, Qt::blue);
    const QByteArray png = encodedAs(red, PictureType::png());
    const QByteArray tiff = encodedAs(blue, PictureType::tiff());
    const QByteArray jpeg = encodedAs(blue, PictureType::jpeg());
    // Half the bytes keep the PNG's beginning but not all of its picture, so it looks like a PNG
    // and fails to decode.
    const QByteArray broken = png.left(png.size() / 2);
    // A picture of that size would be ten thousand million pixels, some 40 GB at four bytes each,
    // so it has to be refused rather than decoded.
    const QByteArray huge = PictureHeaders::png(100000, 100000);
    struct Case {
        const char *name;
        QList<std::pair<QString, QByteArray>> formats;
        std::optional<QImage> expected;
    };
    // The TIFF is put in first in the first case, so the PNG wins by preference and not by order.
    // The second case shows that a PNG which fails to decode falls back to the TIFF; JPEG is never
    // taken.
    const QList<Case> cases{
        {"PNG and TIFF", {{"image/tiff", tiff}, {"image/png", png}}, red},
        {"undecodable PNG and TIFF", {{"image/png", broken}, {"image/tiff", tiff}}, blue},
        {"TIFF alone", {{"image/tiff", tiff}}, blue},
        {"JPEG alone", {{"image/jpeg", jpeg}}, std::nullopt},
        {"a PNG that says it is 100000 pixels a side", {{"image/png", huge}}, std::nullopt},
        {"empty PNG data", {{"image/png", QByteArray()}}, std::nullopt},
        {"nothing", {}, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QMimeData data;
        for (const auto &[format, bytes] : c.formats)
            data.setData(format, bytes);
        const std::optional<QImage> image = pasteboardImage(&data);
        // Has to be an ASSERT: it ends the test on a mismatch, so `expected` surely holds a
        // picture wherever it is read below.
        ASSERT_EQ(image.has_value(), c.expected.has_value());
        if (image) {
            // The pixel format is the same whichever type the picture came from, so users of the
            // reader need not convert it.
            EXPECT_EQ(image->format(), QImage::Format_RGBA8888_Premultiplied);
            EXPECT_TRUE(TestImages::imagesNear(*image, *c.expected));
        }
    }
}

TEST(PasteboardReaders, OnlyTheFirstFrameOfAnAnimationIsRead)
{
    // Two frames in one PNG, green and then red, so taking any frame but the first shows in the
    // colour.
    Result<QByteArray> animated = encodePicture({TimedImage{TestImages::filled(10, 10, Qt::green), 0.1},
                                                 TimedImage{TestImages::filled(10, 10, Qt::red), 0.1}},
                                                0, PictureType::png(), std::nullopt, 1);
    ASSERT_TRUE(animated);
    QMimeData data;
    data.setData(QStringLiteral("image/png"), *animated);
    const std::optional<QImage> image = pasteboardImage(&data);
    ASSERT_TRUE(image);
    EXPECT_TRUE(TestImages::imagesNear(*image, TestImages::filled(10, 10, Qt::green)));
}

TEST(PasteboardReaders, DragsOfferFileURLsPNGAndTIFFAndNoPromises)
{
    // Compared as a list, so the order of the types counts too.
    EXPECT_EQ(editorDragTypes(), QStringList({"text/uri-list", "image/png", "image/tiff"}));
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile("/pics/a.png")});
    // Even data that carries a file URL yields no promises.
    EXPECT_TRUE(pasteboardFilePromises(&data).isEmpty());
}
