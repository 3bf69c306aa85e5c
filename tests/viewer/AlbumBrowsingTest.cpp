// Browsing the photos of an album of a fixture photo library: the listing, the access it needs,
// where a photo the album lacks goes, and photos changed since they were read.
#include "ViewerFixture.h"

#include "files/PhotosLibrary.h"
#include "model/CanvasSnapshot.h"
#include "objects/PhotoRef.h"
#include "support/TestImages.h"
#include "support/photos/PhotoFixtures.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

using namespace ViewerFixture;

namespace {

// Gives each test a browser over its own fixture library, installed as the shared one, with videos
// off and an opener that logs which asset was read. The shared library, the access override and
// the defaults key outlive a test, so the destructor puts them back.
class AlbumBrowsing : public BrowserTest {
protected:
    AlbumBrowsing()
    {
        fixture = PhotoFixtures::make(TestImages::freshFolder(QStringLiteral("albumLibrary")) +
                                      QStringLiteral("/Kolvane Library.photoslibrary"));
        // The shared library is a bare pointer to what the fixture owns, so it has to be cleared
        // before the fixture goes.
        PhotoLibrary::setShared(fixture.library.get());
        DefaultsStore *defaults = ToolSettings::sharedDefaults();
        // Read before the first change below, so the destructor can restore it.
        videosBefore = defaults->value(QStringLiteral("LMIncludeVideos"));
        includeVideos(false);
        // Reads of photos, by asset, on the loading queue.
        m_browser->setOpener([this](const QUrl &url) -> Result<PictureFile> {
            {
                // The lock covers only the log entry, not the slower opening of the file.
                std::lock_guard lock(readsMutex);
                reads.append(PhotoRef::fromUrl(url).value_or(PhotoRef{}).asset);
            }
            return PictureFile::open(url);
        });
    }
    // The order matters: the browser settles, is destroyed, and all loading work ends before the
    // shared library is cleared. The opener uses this object's mutex and log, which are destroyed
    // ahead of the base class's members, so the browser cannot be left for the base to destroy.
    ~AlbumBrowsing() override
    {
        if (m_browser)
            settle(*m_browser);
        PhotoLibrary::setAuthorizationOverride(std::nullopt);
        DefaultsStore *defaults = ToolSettings::sharedDefaults();
        // A key that had no value is removed again rather than written as false.
        if (videosBefore)
            (void)defaults->setValue(QStringLiteral("LMIncludeVideos"), *videosBefore);
        else
            (void)defaults->remove(QStringLiteral("LMIncludeVideos"));
        m_browser.reset();
        EXPECT_TRUE(FolderBrowser::waitForAllWork(20000));
        PhotoLibrary::setShared(nullptr);
    }
    static void includeVideos(bool on)
    {
        // The ASSERT returns from this helper only; the caller goes on.
        ASSERT_TRUE(ToolSettings::sharedDefaults()->setValue(QStringLiteral("LMIncludeVideos"), PlistValue(on)).has_value());
    }
    QUrl photo(const char *name, const QString &album) const
    {
        // The same asset reached through another album has another URL, so tests must name the
        // album they mean.
        return PhotoRef{fixture.ids.value(QString::fromUtf8(name)), album}.url();
    }
    // The original names of the browser's list, in order.
    QStringList listedNames() const
    {
        // A URL that is no photo reference, or whose asset is gone, shows as "?" so the list keeps
        // its length and the comparison fails visibly.
        QStringList out;
        for (const QUrl &url : m_browser->files()) {
            const std::optional<PhotoRef> ref = PhotoRef::fromUrl(url);
            const std::optional<PhotoAsset> asset = ref ? fixture.library->fetchAsset(ref->asset) : std::nullopt;
            out.append(asset ? asset->originalName : QStringLiteral("?"));
        }
        return out;
    }
    int readsOf(const char *name)
    {
        // Loads append on another thread, so counting takes the same lock.
        std::lock_guard lock(readsMutex);
        return int(reads.count(fixture.ids.value(QString::fromUtf8(name))));
    }

    PhotoFixtures::Library fixture;
    std::optional<PlistValue> videosBefore;
    std::mutex readsMutex;
    QStringList reads;
};

TEST_F(AlbumBrowsing, AnAlbumListsItsPhotosNewestFirstUnderTheIncludeVideosSetting)
{
    const QStringList images{"Screenshot 1.png", "Red.png", "Spin.gif", "Large.jpg", "Raw.dng", "Layers.kvp", "Shared.jpg"};
    struct Case {
        const char *name;
        const char *target;
        QString album;
        bool videos;
        QStringList expected;
    };
    // The last two rows have a target the filtered listing would not contain: it is put in front,
    // and the rest keep their order.
    const QList<Case> cases{
        {"the whole library", "Red.png", QStringLiteral("all"), false, images},
        {"the whole library with videos", "Red.png", QStringLiteral("all"), true, QStringList{"Clip.mp4"} + images},
        {"an album with a video, videos off", "Red.png", fixture.summerAlbum, false, {"Red.png"}},
        {"an album with a video, videos on", "Red.png", fixture.summerAlbum, true, {"Clip.mp4", "Red.png"}},
        {"a photo the album lacks comes first", "Large.jpg", fixture.summerAlbum, true, {"Large.jpg", "Clip.mp4", "Red.png"}},
        {"a video while videos are off comes first", "Clip.mp4", fixture.summerAlbum, false, {"Clip.mp4", "Red.png"}},
    };
    // One browser serves all the cases, so each open also replaces the listing the case before it
    // left.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        includeVideos(c.videos);
        m_noAccess = 0;
        const QUrl target = photo(c.target, c.album);
        m_browser->open(target);
        // Listing is not done within open; only after settling is the list complete.
        EXPECT_FALSE(m_browser->isListed());
        settle(*m_browser);
        EXPECT_EQ(m_noAccess, 0);
        EXPECT_TRUE(m_browser->isListed());
        EXPECT_EQ(listedNames(), c.expected);
        EXPECT_EQ(m_browser->target(), target);
        // Every photo URL names the album it was reached through.
        for (const QUrl &url : m_browser->files())
            EXPECT_EQ(PhotoRef::fromUrl(url)->album, c.album);
        ASSERT_TRUE(m_browser->folderDate());
        EXPECT_LT(m_browser->folderDate()->date().year(), 100) << "an album is dated long ago";
    }
}

