/*
 * Checks what a thumbnail manager delivers for photos in a fixture library: sizes, number of
 * deliveries, cancellation, and the version shown after an edit. Each fixture test gets a new
 * library and a manager built on it. Requests answer through callbacks, so the tests wait before
 * they read what was gathered, except where a request is marked synchronous. Edits go through the
 * library and not the manager, which has to notice them itself. The disk store is tested alone
 * with plain bytes and again behind the manager.
 */
#include "platform/photos/PhotoImageManager.h"
#include "platform/photos/PhotoLibrary.h"
#include "support/TestImages.h"
#include "support/Waiting.h"
#include "support/photos/PhotoFixtures.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace {

struct Delivery {
    QImage image;
    bool degraded = false;
};

class PhotoImageManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const QString folder = TestImages::freshFolder("images");
        fixture = PhotoFixtures::make(folder + "/Library.photoslibrary");
        manager = std::make_unique<PhotoImageManager>(*fixture.library, folder + "/Thumbnails");
    }

    // Gathers what the request delivers up to the first image that is not degraded, so the
    // degraded ones come earlier in the returned list. If no final image comes in time, the test
    // is marked as failed and the list holds whatever did arrive.
    std::vector<Delivery> requestAndWait(const QString &name, QSize target, PhotoContentMode mode,
                                         PhotoDeliveryMode delivery = PhotoDeliveryMode::highQuality)
    {
        // Shared with the callback, which may still be held by the manager after a wait that timed
        // out has returned.
        auto deliveries = std::make_shared<std::vector<Delivery>>();
        PhotoImageRequestOptions options;
        options.deliveryMode = delivery;
        manager->requestImage(fixture.ids.value(name), target, mode, options,
                              [deliveries](const QImage &image, bool degraded) { deliveries->push_back({image, degraded}); });
        EXPECT_TRUE(waitUntil([&] { return !deliveries->empty() && !deliveries->back().degraded; }, 10000));
        return *deliveries;
    }

    // Declared before the manager so that it is destroyed after it: the manager was built on this
    // library.
    PhotoFixtures::Library fixture;
    std::unique_ptr<PhotoImageManager> manager;
    // Saves a 64 × 48 blue version of the photo `id` through a content edit.
    void saveBlueVersion(const QString &id)
    {
        PhotoLibrary &library = *fixture.library;
        Result<PhotoEditingOutput> output = library.makeEditingOutput(*library.contentEditingInput(id, {}));
        ASSERT_TRUE(output && output->renderedContentPath("public.png"));
        QFile file(output->renderedPath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(PhotoFixtures::pngBytes(64, 48, Qt::blue));
        // Closing flushes the bytes to disk before the commit reads the file.
        file.close();
        // The library refuses a commit without adjustment data, so a token one is set.
        output->adjustmentData = PhotoAdjustmentData{"x", "1", "y"};
        ASSERT_TRUE(library.commitContentEdit(*output));
    }
};

} // namespace

TEST_F(PhotoImageManagerTest, ThumbnailsFillWithTheShorterSideAndFitWithTheLonger)
{
    struct Case {
        const char *name;
        PhotoContentMode mode;
        QSize expected;
    };
    // 130 points at scale 2.
    const Case cases[] = {
        {"Large.jpg", PhotoContentMode::aspectFill, QSize(347, 260)},
        {"Large.jpg", PhotoContentMode::aspectFit, QSize(260, 195)},
        {"Red.png", PhotoContentMode::aspectFill, QSize(64, 48)},  // never larger than the picture
        {"Clip.mp4", PhotoContentMode::aspectFill, QSize(320, 240)},
    };
    for (const Case &c : cases) {
        const std::vector<Delivery> got = requestAndWait(c.name, QSize(260, 260), c.mode);
        ASSERT_EQ(got.size(), 1u) << c.name;
        EXPECT_EQ(got[0].image.size(), c.expected) << c.name;
    }
    // Area-averaged and upright: the JPEG's yellow top-left quarter stays where it was.
    const QImage large = requestAndWait("Large.jpg", QSize(260, 260), PhotoContentMode::aspectFit)[0].image;
    // The two points lie near opposite corners of the 260 × 195 image, so a turned picture would
    // fail one of them.
    EXPECT_GT(TestImages::pixel(large, 10, 10).red(), 180);
    EXPECT_LT(TestImages::pixel(large, 250, 180).red(), 80);
}

