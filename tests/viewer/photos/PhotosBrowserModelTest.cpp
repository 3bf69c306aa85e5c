// The Photos Library window's model over a fixture library: access, the thumbnail size, reloads,
// albums, reveals, opening and thumbnail requests.
#include "PhotosWindowFixture.h"

#include "documents/DocumentController.h"
#include "objects/ToolSettings.h"
#include "platform/DefaultsStore.h"
#include "platform/beep/SystemBeep.h"
#include "platform/photos/PhotoImageManager.h"
#include "support/Waiting.h"
#include "viewer/photos/PhotosBrowserModel.h"

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QScreen>
#include <QSignalSpy>

#include <algorithm>

namespace {

using Access = PhotosBrowserModel::Access;

// Photos are named by file name through id(), which gives an empty string for a name the fixture
// lacks.
class PhotosBrowserModelTest : public PhotosWindowFixture {
protected:
    // A model granted access, its first album load in.
    std::unique_ptr<PhotosBrowserModel> loadedModel()
    {
        auto model = std::make_unique<PhotosBrowserModel>();
        // EXPECT, since ASSERT needs a void function: after a failed load the model is still
        // returned.
        EXPECT_TRUE(waitForLoad(*model));
        return model;
    }
    QString id(const char *name) const { return fixture.ids.value(QString::fromLatin1(name)); }
};

} // namespace

TEST_F(PhotosBrowserModelTest, TheAccessComesFromTheReadWriteStatus)
{
    struct Case {
        int status;
        Access access;
    };
    // The raw numbers are cast to the status type: 3 and 4 grant access, 0 leaves it unknown, and
    // 1, 2 and 7 deny it.
    const Case cases[] = {{0, Access::unknown}, {1, Access::denied},  {2, Access::denied},
                          {3, Access::granted}, {4, Access::granted}, {7, Access::denied}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.status);
        // Set before the model is built, because its access is checked straight after
        // construction.
        PhotoLibrary::setAuthorizationOverride(PhotoAuthorizationStatus(c.status));
        PhotosBrowserModel model;
        EXPECT_EQ(model.access(), c.access);
        // Only a granted model watches the library and loads the albums.
        EXPECT_EQ(model.observing(), c.access == Access::granted);
        // For a granted model 10000 ms is only an upper limit; for the others the whole 300 ms
        // must pass without a load, so false is the expected answer.
        EXPECT_EQ(waitForLoad(model, c.access == Access::granted ? 10000 : 300), c.access == Access::granted);
    }
}

TEST_F(PhotosBrowserModelTest, TheThumbnailSizeIsTheStoredNumberElse130AndEveryChangeIsWritten)
{
    DefaultsStore *defaults = ToolSettings::sharedDefaults();
    const QString key = QString::fromLatin1(PhotosBrowserModel::thumbSizeKey);
    struct Case {
        std::optional<PlistValue> stored;
        double size;
    };
    // Only a stored number counts: real 40.0 and integer 40 both give 40, while the text "40" and
    // the boolean fall back to 130.
    const Case cases[] = {{std::nullopt, 130}, {PlistValue(QStringLiteral("40")), 130}, {PlistValue(40.0), 40},
                          {PlistValue(40), 40}, {PlistValue(true), 130}};
    for (const Case &c : cases) {
        if (c.stored)
            (void)defaults->setValue(key, *c.stored);
        else
            (void)defaults->remove(key);
        // A denied model loads no albums, so nothing but the size is at work here.
        PhotoLibrary::setAuthorizationOverride(PhotoAuthorizationStatus::denied);
        PhotosBrowserModel model;
        EXPECT_EQ(model.thumbSize(), c.size);
    }
    // The last case left a boolean in the store, so this model starts at 130 and each size below
    // is a real change.
    PhotosBrowserModel model;
    for (const double size : {81.5, 200.0, 260.0}) {
        model.setThumbSize(size);
        // Read back after each call, so a write put off until later would fail.
        EXPECT_EQ(defaults->realValue(key), size);
    }
}

