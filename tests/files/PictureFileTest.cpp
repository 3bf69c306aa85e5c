/*
 * Checks how PictureFile::open routes a URL and what it reports back. Layer packages, ordinary
 * pictures, videos, photo-library references and missing files each have a case, and each result
 * is judged by its type, facts, frames, skipped pages and quick copy, or by its error code. Most
 * cases write real bytes into a folder of their own through saved(), open the resulting URL and
 * inspect the result. The video and TIFF cases build their input with the external ffmpeg and
 * convert commands, so these must be installed. Two smaller groups cover the playable video types
 * and the URL form of PhotoRef.
 */
#include "FilesFixtures.h"

#include "files/AudiovisualTypes.h"
#include "files/KVPFile.h"
#include "files/PhotosLibrary.h"
#include "files/PictureFile.h"
#include "files/QuickCopy.h"
#include "objects/PhotoRef.h"
#include "platform/ByteCountFormat.h"
#include "platform/codec/PictureEncoder.h"
#include "platform/codec/PictureType.h"
#include "support/TestImages.h"

#include <gtest/gtest.h>

#include <thread>

using namespace FilesFixtures;

namespace {

// Answers the value of the first fact with this label. A missing label gives a null string, so a
// comparison with the expected text fails in the test instead of reading past the list.
QString fact(const PictureFile &file, const QString &label)
{
    for (const PictureFact &f : file.facts)
        if (f.label == label)
            return f.value;
    return {};
}

// Returns the URL so that a call can sit directly inside PictureFile::open. The name is used
// exactly as given, because its extension and letter case are part of what the tests examine.
QUrl saved(const QString &folder, const QString &name, const QByteArray &bytes)
{
    const QString path = folder + u'/' + name;
    writeFile(path, bytes);
    return QUrl::fromLocalFile(path);
}

} // namespace

TEST(PictureFile, UpperCaseKVPOpensAsAPackageThroughTheModel)
{
    const QString folder = TestImages::freshFolder(QStringLiteral("package"));
    const auto bytes = KVPFile::write(layeredPicture(20, 10, 2, 2), titled(QStringLiteral("Harbour")));
    ASSERT_TRUE(bytes.has_value());
    // An active frame past the frames, which the model clamps.
    auto root = PlistValue::fromBinary(*bytes);
    root->toDictionary()->insert(QStringLiteral("activeFrame"), PlistValue(qint64(9)));
    // Serialised again after the edit, so its length may differ from that of the bytes first
    // written; the file size fact below is compared with this array.
    const QByteArray altered = *root->toBinary();
    const QUrl url = saved(folder, QStringLiteral("Picture.KVP"), altered);

    // Read on a worker thread, as the folder browser does.
    Result<PictureFile> opened = fail(ErrorCode::fileReadUnknown);
    // The join must come before any look at the result: the lambda writes to it by reference, and
    // the failure it starts with would remain if nothing were assigned.
    std::thread([&] { opened = PictureFile::open(url); }).join();
    ASSERT_TRUE(opened.has_value()) << opened.error().message.toStdString();
    EXPECT_EQ(opened->url, url);
    EXPECT_EQ(opened->type, PictureType::layerPackage());
    // Only its presence is checked, since the time depends on when the test ran.
    ASSERT_TRUE(opened->modified.has_value());
    const QList<PictureFact> facts{{QStringLiteral("Format"), QStringLiteral("KVP")},
                                   {QStringLiteral("File size"), formattedFileSize(altered.size())}};
    // Comparing whole lists also fixes the order of the facts and rules out extra ones.
    EXPECT_EQ(opened->facts, facts);
    EXPECT_EQ(opened->skippedPages, 0);
    EXPECT_TRUE(opened->small.isNull());
    EXPECT_FALSE(opened->video.has_value());
    EXPECT_FALSE(opened->title.has_value());
    EXPECT_EQ(opened->metadata, titled(QStringLiteral("Harbour")));
    // Two frames have the indices 0 and 1, so the stored 9 comes back as 1.
    EXPECT_EQ(opened->snapshot.activeFrame, 1);
    ASSERT_EQ(opened->snapshot.frames.size(), 2);
    for (const Frame &frame : opened->snapshot.frames)
        EXPECT_EQ(frame.thumbnail.size(), QSize(20, 10));  // made, never enlarged
}