TEST_F(PhotoImageManagerTest, ASecondRequestDecodesNothingAndASmallerSizeComesFirst)
{
    requestAndWait("Large.jpg", QSize(100, 100), PhotoContentMode::aspectFit);
    // The count is taken after the first request has filled the caches, so the repeat must leave
    // it unchanged.
    const int decodes = manager->decodeCount();
    EXPECT_EQ(requestAndWait("Large.jpg", QSize(100, 100), PhotoContentMode::aspectFit).size(), 1u);
    EXPECT_EQ(manager->decodeCount(), decodes);

    const std::vector<Delivery> opportunistic =
        requestAndWait("Large.jpg", QSize(400, 400), PhotoContentMode::aspectFit, PhotoDeliveryMode::opportunistic);
    ASSERT_EQ(opportunistic.size(), 2u);
    EXPECT_TRUE(opportunistic[0].degraded);
    // The 100 wide image left by the earlier requests serves as the degraded delivery, and the 400
    // wide one follows as the final.
    EXPECT_EQ(opportunistic[0].image.width(), 100);
    EXPECT_EQ(opportunistic[1].image.width(), 400);

    // Out of the memory cache, the disk cache serves it without decoding the photo again.
    manager->stopCachingImagesForAllAssets();
    const int before = manager->decodeCount();
    requestAndWait("Large.jpg", QSize(100, 100), PhotoContentMode::aspectFit);
    EXPECT_EQ(manager->decodeCount(), before);
}

TEST_F(PhotoImageManagerTest, CancelledRequestsDeliverNothingMore)
{
    int delivered = 0;
    PhotoImageRequestOptions options;
    options.deliveryMode = PhotoDeliveryMode::highQuality;
    const int id = manager->requestImage(fixture.ids.value("Large.jpg"), QSize(200, 200), PhotoContentMode::aspectFit,
                                         options, [&](const QImage &, bool) { ++delivered; });
    manager->cancelImageRequest(id);
    // Without waiting for the work and then for late callbacks, a count of zero would prove
    // nothing.
    manager->waitForDone();
    waitFor(100);
    EXPECT_EQ(delivered, 0);

    // After the degraded image: no final.
    requestAndWait("Red.png", QSize(10, 10), PhotoContentMode::aspectFit);
    // The 10 × 10 request above leaves a small image that can come first, so the 60 × 60 request
    // has a degraded delivery to cancel from.
    std::vector<Delivery> got;
    options.deliveryMode = PhotoDeliveryMode::opportunistic;
    // Captured by reference because the callback needs the number that requestImage returns, which
    // is assigned before the delivery runs.
    int requestId = 0;
    requestId = manager->requestImage(fixture.ids.value("Red.png"), QSize(60, 60), PhotoContentMode::aspectFit, options,
                                      [&](const QImage &image, bool degraded) {
                                          got.push_back({image, degraded});
                                          if (degraded)
                                              manager->cancelImageRequest(requestId);
                                      });
    manager->waitForDone();
    waitFor(200);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_TRUE(got[0].degraded);
}

TEST_F(PhotoImageManagerTest, AManagerGoneBeforeItsQueuedDeliveriesRanDropsThem)
{
    // The window owning a manager closes while finished thumbnails wait on the main thread.
    int delivered = 0;
    PhotoImageRequestOptions options;
    options.deliveryMode = PhotoDeliveryMode::opportunistic;
    for (const char *name : {"Large.jpg", "Red.png", "Spin.gif"})
        manager->requestImage(fixture.ids.value(name), QSize(80, 80), PhotoContentMode::aspectFill, options,
                              [&](const QImage &, bool) { ++delivered; });
    // The images are finished here but their callbacks have not run yet. Destroying the manager at
    // this point leaves queued deliveries that must not be carried out.
    ASSERT_TRUE(manager->waitForDone(10000));
    manager.reset();
    waitFor(100);
    EXPECT_EQ(delivered, 0);
}

TEST_F(PhotoImageManagerTest, AnEditChangesTheThumbnailAndTheData)
{
    const QString id = fixture.ids.value("Red.png");
    const QImage before = requestAndWait("Red.png", QSize(64, 64), PhotoContentMode::aspectFit)[0].image;
    EXPECT_EQ(TestImages::pixel(before, 5, 5), QColor(Qt::red));

    // An ASSERT inside the helper only leaves the helper, so the caller has to check for it to
    // stop too.
    ASSERT_NO_FATAL_FAILURE(saveBlueVersion(id));

    // The same photo at the same size as before: an image cached for the old version would still
    // be red.
    const QImage after = requestAndWait("Red.png", QSize(64, 64), PhotoContentMode::aspectFit)[0].image;
    EXPECT_EQ(TestImages::pixel(after, 5, 5), QColor(Qt::blue));

    std::optional<Result<PhotoImageData>> data;
    PhotoImageRequestOptions synchronous;
    // A synchronous request calls back before it returns, so the result is read without a wait.
    synchronous.synchronous = true;
    manager->requestImageData(id, synchronous, [&](Result<PhotoImageData> result) { data = result; });
    ASSERT_TRUE(data && *data);
    EXPECT_EQ((*data)->type, "public.png");
    // The data is the saved file byte for byte, not a new encoding of it.
    EXPECT_EQ((*data)->data, PhotoFixtures::pngBytes(64, 48, Qt::blue));

    manager->requestImageData("asset/../x", synchronous, [&](Result<PhotoImageData> result) { data = result; });
    ASSERT_FALSE(*data);
    EXPECT_EQ(data->error().code, ErrorCode::fileReadNoSuchFile);
}

