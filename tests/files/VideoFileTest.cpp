// Video files opened as pictures: the poster as a one-frame canvas, the four facts and the
// source the player plays; files that are not videos we can read fail with their name.
#include "files/PictureFile.h"
#include "support/TestData.h"
#include "support/TestImages.h"
#include "support/VideoFixtures.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

using VideoFixtures::Clip;

namespace {

// Gives the clip's bytes a file name of the caller's choosing, so a test can pair known content
// with another extension. The fresh folder matters because QFile::copy refuses to overwrite an
// existing file. EXPECT is used since ASSERT needs a function returning void, so a failed copy
// still returns the path.
QString copied(Clip clip, const QString &name)
{
    const QString path = TestImages::freshFolder(QStringLiteral("copy")) + QLatin1Char('/') + name;
    EXPECT_TRUE(QFile::copy(VideoFixtures::path(clip), path));
    return path;
}

} // namespace

// Each row is opened once and checked against the type, the four facts in their fixed order and
// the video source. Minutes carry no leading zero, and the hour clip shows 3725 seconds as
// 1:02:05. The MP4 copied to clip.qtz gets its format label from the extension, QTZ, and the
// general type public.movie.
TEST(VideoFile, FactsNameTheContainerTheLengthAndTheShownSize)
{
    const struct {
        QString path;
        bool direct;  // through openVideo itself: PictureFile::open takes only known videos
        QString type, format, length, size;
        double fps;
    } cases[] = {
        {VideoFixtures::path(Clip::grey30Mp4), false, "public.mpeg-4", "Video (MP4)", "0:02", "320 × 240", 30},
        {VideoFixtures::path(Clip::grey30Webm), false, "org.webmproject.webm", "Video (WEBM)", "0:02", "320 × 240", 30},
        {copied(Clip::grey30Mp4, "clip.qtz"), true, "public.movie", "Video (QTZ)", "0:02", "320 × 240", 30},
        {VideoFixtures::path(Clip::hourMp4), false, "public.mpeg-4", "Video (MP4)", "1:02:05", "16 × 16", 30},
        {VideoFixtures::path(Clip::almostMinuteMp4), false, "public.mpeg-4", "Video (MP4)", "0:59", "16 × 16", 10},
        {VideoFixtures::path(Clip::portraitMp4), false, "public.mpeg-4", "Video (MP4)", "0:00", "1080 × 1920", 30},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        const QUrl url = QUrl::fromLocalFile(c.path);
        const Result<PictureFile> opened = c.direct ? PictureFile::openVideo(url, std::nullopt) : PictureFile::open(url);
        ASSERT_TRUE(opened) << opened.error().message.toStdString();
        EXPECT_EQ(opened->type, c.type);
        // The count stops the test here because the lines below index the facts directly.
        ASSERT_EQ(opened->facts.size(), 4);
        EXPECT_EQ(opened->facts[0], (PictureFact{"Format", c.format}));
        EXPECT_EQ(opened->facts[1], (PictureFact{"Length", c.length}));
        EXPECT_EQ(opened->facts[2], (PictureFact{"Video size", c.size}));
        // Only the label of the last fact is compared, so the table needs no byte counts.
        EXPECT_EQ(opened->facts[3].label, QStringLiteral("File size"));
        ASSERT_TRUE(opened->video);
        EXPECT_EQ(opened->video->url, url);
        // The source's size is put into the same text form as the fact, so one table column checks
        // both.
        EXPECT_EQ(QString::number(opened->video->size.width()) + " × " + QString::number(opened->video->size.height()), c.size);
        EXPECT_EQ(opened->video->fps, c.fps);
        EXPECT_FALSE(opened->metadata);
        EXPECT_TRUE(opened->small.isNull());
    }
}

TEST(VideoFile, ThePosterIsTheOneFrameOfTheCanvas)
{
    const Result<PictureFile> portrait = PictureFile::open(QUrl::fromLocalFile(VideoFixtures::path(Clip::portraitMp4)));
    ASSERT_TRUE(portrait);
    ASSERT_EQ(portrait->snapshot.frames.size(), 1);
    // The poster is a still, yet its frame carries an ordinary delay of 0.1.
    EXPECT_EQ(portrait->snapshot.frames[0].delay, 0.1);
    EXPECT_EQ(portrait->snapshot.loopCount, 0);
    EXPECT_EQ(QSize(portrait->snapshot.width, portrait->snapshot.height), QSize(1080, 1920));
    EXPECT_EQ(portrait->video->size, QSizeF(1080, 1920));

    // The canvas of a very large video is made smaller with its aspect kept: 7680 × 4320 becomes
    // 3840 × 2160, half of each side. The canvas and the source therefore disagree here, while for
    // the portrait clip both are 1080 × 1920.
    const Result<PictureFile> huge = PictureFile::open(QUrl::fromLocalFile(VideoFixtures::path(Clip::huge8kMp4)));
    ASSERT_TRUE(huge) << huge.error().message.toStdString();
    EXPECT_EQ(QSize(huge->snapshot.width, huge->snapshot.height), QSize(3840, 2160));
    EXPECT_EQ(huge->video->size, QSizeF(7680, 4320)) << "the source keeps the video's own size";
}

TEST(VideoFile, FilesWithoutAReadableVideoFailWithTheirName)
{
    // The audio-only file is made here; the others are kept under tests/data/video.
    QStringList paths{VideoFixtures::path(Clip::audioOnlyMov)};
    // Every file in the folder is taken, so a new unreadable input is covered by adding it there.
    for (const QString &name : TestData::names(QStringLiteral("video")))
        paths.append(TestData::folder(QStringLiteral("video")) + QLatin1Char('/') + name);
    // A FIFO never reaches the demuxer: opening it would wait for a writer for ever.
    const QString fifo = TestImages::freshFolder(QStringLiteral("fifo")) + QStringLiteral("/pipe.mp4");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    paths.append(fifo);
    for (const QString &path : paths) {
        SCOPED_TRACE(path.toStdString());
        const Result<PictureFile> opened = PictureFile::open(QUrl::fromLocalFile(path));
        ASSERT_FALSE(opened);
        // The message must hold the file name with its extension, whatever else it says.
        EXPECT_TRUE(opened.error().message.contains(QFileInfo(path).fileName())) << opened.error().message.toStdString();
    }
}