TEST(PictureFile, APackageNameIsNotRetriedAsAPicture)
{
    const QString folder = TestImages::freshFolder(QStringLiteral("notpackage"));
    // The bytes are a valid PNG, so only the .kvp name can make this fail: the package reader's
    // error has to come through as it is.
    const auto opened = PictureFile::open(saved(folder, QStringLiteral("photo.kvp"), pngBytes(TestImages::filled(4, 4, Qt::red))));
    ASSERT_FALSE(opened.has_value());
    EXPECT_EQ(opened.error().code, ErrorCode::fileReadCorrupt);
    EXPECT_EQ(opened.error().message, "The file couldn’t be opened because it is damaged.");
}

TEST(PictureFile, TypeComesFromTheNameAndPixelsFromTheBytes)
{
    const QString folder = TestImages::freshFolder(QStringLiteral("named"));
    const QImage picture = TestImages::asymmetric(12, 8);
    struct Case {
        const char *name;
        QString type;
    };
    // A known extension decides the type even when the bytes disagree, so misnamed.jpg is a JPEG
    // by type while its Format fact says PNG. With no extension, or an unknown one, the type falls
    // back to what the bytes hold.
    for (const Case &c : {Case{"misnamed.jpg", PictureType::jpeg()}, Case{"no-extension", PictureType::png()},
                          Case{"odd.unknownext", PictureType::png()}}) {
        SCOPED_TRACE(c.name);
        const auto opened = PictureFile::open(saved(folder, QString::fromLatin1(c.name), pngBytes(picture)));
        ASSERT_TRUE(opened.has_value()) << opened.error().message.toStdString();
        EXPECT_EQ(opened->type, c.type);
        EXPECT_EQ(fact(*opened, QStringLiteral("Format")), QStringLiteral("PNG"));
        ASSERT_EQ(opened->snapshot.frames.size(), 1);
        EXPECT_TRUE(TestImages::imagesNear(opened->snapshot.frames[0].layers[0].pixels, picture));
        EXPECT_TRUE(opened->small.isNull());
    }
}

TEST(PictureFile, ThreePageTiffSkipsTwoPages)
{
    const QString folder = TestImages::freshFolder(QStringLiteral("tiff"));
    QStringList pages;
    for (QColor colour : {QColor(Qt::red), QColor(Qt::green), QColor(Qt::blue)}) {
        // QColor::name() gives "#ff0000" for red, so dropping the first character names the page
        // ff0000.png.
        pages << saved(folder, colour.name().mid(1) + QStringLiteral(".png"), pngBytes(TestImages::filled(6, 4, colour))).toLocalFile();
    }
    const QString tiff = folder + QStringLiteral("/pages.tif");
    // The pages are passed in list order, red first, which is why the one page that is kept must
    // be red below.
    ASSERT_TRUE(run(QStringLiteral("convert"), QStringList(pages) << tiff));
    const auto opened = PictureFile::open(QUrl::fromLocalFile(tiff));
    ASSERT_TRUE(opened.has_value()) << opened.error().message.toStdString();
    EXPECT_EQ(opened->type, PictureType::tiff());
    EXPECT_EQ(opened->skippedPages, 2);
    ASSERT_EQ(opened->snapshot.frames.size(), 1);
    EXPECT_EQ(TestImages::pixel(opened->snapshot.frames[0].layers[0].pixels, 1, 1), QColor(Qt::red));
}

TEST(PictureFile, LargeJPEGGetsAQuickCopyAndAnimationsDoNot)
{
    QuickCopy::setScreenSide(1024);
    const QString folder = TestImages::freshFolder(QStringLiteral("quick"));
    const auto photo = PictureFile::open(saved(folder, QStringLiteral("large.jpeg"), jpegBytes(TestImages::asymmetric(2400, 2000))));
    const QImage first = TestImages::filled(2400, 2000, Qt::red);
    // Both frames have the JPEG's dimensions, so size alone cannot explain why the animation gets
    // no quick copy.
    const auto gif = encodePicture({TimedImage{first, 0.1}, TimedImage{TestImages::filled(2400, 2000, Qt::blue), 0.1}}, 0,
                                   PictureType::gif(), std::nullopt, 1);
    ASSERT_TRUE(gif.has_value());
    const auto animation = PictureFile::open(saved(folder, QStringLiteral("moving.gif"), *gif));
    // The screen side is shared by the whole process, so it goes back to the default for the tests
    // that run later.
    QuickCopy::setScreenSide(QuickCopy::defaultScreenSide);

    ASSERT_TRUE(photo.has_value());
    // Half of each side: 1200 still covers the screen side of 1024, while a quarter, 600, would
    // not.
    EXPECT_EQ(photo->small.size(), QSize(1200, 1000));
    // The proportions are kept: 112 × 2000 / 2400 is 93.3, which gives 93.
    EXPECT_EQ(photo->snapshot.frames[0].thumbnail.size(), QSize(112, 93));
    ASSERT_TRUE(animation.has_value());
    EXPECT_EQ(animation->snapshot.frames.size(), 2);
    EXPECT_TRUE(animation->small.isNull());
}