TEST_F(PhotoImageManagerTest, AThumbnailMadeWhileThePhotoWasSavedBackComesAgainAsTheNewVersion)
{
    // The package's thumbnail is made slowly: it is still being made when the save back lands.
    std::mutex gate;
    std::condition_variable opened;
    bool open = false;
    std::atomic<bool> entered{false};
    PhotoImageManager::setThumbnailMaker(QStringLiteral("com.lowmarsh.kolvane.layers"), [&](const QString &, int) -> Result<QImage> {
        // Tells the test that the old version is in the making, so the edit below falls in the
        // middle of it.
        entered = true;
        std::unique_lock lock(gate);
        // The condition is checked under the lock, so neither an early notify nor a spurious wake
        // lets the maker run on wrongly.
        opened.wait(lock, [&] { return open; });
        return TestImages::filled(40, 30, Qt::red);
    });
    const QString id = fixture.ids.value("Layers.kvp");
    std::vector<Delivery> deliveries;
    PhotoImageRequestOptions options;
    options.deliveryMode = PhotoDeliveryMode::highQuality;
    manager->requestImage(id, QSize(64, 64), PhotoContentMode::aspectFit, options,
                          [&](const QImage &image, bool degraded) { deliveries.push_back({image, degraded}); });
    ASSERT_TRUE(waitUntil([&] { return entered.load(); }, 10000)) << "the old version is being made";

    ASSERT_NO_FATAL_FAILURE(saveBlueVersion(id));
    {
        std::lock_guard lock(gate);
        open = true;
    }
    opened.notify_all();

    EXPECT_TRUE(waitUntil([&] { return !deliveries.empty(); }, 10000)) << "the request ends";
    // One delivery in all: the red image made from the old version is dropped and not shown first.
    ASSERT_EQ(deliveries.size(), 1u);
    EXPECT_FALSE(deliveries[0].degraded);
    EXPECT_EQ(TestImages::pixel(deliveries[0].image, 5, 5), QColor(Qt::blue)) << "the saved-back version";
    // The maker refers to local variables of this test and is set for the whole class, so the work
    // must end and the maker be removed before they go out of scope.
    manager->waitForDone();
    PhotoImageManager::setThumbnailMaker(QStringLiteral("com.lowmarsh.kolvane.layers"), {});
}

TEST(PhotoThumbnailStoreTest, TheDiskShareStaysWithinItsLimitAndTheLeastRecentlyUsedGoFirst)
{
    const QString folder = TestImages::freshFolder("thumbnail-store") + QStringLiteral("/Thumbnails");
    PhotoThumbnailStore store(folder, 10000);
    const QByteArray kilobyte(1000, 'x');
    for (int i = 0; i < 8; ++i) {
        store.write(QStringLiteral("t%1").arg(i), kilobyte);
        // Distinct times, oldest first.
        QFile file(folder + QStringLiteral("/t%1.png").arg(i));
        // ReadWrite keeps the content, where WriteOnly would empty the file. Files written within
        // the same instant could tie, so t0 is dated 1000 seconds back and t7 993.
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(-1000 + i), QFileDevice::FileModificationTime));
    }
    EXPECT_EQ(store.size(), 8000);
    // t0 is read again: now the most recently used.
    EXPECT_EQ(store.read(QStringLiteral("t0")), kilobyte);
    // Four more make 12000 bytes against a limit of 10000, so at least two must go. As t0 was just
    // read, t1 and t2 are the oldest.
    for (int i = 8; i < 12; ++i)
        store.write(QStringLiteral("t%1").arg(i), kilobyte);
    EXPECT_LE(store.size(), 10000);
    struct Case {
        const char *key;
        bool kept;
    };
    for (const Case &c : {Case{"t0", true}, Case{"t1", false}, Case{"t2", false}, Case{"t11", true}, Case{"t10", true}})
        EXPECT_EQ(!store.read(QString::fromLatin1(c.key)).isEmpty(), c.kept) << c.key;
    // A lower limit trims at once.
    store.setLimit(3000);
    // Three files of 1000 bytes fit. The loop above last read t0, t11 and t10, which makes t11 one
    // of the three most recently used.
    EXPECT_LE(store.size(), 3000);
    EXPECT_FALSE(store.read(QStringLiteral("t11")).isEmpty());
}

TEST_F(PhotoImageManagerTest, ThumbnailsOnDiskStayWithinTheStoresLimit)
{
    EXPECT_EQ(manager->diskStore().folder().endsWith(QStringLiteral("/Thumbnails")), true);
    manager->diskStore().setLimit(4000);
    for (const char *name : {"Large.jpg", "Red.png", "Spin.gif", "Screenshot 1.png", "Large.jpg"})
        requestAndWait(name, QSize(260, 260), PhotoContentMode::aspectFill);
    manager->waitForDone();
    EXPECT_LE(manager->diskStore().size(), 4000);
    // Guards against a store that keeps its limit by holding nothing.
    EXPECT_GT(manager->diskStore().size(), 0);
}