TEST_F(PhotosBrowserModelTest, ThreeChangesOfTheLibraryAFifthOfASecondApartGiveOneLoadAfterTheThird)
{
    std::unique_ptr<PhotosBrowserModel> model = loadedModel();
    settleAll();
    // A machine that stalls for the length of the wait between two changes makes them a burst of
    // one each; such a round says nothing and is tried again.
    for (int round = 0; round < 3; ++round) {
        // A new spy for each round, so the loads of a discarded round are not counted.
        QSignalSpy loads(model.get(), &PhotosBrowserModel::albumsLoaded);
        QElapsedTimer clock;
        clock.start();
        qint64 third = 0;
        qint64 widestGap = 0;
        for (int i = 0; i < 3; ++i) {
            if (i > 0)
                waitFor(200);
            // The clock is read before the photo is created, so the creation itself counts towards
            // the wait measured below. In the first pass the gap runs from the clock's start and
            // is close to zero.
            widestGap = std::max(widestGap, clock.elapsed() - third);
            third = clock.elapsed();
            ASSERT_TRUE(fixture.library->createAsset(PhotoFixtures::pngBytes(8, 8, Qt::green)));
        }
        ASSERT_TRUE(waitUntil([&] { return loads.size() > 0; }, 5000));
        const qint64 loaded = clock.elapsed();
        // Leaves time for a second load to show itself before the count is checked.
        waitFor(900);
        // A gap this wide may have split the burst. The last round is judged whatever its gaps, so
        // the test cannot end without a verdict.
        if (widestGap >= 500 && round < 2) {
            settleAll();
            continue;
        }
        // With the third change at 410 ms and the load at 1020 ms the difference is 610, which
        // passes; a load timed from the first change would come too early.
        EXPECT_GE(loaded - third, 599);
        EXPECT_EQ(loads.size(), 1);
        // The first album holds the whole library: 8 fixture photos and 3 from this round make 11,
        // and each discarded round leaves 3 more, so the second round expects 14.
        EXPECT_EQ(model->albums().first().count, 11 + 3 * round);
        return;
    }
}

TEST_F(PhotosBrowserModelTest, TheChosenAlbumChosenAgainFetchesNothingAndAnotherClearsTheSelection)
{
    std::unique_ptr<PhotosBrowserModel> model = loadedModel();
    model->setAlbum(fixture.summerAlbum);
    model->setSelected(id("Red.png"));
    // Created after the first choice, so that fetch is not counted.
    QSignalSpy fetches(model.get(), &PhotosBrowserModel::picturesChanged);
    model->setAlbum(fixture.summerAlbum);
    EXPECT_EQ(fetches.size(), 0);
    EXPECT_EQ(model->selected(), id("Red.png"));
    model->setAlbum(fixture.winterAlbum);
    // The same spy still runs, so 1 also confirms that choosing the album again added nothing.
    EXPECT_EQ(fetches.size(), 1);
    EXPECT_EQ(model->selected(), std::nullopt);
    EXPECT_EQ(model->pictures().count(), 1);
}

TEST_F(PhotosBrowserModelTest, AnAlbumGoneAtTheLoadFallsBackToAllAndOneStillThereIsFetchedAgain)
{
    // An album taken on trust before the list came, which the list then lacks.
    auto gone = std::make_unique<PhotosBrowserModel>();
    gone->reveal(PhotoRef{id("Red.png"), QStringLiteral("album/00000000-0000-0000-0000-000000000000")});
    ASSERT_TRUE(waitForLoad(*gone));
    EXPECT_EQ(gone->album(), QStringLiteral("all"));
    // The selection goes with the lost album, even though Red.png is in the whole library now
    // shown.
    EXPECT_EQ(gone->selected(), std::nullopt);
    EXPECT_EQ(gone->pictures().count(), 8);

    std::unique_ptr<PhotosBrowserModel> kept = loadedModel();
    kept->setAlbum(fixture.summerAlbum);
    kept->setSelected(id("Clip.mp4"));
    QSignalSpy fetches(kept.get(), &PhotosBrowserModel::picturesChanged);
    kept->loadAlbums();
    ASSERT_TRUE(waitForLoad(*kept));
    EXPECT_EQ(kept->album(), fixture.summerAlbum);
    EXPECT_EQ(kept->selected(), id("Clip.mp4"));
    // A reload fetches the unchanged album once more and keeps the selection, unlike setAlbum(),
    // which does nothing for the same album.
    EXPECT_EQ(fetches.size(), 1);
    EXPECT_EQ(kept->pictures().count(), 2);
}

TEST_F(PhotosBrowserModelTest, RevealsSelectAndFindTheIndexOnlyWhereTheyMay)
{
    std::unique_ptr<PhotosBrowserModel> model = loadedModel();
    // An album the list does not hold: the album stays, the photo is selected and looked up in
    // the pictures shown.
    model->setAlbum(fixture.summerAlbum);
    model->reveal(PhotoRef{id("Clip.mp4"), QStringLiteral("album/00000000-0000-0000-0000-000000000000")});
    EXPECT_EQ(model->album(), fixture.summerAlbum);
    EXPECT_EQ(model->selected(), id("Clip.mp4"));
    // Indexes count within the pictures shown: the summer album has Clip.mp4 at 0 and Red.png at
    // 1.
    EXPECT_EQ(model->revealIndex(), qsizetype(0));
    // A photo of the library outside the chosen album: no index.
    model->reveal(PhotoRef{id("Large.jpg"), QStringLiteral("album/00000000-0000-0000-0000-000000000000")});
    EXPECT_EQ(model->selected(), id("Large.jpg"));
    // The earlier 0 is cleared, not kept, as it would point at another photo.
    EXPECT_EQ(model->revealIndex(), std::nullopt);
    // A photo that does not exist leaves the index as it was.
    model->reveal(PhotoRef{id("Red.png"), fixture.summerAlbum});
    // Sets a known index first, so that the next reveal can be seen to leave it alone.
    EXPECT_EQ(model->revealIndex(), qsizetype(1));
    model->reveal(PhotoRef{QStringLiteral("asset/00000000-0000-0000-0000-000000000000"), fixture.summerAlbum});
    EXPECT_EQ(model->revealIndex(), qsizetype(1));

    // Not granted: album and selection, no index.
    PhotoLibrary::setAuthorizationOverride(PhotoAuthorizationStatus::notDetermined);
    // Built after the override, so this model starts without access; the granted one above is not
    // involved.
    PhotosBrowserModel asking;
    QSignalSpy indexes(&asking, &PhotosBrowserModel::revealIndexChanged);
    asking.reveal(PhotoRef{id("Red.png"), fixture.summerAlbum});
    EXPECT_EQ(asking.album(), fixture.summerAlbum);
    EXPECT_EQ(asking.selected(), id("Red.png"));
    EXPECT_EQ(asking.revealIndex(), std::nullopt);
    EXPECT_EQ(indexes.size(), 0);
}