// Each status is forced through the override. Without access the browser reports it once, keeps
// the target as its whole list and announces no change; limited access lists just as full access
// does.
TEST_F(AlbumBrowsing, OnlyReadWriteAccessListsAnAlbum)
{
    struct Case {
        PhotoAuthorizationStatus status;
        bool listed;
    };
    const Case cases[] = {
        {PhotoAuthorizationStatus::notDetermined, false}, {PhotoAuthorizationStatus::restricted, false},
        {PhotoAuthorizationStatus::denied, false},        {PhotoAuthorizationStatus::authorized, true},
        {PhotoAuthorizationStatus::limited, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.status));
        PhotoLibrary::setAuthorizationOverride(c.status);
        m_noAccess = 0;
        m_changes = 0;
        const QUrl target = photo("Red.png", QStringLiteral("all"));
        m_browser->open(target);
        settle(*m_browser);
        EXPECT_EQ(m_browser->isListed(), c.listed);
        EXPECT_EQ(m_noAccess, c.listed ? 0 : 1);
        if (!c.listed) {
            EXPECT_EQ(m_browser->files(), QList<QUrl>{target}) << "the list stays the photo alone";
            EXPECT_EQ(m_changes, 0);
            // With a single entry there is nowhere to step.
            EXPECT_FALSE(m_browser->step(1));
        } else {
            // The fixture's eight assets less the video, which the constructor switched off.
            EXPECT_EQ(m_browser->files().size(), 7);
        }
    }
}

// Steps away from a photo and back twice, first unchanged and then after a save, and tells a
// cached showing from a fresh read by the count of opener calls.
TEST_F(AlbumBrowsing, APhotosDateIsItsAssetsAndAChangedPhotoIsReadAgain)
{
    useSettings(false, true);
    // The read counts below need the logging opener in place after the settings change.
    m_browser->setOpener([this](const QUrl &url) -> Result<PictureFile> {
        {
            std::lock_guard lock(readsMutex);
            reads.append(PhotoRef::fromUrl(url).value_or(PhotoRef{}).asset);
        }
        return PictureFile::open(url);
    });
    const QUrl red = photo("Red.png", QStringLiteral("all"));
    // This copy is the record before the save; its date is compared with the new one further down.
    const std::optional<PhotoAsset> asset = fixture.library->fetchAsset(fixture.ids.value(QStringLiteral("Red.png")));
    ASSERT_TRUE(asset);
    // The record's date, or its current file's when that was written later.
    EXPECT_EQ(FolderBrowser::modificationDate(red), PhotosLibrary::changeDate(*asset));
    EXPECT_FALSE(FolderBrowser::modificationDate(PhotoRef{QStringLiteral("asset/NOT-THERE"), QStringLiteral("all")}.url()));

    // Red, then the next photo: Red stays in the cache behind.
    m_browser->open(red);
    settle(*m_browser);
    // The neighbour is Spin.gif, next after Red.png in newest-first order.
    ASSERT_TRUE(m_browser->step(1));
    settle(*m_browser);
    ASSERT_EQ(readsOf("Red.png"), 1);
    ASSERT_TRUE(m_browser->cache().contains(red));
    // Unchanged, it is shown again from the cache.
    ASSERT_TRUE(m_browser->step(-1));
    settle(*m_browser);
    EXPECT_EQ(readsOf("Red.png"), 1) << "its date still matches";
    // Step away again so that Red is only in the cache, not on show, when it changes.
    ASSERT_TRUE(m_browser->step(1));
    settle(*m_browser);
    ASSERT_TRUE(m_browser->cache().contains(red));

    // Saved back meanwhile: a new version with a new date.
    bool done = false;
    std::optional<Error> failure;
    PhotosLibrary::saveBack(asset->localIdentifier(),
                            CanvasSnapshot::fromImages({TimedImage{TestImages::filled(20, 10, Qt::green), 0.1}}, 0),
                            std::nullopt, [&](const std::optional<Error> &error) {
                                failure = error;
                                done = true;
                            });
    // The save reports through its callback, so the event loop has to run until that arrives.
    ASSERT_TRUE(waitUntil([&] { return done; }, 20000));
    ASSERT_FALSE(failure) << failure->message.toStdString();
    EXPECT_NE(FolderBrowser::modificationDate(red), PhotosLibrary::changeDate(*asset));

    PictureFile shown;
    m_browser->onShow = [&](const PictureFile &picture) { shown = picture; };
    ASSERT_TRUE(m_browser->step(-1));
    settle(*m_browser);
    EXPECT_EQ(readsOf("Red.png"), 2) << "read again, not the stale copy";
    // The saved picture is 20 wide and the original was 64, so the width proves which version is
    // shown.
    EXPECT_EQ(shown.snapshot.width, 20);
}

} // namespace
