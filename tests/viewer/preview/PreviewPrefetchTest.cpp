// The start's read of a preview's picture: handed to the panel's model of the same unchanged
// file at the same thumbnail size, once; any other model reads the file itself.
#include "PreviewFixture.h"

#include "platform/Dispatch.h"
#include "platform/decoding/DecoderPool.h"
#include "support/QtPrinters.h"
#include "support/Waiting.h"
#include "viewer/preview/PreviewModel.h"
#include "viewer/preview/PreviewPanel.h"
#include "viewer/preview/PreviewPrefetch.h"

#include <QDateTime>
#include <QFile>

#include <atomic>
#include <functional>

namespace {

// The helpers, counting what the preview asks them for.
class CountingPool : public DecoderPool {
public:
    // Atomic because the requests are counted on worker threads while the test reads the numbers.
    // Each override counts first and then does the real work, so a raised count means that a
    // request has begun, not that it has been answered.
    std::atomic<int> probes{0};
    std::atomic<int> thumbnails{0};
    std::optional<PictureHeader> probeFileHeader(const QString &path) override
    {
        ++probes;
        return DecoderPool::probeFileHeader(path);
    }
    Result<QImage> decodeFileThumbnail(const QString &path, int maxPixelSize, const DecodeOptions &options) override
    {
        ++thumbnails;
        return DecoderPool::decodeFileThumbnail(path, maxPixelSize, options);
    }
};

// One pool serves all the tests here and its counts are never reset, so a test has to compare with
// the numbers it noted beforehand.
CountingPool &counting()
{
    static auto *pool = new CountingPool;  // workers may still hold it after a test
    return *pool;
}

class PreviewPrefetchTest : public PreviewFixture {
protected:
    void SetUp() override
    {
        PreviewFixture::SetUp();
        m_previous = DecodeRoute::install(&counting());
    }
    void TearDown() override
    {
        // A head start that no model took is dropped first, so that it cannot be handed to a later
        // test; only then does the previous route come back.
        PreviewPrefetch::drop();
        DecodeRoute::install(m_previous);
        PreviewFixture::TearDown();
    }
    // Waits until the prefetch's two requests have been answered.
    static void waitForPrefetch(int probesBefore, int thumbnailsBefore)
    {
        // The counts rise before the decoding starts, so reaching them is not enough; the wait for
        // idle workers below covers the rest of the work. ASSERT_TRUE leaves only this helper, not
        // the test that calls it.
        ASSERT_TRUE(waitUntil([&] {
            return counting().probes == probesBefore + 1 && counting().thumbnails == thumbnailsBefore + 1;
        }, 30000));
        Dispatch::waitUntilIdle(Dispatch::Priority::userInteractive, 30000);
    }

private:
    DecodeRoute *m_previous = nullptr;
};

} // namespace

// Each case makes a head start for a 1200 × 800 file, changes something or nothing, and then shows
// a panel. The helper counts tell whether the model used the head start or read the file itself,
// and the size and shape of the picture tell which contents it got.
TEST_F(PreviewPrefetchTest, TheModelTakesTheStartsReadOfTheSameFileAtTheSameSizeOnly)
{
    struct Case {
        const char *what;
        // Between the start and the panel: returns the file the panel shows.
        std::function<QString(const QString &started)> between;
        int startedAt;  // 0: the model's own size
        QSizeF shown;
        bool taken;
    };
    const int size = PreviewModel::maximumThumbnailPixels();
    const Case cases[] = {
        {"the same file at the same size", [](const QString &started) { return started; }, 0,
         QSizeF(1200, 800), true},
        {"the same file at another size", [](const QString &started) { return started; }, size / 2,
         QSizeF(1200, 800), false},
        {"another file", [this](const QString &) {
             // Portrait where the started file is landscape, so a picture taken from the wrong
             // head start would show in the comparison of width and height.
             return picture(QStringLiteral("other.jpg"), 500, 700);
         }, 0, QSizeF(500, 700), false},
        {"the file written again since", [this](const QString &started) {
             picture(QStringLiteral("started.jpg"), 600, 900);
             QFile file(started);
             EXPECT_TRUE(file.open(QIODevice::ReadWrite));
             // Moving the time a minute ahead guarantees a different modification time, even if
             // both writes fall within one tick of the file system's clock.
             EXPECT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(60), QFileDevice::FileModificationTime));
             return started;
         }, 0, QSizeF(600, 900), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString started = picture(QStringLiteral("started.jpg"), 1200, 800);
        const int probes = counting().probes, thumbnails = counting().thumbnails;
        ASSERT_TRUE(PreviewPrefetch::start(started, c.startedAt ? c.startedAt : size));
        waitForPrefetch(probes, thumbnails);
        const QString shown = c.between(started);
        PreviewPanel::show(urls({shown}), QPointF(100, 100));
        ASSERT_TRUE(PreviewPanel::currentModel());
        // Read before settle(): the pixel size must be known as soon as the panel is shown, from
        // the head start or from the model's own probe.
        EXPECT_EQ(PreviewPanel::currentModel()->pixels(), c.shown);
        settle();
        const QImage image = PreviewPanel::currentModel()->image();
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.width() > image.height(), c.shown.width() > c.shown.height());
        // The longer side is limited to the thumbnail size but never enlarged: a 500 × 700 file
        // gives at most 700.
        EXPECT_EQ(std::max(image.width(), image.height()), std::min(size, int(std::max(c.shown.width(), c.shown.height()))));
        // The head start itself accounts for one probe and one thumbnail. If it is taken the
        // totals stay at 1; if not, the model adds one of each and they are 2. A head start at
        // another size is refused whole, so even its header is read again.
        const int asked = c.taken ? 0 : 1;
        EXPECT_EQ(counting().probes - probes, 1 + asked);
        EXPECT_EQ(counting().thumbnails - thumbnails, 1 + asked);
        // Handed over once: the same file shown again is read again.
        PreviewPanel::show(urls({shown}), QPointF(100, 100));
        settle();
        // The second show adds one more probe in each case: 2 in total where the head start was
        // taken, 3 where it was not.
        EXPECT_EQ(counting().probes - probes, 2 + asked);
        PreviewPanel::close();
        // Lets requests still under way finish, so they are not counted in the next case, which
        // notes its starting numbers right away.
        settle();
    }
}

// start() reports by its return value whether it began anything, so there is nothing to wait for.
// Videos have a head start of their own, VideoPrefetch.
TEST_F(PreviewPrefetchTest, NothingStartsForAMissingFileAVideoOrALayerPackage)
{
    const QString video = textFile(QStringLiteral("clip.mp4"));
    const QString package = textFile(QStringLiteral("drawing.kvp"));
    for (const QString &file : {path(QStringLiteral("gone.jpg")), video, package}) {
        SCOPED_TRACE(file.toStdString());
        EXPECT_FALSE(PreviewPrefetch::start(file, PreviewModel::maximumThumbnailPixels()));
    }
}
