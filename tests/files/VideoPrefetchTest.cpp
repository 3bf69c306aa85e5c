// The video a start names, read beside the start: taken once by a reader of the same unchanged
// file, never by a reader of another file or of the file changed since.
#include "files/PictureFile.h"
#include "files/VideoPrefetch.h"
#include "support/TestImages.h"
#include "support/VideoFixtures.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

using VideoFixtures::Clip;

namespace {

// Each call makes a separate copy, so a test may append to its file without touching the shared
// clip.
QString copied(Clip clip, const QString &name)
{
    const QString path = TestImages::freshFolder(QStringLiteral("prefetch")) + QLatin1Char('/') + name;
    EXPECT_TRUE(QFile::copy(VideoFixtures::path(clip), path));
    return path;
}

} // namespace

// A second, ordinary open gives the values to compare with. It runs after the take, when nothing
// prefetched is left for it to pick up.
TEST(VideoPrefetch, TheFileStartedWithIsTakenOnceWithWhatItsReaderReads)
{
    const QString path = copied(Clip::grey30Mp4, "started.mp4");
    ASSERT_TRUE(VideoPrefetch::start(path));
    // Two layers of outcome: the optional tells whether a prefetch was there for this path, the
    // Result inside it whether the reading worked. Both are asserted before the file is used.
    std::optional<Result<PictureFile>> taken = VideoPrefetch::take(path);
    ASSERT_TRUE(taken);
    ASSERT_TRUE(*taken) << (*taken).error().message.toStdString();
    const Result<PictureFile> read = PictureFile::open(QUrl::fromLocalFile(path));
    ASSERT_TRUE(read);
    ASSERT_TRUE((*taken)->video && read->video);
    EXPECT_EQ(*(*taken)->video, *read->video);
    EXPECT_EQ((*taken)->facts, read->facts);
    EXPECT_FALSE(VideoPrefetch::take(path)) << "once";

    // The reader's road: PictureFile::open takes it.
    ASSERT_TRUE(VideoPrefetch::start(path));
    const Result<PictureFile> opened = PictureFile::open(QUrl::fromLocalFile(path));
    ASSERT_TRUE(opened && opened->video);
    EXPECT_EQ(*opened->video, *read->video);
    EXPECT_FALSE(VideoPrefetch::take(path)) << "taken by the open";
}

TEST(VideoPrefetch, OtherFilesChangedFilesAndNoVideosAreReadAsAlways)
{
    const QString started = copied(Clip::grey30Mp4, "one.mp4");
    const QString other = copied(Clip::grey30Webm, "other.webm");
    ASSERT_TRUE(VideoPrefetch::start(started));
    EXPECT_FALSE(VideoPrefetch::take(other)) << "another file";
    // Drops what was started, so the take after it finds nothing even for the right path.
    VideoPrefetch::drop();
    EXPECT_FALSE(VideoPrefetch::take(started)) << "dropped";

    ASSERT_TRUE(VideoPrefetch::start(started));
    {
        // The inner block closes the file, which writes the buffered bytes out before take looks
        // at it. Without that the change might not be on disk yet.
        QFile file(started);
        ASSERT_TRUE(file.open(QIODevice::Append));
        file.write("changed");
    }
    EXPECT_FALSE(VideoPrefetch::take(started)) << "changed since it started";

    const QString picture = TestImages::freshFolder(QStringLiteral("prefetch-picture")) + QStringLiteral("/still.png");
    ASSERT_TRUE(TestImages::filled(8, 8, Qt::red).save(picture));
    // start answers false for what it will not prefetch: an existing picture, a folder and a path
    // with no file.
    EXPECT_FALSE(VideoPrefetch::start(picture)) << "a picture";
    EXPECT_FALSE(VideoPrefetch::start(QDir::tempPath())) << "a folder";
    EXPECT_FALSE(VideoPrefetch::start(QDir::tempPath() + QStringLiteral("/missing-prefetch.mp4"))) << "no file";
}