TEST(PictureFile, VideosPhotosAndMissingFilesGoTheirOwnWays)
{
    const QString folder = TestImages::freshFolder(QStringLiteral("video"));
    for (const char *name : {"clip.mp4", "clip.MKV"}) {
        SCOPED_TRACE(name);
        const QString path = folder + u'/' + QString::fromLatin1(name);
        // The lavfi source generates a red 32 × 32 clip of 0.2 seconds, so no sample video has to
        // be stored with the tests.
        ASSERT_TRUE(run(QStringLiteral("ffmpeg"), {QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-y"),
                                                   QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                                   QStringLiteral("color=c=red:s=32x32:d=0.2"), QStringLiteral("-pix_fmt"),
                                                   QStringLiteral("yuv420p"), path}));
        const auto opened = PictureFile::open(QUrl::fromLocalFile(path));
        // Handed to the video reader, never read as a picture.
        ASSERT_TRUE(opened.has_value()) << opened.error().message.toStdString();
        ASSERT_TRUE(opened->video.has_value());
        EXPECT_EQ(opened->snapshot.width, 32);
    }

    // A photo reference is not a file path, yet opening one fails with the same code as a missing
    // file, and so does asking the library directly.
    const auto photo = PictureFile::open(PhotoRef{QStringLiteral("ABC/L0/001"), QStringLiteral("all")}.url());
    ASSERT_FALSE(photo.has_value());
    EXPECT_EQ(photo.error().code, ErrorCode::fileReadNoSuchFile);
    EXPECT_EQ(PhotosLibrary::loadPicture(QStringLiteral("x"), QStringLiteral("all")).error().code, ErrorCode::fileReadNoSuchFile);

    const auto missing = PictureFile::open(QUrl::fromLocalFile(folder + QStringLiteral("/gone.png")));
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().code, ErrorCode::fileReadNoSuchFile);
}

TEST(PictureFile, PlayableVideoTypes)
{
    struct Case {
        const char *extension;
        bool playable;
    };
    for (const Case &c : {Case{"mp4", true}, Case{"MOV", true}, Case{"m4v", true}, Case{"webm", true}, Case{"mkv", true},
                          Case{"avi", true}, Case{"png", false}, Case{"kvp", false}, Case{"txt", false}, Case{"", false}}) {
        SCOPED_TRACE(c.extension);
        EXPECT_EQ(isPlayableVideoType(contentTypeForExtension(QString::fromLatin1(c.extension))), c.playable);
    }
    EXPECT_FALSE(isPlayableVideoType(std::nullopt));
    // A movie type we do not open.
    ContentType other{QStringLiteral("com.example.movie"), {QStringLiteral("public.movie")}, {}, {}, {}, {}};
    // Conforming to the general movie type is not enough to be playable.
    EXPECT_FALSE(isPlayableVideoType(other));
    ContentType child{QStringLiteral("com.example.mp4-variant"), {QStringLiteral("public.mpeg-4")}, {}, {}, {}, {}};
    // Conforming to a playable type is enough, even under an identifier of its own.
    EXPECT_TRUE(isPlayableVideoType(child));
}

TEST(PhotoRef, UrlRoundTripsAndOtherUrlsAreNone)
{
    // The identifier holds characters with a meaning in a query: unescaped, "&x=1" would split off
    // as a separate item, and the plus or the space could change on the way back.
    const PhotoRef ref{QStringLiteral("9F3A/L0/001&x=1 +"), QStringLiteral("album/7")};
    const QUrl url = ref.url();
    EXPECT_EQ(url.scheme(), QStringLiteral("kvp-photos"));
    EXPECT_EQ(url.host(), QStringLiteral("asset"));
    EXPECT_EQ(PhotoRef::fromUrl(url), ref);
    // Without a "c" item the second field becomes "all"; without an "a" item, as in the next
    // check, there is no reference.
    EXPECT_EQ(PhotoRef::fromUrl(QUrl(QStringLiteral("kvp-photos://asset?a=A1"))),
              (PhotoRef{QStringLiteral("A1"), QStringLiteral("all")}));
    EXPECT_FALSE(PhotoRef::fromUrl(QUrl(QStringLiteral("kvp-photos://asset?c=all"))).has_value());
    // The query alone would do, so it is the file scheme that rules this one out.
    EXPECT_FALSE(PhotoRef::fromUrl(QUrl(QStringLiteral("file:///tmp/a.png?a=A1"))).has_value());
}