TEST_F(PhotosBrowserModelTest, ARevealBeforeTheFirstLoadOfTheWholeLibraryFindsItsIndexWhenThePicturesCome)
{
    PhotosBrowserModel model;
    model.reveal(PhotoRef{id("Large.jpg"), QStringLiteral("all")});
    // Revealing "all" changes no album on a new model, so nothing is fetched and the index has to
    // wait for the first load.
    EXPECT_EQ(model.revealIndex(), std::nullopt);
    QSignalSpy indexes(&model, &PhotosBrowserModel::revealIndexChanged);
    ASSERT_TRUE(waitForLoad(model));
    EXPECT_EQ(model.revealIndex(), qsizetype(4));
    EXPECT_EQ(indexes.size(), 1);
    // An album that changes fetches at once: the index is there with the reveal.
    PhotosBrowserModel other;
    other.reveal(PhotoRef{id("Large.jpg"), fixture.winterAlbum});
    EXPECT_EQ(other.revealIndex(), qsizetype(0));
    // The load fetches the album again; index and selection have to survive it.
    ASSERT_TRUE(waitForLoad(other));
    EXPECT_EQ(other.revealIndex(), qsizetype(0));
    EXPECT_EQ(other.selected(), id("Large.jpg"));
}

TEST_F(PhotosBrowserModelTest, OpeningNothingOrAPhotoThatWentBeepsAndOpensNothing)
{
    std::unique_ptr<PhotosBrowserModel> model = loadedModel();
    const qsizetype documents = DocumentController::shared()->documents().size();
    ScopedBeepCounter beeps;
    // Nothing has been selected yet, so this is the beep for an empty selection.
    model->openSelected();
    EXPECT_EQ(beeps.count(), 1);
    // The photo's folder gone (another program removed it).
    const QString gone = id("Spin.gif");
    // mid(6) drops the six characters of "asset/", leaving the name of the photo's folder.
    const QString folder = fixture.root + QStringLiteral("/assets/") + gone.mid(6);
    // Renamed instead of deleted, so it can be put back at the end.
    ASSERT_TRUE(QDir().rename(folder, folder + QStringLiteral(".moved")));
    model->setSelected(gone);
    model->openSelected();
    EXPECT_EQ(beeps.count(), 2);
    // An opening still under way would add its document only later, so the work is finished before
    // counting.
    settleAll();
    EXPECT_EQ(DocumentController::shared()->documents().size(), documents);
    ASSERT_TRUE(QDir().rename(folder + QStringLiteral(".moved"), folder));
}

TEST_F(PhotosBrowserModelTest, ThumbnailsAreAskedAsSquaresOfThePointsAtTheScreenScaleWithFill)
{
    EXPECT_EQ(PhotosBrowserModel::thumbnailPixels(130, 2.0), QSize(260, 260));
    // A missing scale counts as 2, hence 260 pixels again.
    EXPECT_EQ(PhotosBrowserModel::thumbnailPixels(130, std::nullopt), QSize(260, 260));
    EXPECT_EQ(PhotosBrowserModel::thumbnailPixels(130, 1.0), QSize(130, 130));

    // The 2400 × 1800 photo at 130 points on this screen: filled, the shorter side reaches it.
    std::unique_ptr<PhotosBrowserModel> model = loadedModel();
    const double scale = QGuiApplication::primaryScreen()->devicePixelRatio();
    QImage last;
    bool final = false;
    // The callback may come several times, first with a degraded image; only one that is not
    // degraded ends the wait.
    model->requestThumbnail(id("Large.jpg"), 130, [&](const QImage &image, bool degraded) {
        last = image;
        final = !degraded;
    });
    ASSERT_TRUE(waitUntil([&] { return final; }, 10000));
    EXPECT_EQ(last.height(), qRound(130 * scale));
    // 2400 / 1800 is 4/3, so at scale 1 the width is about 173.3 and either 173 or 174 passes.
    EXPECT_NEAR(last.width(), 130 * scale * 4 / 3.0, 1);
}
