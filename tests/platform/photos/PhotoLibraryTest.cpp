/*
 * Drives a photo library in a real folder: fetching, albums, adding, editing, access, and recovery
 * after damage or a killed writer. Each test has a folder of its own, filled either by
 * PhotoFixtures or by the test itself. Results are read through PhotoLibrary and often checked
 * against the asset folders and the SQLite index below it. Several tests change those files
 * directly or run a second process, then open a new PhotoLibrary on the same root, because opening
 * the index is when repair and cleaning happen. The authorization override is shared by the whole
 * process and is cleared after each test.
 */
#include "platform/photos/PhotoFiles.h"
#include "platform/photos/PhotoLibrary.h"
#include "support/ChildProcess.h"
#include "support/TestImages.h"
#include "support/Waiting.h"
#include "support/photos/PhotoFixtures.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>

#include <atomic>
#include <mutex>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// The library lies one level below the new folder, so a test can decide what stands at that path;
// the access test puts a plain file there.
QString rootIn(const QString &name)
{
    return TestImages::freshFolder(name) + QStringLiteral("/Kolvane Library.photoslibrary");
}

// Lists the names in fetch order. An identifier that no longer leads to an asset gives an empty
// name, so it shows up as a difference and is not skipped.
QStringList names(const PhotoLibrary &library, const PhotoFetchResult &result)
{
    QStringList list;
    for (qsizetype i = 0; i < result.count(); ++i)
        list.append(library.fetchAsset(result.at(i)).value_or(PhotoAsset{}).originalName);
    return list;
}

PhotoFetchOptions imagesOnly()
{
    PhotoFetchOptions options;
    options.includeVideos = false;
    return options;
}

class PhotoLibraryTest : public ::testing::Test {
protected:
    // Runs even when a test stopped at a failed ASSERT, so a denied override cannot leak into the
    // next test.
    void TearDown() override { PhotoLibrary::setAuthorizationOverride(std::nullopt); }
};

} // namespace

TEST_F(PhotoLibraryTest, FetchesAreNewestFirstAndFollowTheMediaTypes)
{
    PhotoFixtures::Library fixture = PhotoFixtures::make(rootIn("fetch"));
    const PhotoLibrary &library = *fixture.library;
    EXPECT_EQ(names(library, library.fetchAssets(PhotoFetchOptions{})),
              (QStringList{"Clip.mp4", "Screenshot 1.png", "Red.png", "Spin.gif", "Large.jpg", "Raw.dng", "Layers.kvp",
                           "Shared.jpg"}));
    const PhotoFetchResult images = library.fetchAssets(imagesOnly());
    // The eight fixture assets less the one video.
    EXPECT_EQ(images.count(), 7);
    EXPECT_EQ(images.indexOf(fixture.ids.value("Clip.mp4")), -1);
    // Without the clip, Screenshot 1.png moves up to 0 and Red.png from 2 to 1.
    EXPECT_EQ(images.indexOf(fixture.ids.value("Red.png")), 1);
    // A page running past the end is cut short: from 5 on, seven results leave two.
    EXPECT_EQ(images.page(5, 10).size(), 2);
    EXPECT_EQ(names(library, library.fetchAssets(fixture.summerAlbum, imagesOnly())), QStringList{"Red.png"});
    EXPECT_EQ(library.countAssets(fixture.summerAlbum, PhotoFetchOptions{}), 2);
    EXPECT_EQ(library.countAssets(fixture.emptyAlbum, PhotoFetchOptions{}), 0);
    // A well-formed identifier of an album that does not exist gives an empty result, not an
    // error.
    EXPECT_TRUE(library.fetchAssets(QStringLiteral("album/00000000-0000-0000-0000-000000000000"), PhotoFetchOptions{}).isEmpty());
}

// The counts asked together are each the count asked alone, for both media choices.
TEST_F(PhotoLibraryTest, CountsAskedTogetherAreTheCountsAskedAlone)
{
    PhotoFixtures::Library fixture = PhotoFixtures::make(rootIn("counts"));
    const PhotoLibrary &library = *fixture.library;
    // Mixes real albums with an unknown album, a malformed smart album and an unknown folder. Each
    // must keep its place in the answer, because the counts are matched to the identifiers by
    // position.
    QStringList ids{QStringLiteral("all"), fixture.summerAlbum, fixture.emptyAlbum,
                    QStringLiteral("album/00000000-0000-0000-0000-000000000000"), QStringLiteral("smart/x"),
                    QStringLiteral("folder/00000000-0000-0000-0000-000000000000")};
    for (PhotoSmartSubtype subtype : {PhotoSmartSubtype::favorites, PhotoSmartSubtype::recentlyAdded,
                                      PhotoSmartSubtype::screenshots, PhotoSmartSubtype::videos})
        ids.append(library.smartAlbum(subtype).localIdentifier);
    for (const PhotoFetchOptions &options : {PhotoFetchOptions{}, imagesOnly()}) {
        const QList<qsizetype> together = library.countAssets(ids, options);
        ASSERT_EQ(together.size(), ids.size());
        for (qsizetype i = 0; i < ids.size(); ++i) {
            SCOPED_TRACE(ids[i].toStdString());
            // "all" has its count compared with a plain fetch, as it stands for the whole library
            // and not for one album.
            const qsizetype alone = ids[i] == QLatin1String("all") ? library.fetchAssets(options).count()
                                                                   : library.countAssets(ids[i], options);
            EXPECT_EQ(together[i], alone);
        }
    }
    // Comparing the two ways would also pass if both were wrong alike, so two counts are pinned to
    // known numbers.
    EXPECT_EQ(library.countAssets(ids, PhotoFetchOptions{}).first(), 8);
    EXPECT_EQ(library.countAssets(ids, imagesOnly()).at(1), 1) << "Summer without its clip";
}

TEST_F(PhotoLibraryTest, RecordsKeepWhatTheAssetWasMadeWith)
{
    PhotoFixtures::Library fixture = PhotoFixtures::make(rootIn("records"));
    const PhotoLibrary &library = *fixture.library;
    const PhotoAsset red = *library.fetchAsset(fixture.ids.value("Red.png"));
    EXPECT_EQ(red.originalType, "public.png");
    EXPECT_EQ(red.pixelWidth, 64);
    EXPECT_EQ(red.pixelHeight, 48);
    EXPECT_TRUE(red.favorite);
    const PhotoAsset clip = *library.fetchAsset(fixture.ids.value("Clip.mp4"));
    EXPECT_EQ(clip.mediaType, PhotoMediaType::video);
    EXPECT_EQ(clip.pixelWidth, 320);
    // The length comes from an encoded clip, so it is compared with a tolerance of 0.05.
    EXPECT_NEAR(clip.duration, 2.0, 0.05);
    EXPECT_EQ(library.fetchAsset(fixture.ids.value("Raw.dng"))->originalType, "com.adobe.raw-image");
    EXPECT_EQ(library.fetchAsset(fixture.ids.value("Layers.kvp"))->originalType, "com.lowmarsh.kolvane.layers");

    // On disk: owner-only folders, a read-only original in a read-only folder.
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(fixture.root).constData(), &st), 0);
    // The mask leaves the permission bits and drops the file type that st_mode also holds.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    const QString folder = fixture.root + "/assets/" + red.uuid;
    ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat(QFile::encodeName(folder + "/original").constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0555u);
    ASSERT_EQ(::stat(QFile::encodeName(folder + "/original/Red.png").constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0444u);
}

TEST_F(PhotoLibraryTest, SmartAlbumsFollowTheirRules)
{
    PhotoFixtures::Library fixture = PhotoFixtures::make(rootIn("smart"));
    PhotoLibrary &library = *fixture.library;
    // Wide.jpg and the picture below differ little in shape, 3000 × 1400 against 2900 × 1400, yet
    // only the first is expected among the panoramas.
    PhotoCreationOptions panorama;
    panorama.name = QStringLiteral("Wide.jpg");
    const QString wide = *library.createAsset(PhotoFixtures::jpegBytes(3000, 1400), panorama);
    // One asset made to match several rules at once: its name puts it in the screenshots despite
    // the lower case, its front camera lens in the selfies, and its kinds in the live photos and
    // bursts.
    PhotoCreationOptions narrow;
    narrow.name = QStringLiteral("screenshot lower.png");
    narrow.lensModel = QStringLiteral("iPhone front camera");
    narrow.kinds = {QStringLiteral("live"), QStringLiteral("burst")};
    const QString selfie = *library.createAsset(PhotoFixtures::pngBytes(2900, 1400, Qt::green), narrow);

    struct Case {
        PhotoSmartSubtype subtype;
        QStringList expected;
    };
    // The lists are newest first, so the asset created last leads. Recently added holds just the
    // two made here, so the fixture's photos must not count as recent.
    const Case cases[] = {
        {PhotoSmartSubtype::favorites, {"Red.png"}},
        {PhotoSmartSubtype::recentlyAdded, {"screenshot lower.png", "Wide.jpg"}},
        {PhotoSmartSubtype::screenshots, {"screenshot lower.png", "Screenshot 1.png"}},
        {PhotoSmartSubtype::selfies, {"screenshot lower.png"}},
        {PhotoSmartSubtype::panoramas, {"Wide.jpg"}},
        {PhotoSmartSubtype::livePhotos, {"screenshot lower.png"}},
        {PhotoSmartSubtype::bursts, {"screenshot lower.png"}},
        {PhotoSmartSubtype::depthEffect, {}},
        {PhotoSmartSubtype::videos, {"Clip.mp4"}},
    };
    for (const Case &c : cases) {
        const PhotoCollection album = library.smartAlbum(c.subtype);
        EXPECT_EQ(names(library, library.fetchAssets(album.localIdentifier, PhotoFetchOptions{})), c.expected)
            << album.title.toStdString();
    }
    // The album's title is not the same word as its subtype.
    EXPECT_EQ(library.smartAlbum(PhotoSmartSubtype::depthEffect).title, "Portrait");
    EXPECT_FALSE(wide.isEmpty());
    EXPECT_FALSE(selfie.isEmpty());
}

TEST_F(PhotoLibraryTest, FoldersHoldTheirAlbumsInOrder)
{
    PhotoFixtures::Library fixture = PhotoFixtures::make(rootIn("folders"));
    const QList<PhotoCollection> top = fixture.library->topLevelUserCollections();
    ASSERT_EQ(top.size(), 3);
    EXPECT_EQ(top[0].title, "Empty");
    EXPECT_EQ(top[1].kind, PhotoCollectionKind::folder);
    ASSERT_EQ(top[1].children.size(), 2);
    EXPECT_EQ(top[1].children[0].title, "Summer");
    // value(0) gives an empty collection if the inner folder has no children, so a wrong tree
    // fails the comparison and does not crash.
    EXPECT_EQ(top[1].children[1].children.value(0).title, "Winter");
    EXPECT_EQ(top[2].title, "");
    // An album without a title can only be told by its identifier.
    EXPECT_EQ(top[2].localIdentifier, fixture.untitledAlbum);
}

TEST_F(PhotoLibraryTest, HostileIdentifiersFindNothing)
{
    PhotoFixtures::Library fixture = PhotoFixtures::make(rootIn("hostile"));
    PhotoLibrary &library = *fixture.library;
    const QString red = fixture.ids.value("Red.png");
    // Drops the six characters of "asset/" and leaves the bare UUID.
    const QString uuid = red.mid(6);
    // A link planted as an asset folder, with a picture where it leads.
    const QString outside = TestImages::freshFolder("outside");
    QDir().mkpath(outside + "/original");
    QFile::copy(fixture.root + "/assets/" + uuid + "/asset.json", outside + "/asset.json");
    // A well-formed UUID in upper case, so the name alone is no ground for refusing it; the link
    // has to be noticed. The copied asset.json makes the target look like an asset.
    const QString planted = "AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE";
    ASSERT_EQ(::symlink(QFile::encodeName(outside).constData(), QFile::encodeName(fixture.root + "/assets/" + planted).constData()), 0);

    // Each entry breaks one rule: a path that climbs, lower case, braces, trailing characters, an
    // encoded slash, a NUL in place of the last character, an unknown UUID, great length, no
    // prefix, the planted link, and an empty string.
    const QString cases[] = {
        "asset/../../x",
        "asset/" + uuid.toLower(),
        "asset/{" + uuid + "}",
        "asset/" + uuid + "xyz",
        "asset%2F" + uuid,
        "asset/" + uuid.left(35) + QChar(0),
        "asset/00000000-0000-0000-0000-000000000000",
        "asset/" + QString(10000, u'A'),
        uuid,
        "asset/" + planted,
        "",
    };
    for (const QString &id : cases)
        EXPECT_FALSE(library.fetchAsset(id).has_value()) << id.left(60).toStdString();
    // The link is tried again with the index open, since reading the asset folders must not take
    // it in either.
    ASSERT_TRUE(library.openIndex());
    EXPECT_FALSE(library.fetchAsset("asset/" + planted).has_value());
    // A real identifier still works, so the refusals above do not come from a library that finds
    // nothing.
    EXPECT_TRUE(library.fetchAsset(red).has_value());
}

TEST_F(PhotoLibraryTest, FileNamesBecomeOneComponent)
{
    struct Case {
        QString name;
        QString expected;
    };
    // The last path component is kept, so a trailing slash leaves nothing, and a NUL is removed
    // from within the name. In the long name é takes two bytes in UTF-8: 255 bytes less 4 for
    // ".jpg" leave 251, room for 125 of them, 254 bytes in all.
    const Case cases[] = {
        {"IMG 1.jpg", "IMG 1.jpg"},
        {"../../etc/passwd", "passwd"},
        {"a/b/", ""},
        {"..", ""},
        {".", ""},
        {QStringLiteral("x") + QChar(0) + "y.png", "xy.png"},
        {QString(300, u'é') + ".jpg", QString(125, u'é') + ".jpg"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(safePhotoFileName(c.name), c.expected) << c.name.left(40).toStdString();
    // With no extension to keep, the limit of 255 bytes still holds.
    EXPECT_LE(safePhotoFileName(QString(400, u'x')).toUtf8().size(), 255);
}

TEST_F(PhotoLibraryTest, AccessIsDeniedWhereTheFolderIsNotOurs)
{
    const QString root = rootIn("access");
    PhotoLibrary library(root);
    // A root that does not exist yet counts as accessible; it is refused once a plain file stands
    // in its place.
    EXPECT_EQ(library.authorizationStatus(PhotoAccessLevel::readWrite), PhotoAuthorizationStatus::authorized);
    QFile file(root);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    EXPECT_EQ(library.authorizationStatus(PhotoAccessLevel::addOnly), PhotoAuthorizationStatus::denied);
    EXPECT_FALSE(library.createAsset(PhotoFixtures::pngBytes(4, 4, Qt::red)).has_value());

    // Answered on a worker: what it writes is read here only after the flag.
    std::atomic<int> answered{-1};
    std::atomic<bool> onMain{true};
    library.requestAuthorization(PhotoAccessLevel::readWrite, [&](PhotoAuthorizationStatus status) {
        // Stored before answered, which the test waits for, so onMain is settled when it is read.
        // It starts as true, so it can only pass if the callback ran on another thread.
        onMain = QThread::currentThread() == qApp->thread();
        answered = int(status);
    });
    ASSERT_TRUE(waitUntil([&] { return answered.load() >= 0; }));
    EXPECT_EQ(PhotoAuthorizationStatus(answered.load()), PhotoAuthorizationStatus::denied);
    EXPECT_FALSE(onMain.load());
}

TEST_F(PhotoLibraryTest, WithoutAccessFetchesAreEmptyButThePickerReads)
{
    PhotoFixtures::Library fixture = PhotoFixtures::make(rootIn("denied"));
    PhotoLibrary::setAuthorizationOverride(PhotoAuthorizationStatus::denied);
    EXPECT_TRUE(fixture.library->fetchAssets(PhotoFetchOptions{}).isEmpty());
    EXPECT_EQ(fixture.library->countAssets(fixture.summerAlbum, PhotoFetchOptions{}), 0);
    // The override stays denied here; the option alone lets this fetch through.
    PhotoFetchOptions picker;
    picker.ignoreAccess = true;
    EXPECT_EQ(fixture.library->fetchAssets(picker).count(), 8);
}

TEST_F(PhotoLibraryTest, ADamagedIndexIsRebuiltWithTheSameAlbumsAndCounts)
{
    PhotoFixtures::Library fixture = PhotoFixtures::make(rootIn("damaged"));
    const QString index = fixture.root + "/library.sqlite";
    // Reduces a library to names in order, the counts of four albums and the number of top-level
    // collections, so two states can be compared in one step.
    auto snapshot = [&](const PhotoLibrary &library) {
        QStringList state;
        state << names(library, library.fetchAssets(PhotoFetchOptions{})).join(",");
        for (const QString &album : {fixture.summerAlbum, fixture.winterAlbum, fixture.emptyAlbum, fixture.untitledAlbum})
            state << QString::number(library.countAssets(album, PhotoFetchOptions{}));
        state << QString::number(library.topLevelUserCollections().size());
        return state;
    };
    const QStringList before = snapshot(*fixture.library);
    // Closes the library first, so that it has no connection open on the index while the file is
    // damaged.
    fixture.library.reset();

    struct Case {
        const char *name;
        std::function<void()> damage;
    };
    // Each case damages the index that the case before it had rebuilt. The 100 bytes left by
    // truncating are just SQLite's file header, and the last case leaves a sound database whose
    // schema number is a different one.
    const Case cases[] = {
        {"deleted", [&] { QFile::remove(index); }},
        {"truncated", [&] { QFile(index).resize(100); }},
        {"overwritten", [&] {
             QFile file(index);
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
             file.write(QByteArray(8192, 'x'));
         }},
        {"another schema", [&] {
             {
                 // The inner scope ends the connection object before removeDatabase, which warns
                 // and leaves queries broken if one is still in use.
                 QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "damage");
                 db.setDatabaseName(index);
                 ASSERT_TRUE(db.open());
                 QSqlQuery(db).exec("PRAGMA user_version = 77");
                 db.close();
             }
             QSqlDatabase::removeDatabase("damage");
         }},
    };
    for (const Case &c : cases) {
        c.damage();
        PhotoLibrary reopened(fixture.root);
        // Albums must come back as well as photos even where the index was deleted, so their
        // contents cannot live in library.sqlite alone.
        EXPECT_EQ(snapshot(reopened), before) << c.name;
        // Read after the snapshot, whose fetches make the library open its index. The count
        // belongs to the object, so it is 1 in each round.
        EXPECT_EQ(reopened.rebuildCount(), 1) << c.name;
    }
    // A sound index is only reconciled.
    PhotoLibrary sound(fixture.root);
    EXPECT_EQ(snapshot(sound), before);
    EXPECT_EQ(sound.rebuildCount(), 0);
}

TEST_F(PhotoLibraryTest, ALeftoverJournalDoesNotComeBackOverARebuiltIndex)
{
    const QString root = rootIn("journal");
    PhotoFixtures::writeManyPhotos(root, 200);
    {
        // Opened and closed once so that an index with 200 rows exists on disk.
        PhotoLibrary library(root);
        EXPECT_EQ(library.fetchAssets(PhotoFetchOptions{}).count(), 200);
    }
    // A writer's log of the 200 rows left beside an index that another file replaced.
    const QString index = root + "/library.sqlite";
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "journal");
        db.setDatabaseName(index);
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        // With automatic checkpoints off, the update below stays in the write-ahead log. Setting
        // each name to itself changes no data but still writes the rows to the log.
        q.exec("PRAGMA wal_autocheckpoint = 0");
        q.exec("UPDATE assets SET name = name");
        // Copied while the connection is open, because closing the last connection to a database
        // normally writes the log back and deletes it.
        QFile::copy(index + "-wal", root + "/saved-wal");
        db.close();
    }
    QSqlDatabase::removeDatabase("journal");
    // The saved log now stands beside a missing index. SQLite could replay such a log into a new
    // file of the same name and bring the 200 rows back.
    QFile::remove(index);
    QFile::copy(root + "/saved-wal", index + "-wal");
    // mid(1) spares the first folder, so exactly one asset is left on disk.
    for (const QString &name : QDir(root + "/assets").entryList(QDir::Dirs | QDir::NoDotAndDotDot).mid(1))
        removeTree(root + "/assets/" + name);
    PhotoLibrary reopened(root);
    EXPECT_EQ(reopened.fetchAssets(PhotoFetchOptions{}).count(), 1);
    // Counts the rows over a separate connection, so the answer comes from the file itself and not
    // from what the library holds in memory.
    QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "check");
    db.setDatabaseName(index);
    ASSERT_TRUE(db.open());
    QSqlQuery q(db);
    ASSERT_TRUE(q.exec("SELECT COUNT(*) FROM assets") && q.next());
    EXPECT_EQ(q.value(0).toInt(), 1);
    q.finish();
    db.close();
    // The handle is replaced by an empty one because removeDatabase wants no live copy of the
    // connection.
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase("check");
}

TEST_F(PhotoLibraryTest, AWriterKilledAnywhereLeavesWholeAssetsOnly)
{
    const QString root = rootIn("killed");
    // A fixed seed repeats the same series of delays in each run, though the point where a kill
    // lands still varies with the machine.
    QRandomGenerator random(20261224);
    for (int round = 0; round < 20; ++round) {
        ChildProcess writer(QStringLiteral(KOLVANE_PHOTOS_WRITER), {root, "forever"});
        // Waiting for the first added line means that each of the 20 rounds leaves at least one
        // whole asset, which is what the later check for 20 folders rests on.
        ASSERT_FALSE(writer.waitForLine("added", 10000).isEmpty()) << writer.lines().join("\n").toStdString();
        // Waits between 1 and 39, as the upper bound is excluded, so the kills fall at different
        // stages of an add.
        waitFor(int(random.bounded(1, 40)));
        writer.kill();
    }
    PhotoLibrary library(root);
    // The last kill may leave an add half made: the next open clears it away.
    ASSERT_TRUE(library.openIndex());
    // Hidden entries are not listed without QDir::Hidden, so half-made folders, whose names start
    // with a dot, are left out of this number and looked for separately.
    const qsizetype folders = QDir(root + "/assets").entryList(QDir::Dirs | QDir::NoDotAndDotDot).size();
    EXPECT_EQ(QDir(root + "/assets").entryList({".incoming-*"}, QDir::Dirs | QDir::Hidden).size(), 0);
    EXPECT_GE(folders, 20);
    const PhotoFetchResult all = library.fetchAssets(PhotoFetchOptions{});
    // The index and the folders must agree: a row without a folder or a folder without a row would
    // make the numbers differ.
    EXPECT_EQ(all.count(), folders);
    for (qsizetype i = 0; i < all.count(); ++i) {
        const std::optional<PhotoAsset> asset = library.fetchAsset(all.at(i));
        ASSERT_TRUE(asset);
        EXPECT_TRUE(library.originalPath(*asset).has_value());
    }
    QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "integrity");
    db.setDatabaseName(root + "/library.sqlite");
    ASSERT_TRUE(db.open());
    QSqlQuery q(db);
    ASSERT_TRUE(q.exec("PRAGMA integrity_check") && q.next());
    // The check gives the single row "ok" when SQLite finds no damage.
    EXPECT_EQ(q.value(0).toString(), "ok");
    q.finish();
    db.close();
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase("integrity");
}

TEST_F(PhotoLibraryTest, ObserversHearOfCommitsButNotOfJournalChurn)
{
    PhotoFixtures::Library fixture = PhotoFixtures::make(rootIn("observed"));
    PhotoLibrary &library = *fixture.library;
    // Lets notices caused by making the fixture run out before the spy starts counting.
    waitFor(200);
    QSignalSpy spy(&library, &PhotoLibrary::changed);
    // Our own commit.
    ASSERT_TRUE(library.createAsset(PhotoFixtures::pngBytes(5, 5, Qt::cyan)));
    ASSERT_TRUE(waitUntil([&] { return spy.count() >= 1; }));
    // A commit may be reported more than once, so late signals are awaited before the spy is
    // cleared.
    waitFor(300);
    spy.clear();
    // Journal churn: another connection writing the index only.
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "churn");
        db.setDatabaseName(fixture.root + "/library.sqlite");
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        // Leaving write-ahead logging and returning to it makes journal files come and go in the
        // library folder, while the update changes no value. None of this may be reported as a
        // change.
        q.exec("PRAGMA journal_mode=DELETE");
        q.exec("UPDATE assets SET name = name");
        q.exec("PRAGMA journal_mode=WAL");
        db.close();
    }
    QSqlDatabase::removeDatabase("churn");
    // Long enough for a wrong signal to show; the zero below would mean little if read at once.
    waitFor(500);
    EXPECT_EQ(spy.count(), 0);
    // Another process's add.
    ChildProcess writer(QStringLiteral(KOLVANE_PHOTOS_WRITER), {fixture.root, "1"});
    EXPECT_EQ(writer.waitForExit(10000), 0);
    EXPECT_TRUE(waitUntil([&] { return spy.count() >= 1; }, 2000));
    // Eight from the fixture, one added here and one by the other process.
    EXPECT_EQ(library.fetchAssets(PhotoFetchOptions{}).count(), 10);
}

TEST_F(PhotoLibraryTest, EditsMakeNewVersionsAndKeepTheOriginal)
{
    PhotoFixtures::Library fixture = PhotoFixtures::make(rootIn("edits"));
    PhotoLibrary &library = *fixture.library;
    const QString id = fixture.ids.value("Large.jpg");
    const PhotoAsset before = *library.fetchAsset(id);
    const QString originalPath = *library.originalPath(before);
    QFile originalFile(originalPath);
    ASSERT_TRUE(originalFile.open(QIODevice::ReadOnly));
    // The bytes are read before the edit, to compare with the file afterwards.
    const QByteArray original = originalFile.readAll();

    Result<PhotoEditingInput> input = library.contentEditingInput(id, [](const PhotoAdjustmentData &) { return false; });
    ASSERT_TRUE(input);
    // The photo has no edit yet, so the editor is given the original.
    EXPECT_EQ(input->fullSizeImagePath, originalPath);
    Result<PhotoEditingOutput> output = library.makeEditingOutput(*input);
    ASSERT_TRUE(output);
    EXPECT_EQ(output->defaultRenderedContentType, "public.jpeg");
    // The output proposes JPEG like the original; asking for PNG here shows that an edit may
    // change the type.
    ASSERT_TRUE(output->renderedContentPath("public.png"));
    // Without adjustment data, or with bytes that are not of the type, nothing is committed.
    {
        QFile file(output->renderedPath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // JPEG bytes under a PNG type: the commit looks at the content and refuses it.
        file.write(PhotoFixtures::jpegBytes(10, 10));
    }
    output->adjustmentData = PhotoAdjustmentData{"com.lowmarsh.kolvane", "1", "Edited in Kolvane"};
    EXPECT_FALSE(library.commitContentEdit(*output));
    // The path is asked for and the file written anew after each refused commit, so the next
    // attempt does not depend on what the refusal left behind.
    ASSERT_TRUE(output->renderedContentPath("public.png"));
    {
        QFile file(output->renderedPath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(PhotoFixtures::pngBytes(100, 50, Qt::magenta));
    }
    // A copy without adjustment data. The original output keeps its own for the commit that has to
    // succeed.
    PhotoEditingOutput noData = *output;
    noData.adjustmentData.reset();
    EXPECT_FALSE(library.commitContentEdit(noData));
    ASSERT_TRUE(output->renderedContentPath("public.png"));
    {
        QFile file(output->renderedPath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(PhotoFixtures::pngBytes(100, 50, Qt::magenta));
    }
    std::mutex committedMutex;  // the completion runs on a worker
    std::optional<Result<void>> committed;
    library.performContentEdit(*output, [&](Result<void> result) {
        std::lock_guard lock(committedMutex);
        committed = result;
    });
    // Polls under the same mutex that the worker takes to store the result.
    ASSERT_TRUE(waitUntil([&] {
        std::lock_guard lock(committedMutex);
        return committed.has_value();
    }, 5000));
    {
        std::lock_guard lock(committedMutex);
        ASSERT_TRUE(*committed);
    }

    const PhotoAsset after = *library.fetchAsset(id);
    EXPECT_EQ(after.currentVersion, 1);
    EXPECT_EQ(after.currentType, "public.png");
    EXPECT_EQ(after.pixelWidth, 100);
    EXPECT_EQ(after.adjustment->data, "Edited in Kolvane");
    // The edit must move the modification date forward.
    EXPECT_GT(*after.modificationDate, *before.modificationDate);
    // The file is named after the version and the type: version 1 as PNG is current-1.png.
    EXPECT_TRUE(library.currentPath(after)->endsWith("/current-1.png"));
    // Opened again by its path, so that a file put in place of the original would be noticed; the
    // old handle would still read the old one.
    originalFile.close();
    ASSERT_TRUE(originalFile.open(QIODevice::ReadOnly));
    EXPECT_EQ(originalFile.readAll(), original);
    // Both the refused and the accepted commits must leave no files waiting.
    EXPECT_TRUE(QDir(fixture.root + "/pending").isEmpty());

    // An editor that takes up its own data gets the original with it; another the current one.
    EXPECT_EQ(library.contentEditingInput(id, [](const PhotoAdjustmentData &d) { return d.formatIdentifier == "com.lowmarsh.kolvane"; })
                  ->fullSizeImagePath,
              originalPath);
    // With no function to say it can take up the data, an editor gets the current picture.
    EXPECT_TRUE(library.contentEditingInput(id, {})->fullSizeImagePath.endsWith("/current-1.png"));

    ASSERT_TRUE(library.revertToOriginal(id));
    // Version 0 means the original is shown, and the edited file is deleted with the revert.
    EXPECT_EQ(library.fetchAsset(id)->currentVersion, 0);
    EXPECT_FALSE(QFile::exists(fixture.root + "/assets/" + after.uuid + "/current-1.png"));
}

TEST_F(PhotoLibraryTest, ReadOnlyPhotosAndVideosCannotBeEdited)
{
    PhotoFixtures::Library fixture = PhotoFixtures::make(rootIn("readonly"));
    PhotoLibrary &library = *fixture.library;
    EXPECT_FALSE(library.canEditContent(*library.fetchAsset(fixture.ids.value("Shared.jpg"))));
    EXPECT_FALSE(library.canEditContent(*library.fetchAsset(fixture.ids.value("Clip.mp4"))));
    EXPECT_TRUE(library.canEditContent(*library.fetchAsset(fixture.ids.value("Red.png"))));
    // Root may write regardless of permission bits, so the check would fail for that user and is
    // left out.
    if (::getuid() != 0) {
        // Fetched while the folder is still writable, so only the test of editing meets the
        // changed permissions. They are put back afterwards so the folder can be cleared later.
        const PhotoAsset red = *library.fetchAsset(fixture.ids.value("Red.png"));
        const QByteArray folder = QFile::encodeName(fixture.root + "/assets/" + red.uuid);
        ::chmod(folder.constData(), 0500);
        EXPECT_FALSE(library.canEditContent(red));
        ::chmod(folder.constData(), 0700);
    }
}

TEST_F(PhotoLibraryTest, ANewPhotoIsDatedAndNamedByTheDateItWasTaken)
{
    // Photos with only EXIF dates, as cameras write them; exiftool writes them as a camera would.
    const QString folder = TestImages::freshFolder(QStringLiteral("taken"));
    struct Case {
        const char *what;
        QStringList tags;
        std::optional<QDateTime> fileDate;
        QDateTime expected;  // local time
        QString lens;
    };
    const QDateTime fileTime(QDate(2020, 1, 2), QTime(3, 4, 5));
    // The date taken wins over the digitized date, that one over the file's time, and the file's
    // time counts when neither is there. The expected times are local, as these EXIF dates carry
    // no time zone.
    const QList<Case> cases{
        {"date taken alone", {"-DateTimeOriginal=2023:03:07 08:04:33"}, std::nullopt,
         QDateTime(QDate(2023, 3, 7), QTime(8, 4, 33)), {}},
        {"date taken before the digitized date", {"-DateTimeOriginal=2023:03:07 08:04:33", "-CreateDate=2024:01:01 00:00:00"},
         std::nullopt, QDateTime(QDate(2023, 3, 7), QTime(8, 4, 33)), {}},
        {"the digitized date alone", {"-CreateDate=2022:11:30 21:15:00"}, fileTime, QDateTime(QDate(2022, 11, 30), QTime(21, 15)), {}},
        {"no date: the file's time", {"-Make=Test"}, fileTime, fileTime, {}},
        {"the lens model", {"-DateTimeOriginal=2023:03:07 08:04:33", "-LensModel=iPhone 14 front camera 2.69mm f/1.9"},
         std::nullopt, QDateTime(QDate(2023, 3, 7), QTime(8, 4, 33)), QStringLiteral("iPhone 14 front camera 2.69mm f/1.9")},
    };
    PhotoLibrary library(rootIn("taken-library"));
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = folder + QStringLiteral("/%1.jpg").arg(++n);
        {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(PhotoFixtures::jpegBytes(16, 12));
        }
        QProcess exiftool;
        exiftool.start(QStringLiteral("exiftool"), QStringList{QStringLiteral("-q"), QStringLiteral("-overwrite_original")}
                                                       + c.tags + QStringList{path});
        // Also false when exiftool cannot be started, so the test fails on a machine without it.
        ASSERT_TRUE(exiftool.waitForFinished(30000));
        ASSERT_EQ(exiftool.exitCode(), 0) << exiftool.readAllStandardError().toStdString();
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        PhotoCreationOptions options;
        // No name is given, so the library has to make one from the date.
        options.fileDate = c.fileDate;
        const Result<QString> id = library.createAsset(file.readAll(), options);
        ASSERT_TRUE(id.has_value());
        const PhotoAsset asset = *library.fetchAsset(*id);
        ASSERT_TRUE(asset.creationDate.has_value());
        EXPECT_EQ(asset.creationDate->toLocalTime(), c.expected);
        // For the first case this is "Photo 2023-03-07 08.04.33.jpg", with dots in the time where
        // a colon would stand.
        EXPECT_EQ(asset.originalName, QStringLiteral("Photo ") + c.expected.toString(QStringLiteral("yyyy-MM-dd HH.mm.ss")) +
                                          QStringLiteral(".jpg"));
        EXPECT_EQ(asset.lensModel, c.lens);
    }
}

TEST_F(PhotoLibraryTest, OpeningRemovesVersionFilesNoRecordNamesOnceTheyAreAMinuteOld)
{
    PhotoFixtures::Library fixture = PhotoFixtures::make(rootIn("orphans"));
    const QString id = fixture.ids.value("Large.jpg");
    PhotoLibrary &library = *fixture.library;
    // One saved-back version, so the record names current-1.png.
    Result<PhotoEditingInput> input = library.contentEditingInput(id, [](const PhotoAdjustmentData &) { return false; });
    ASSERT_TRUE(input);
    Result<PhotoEditingOutput> output = library.makeEditingOutput(*input);
    ASSERT_TRUE(output && output->renderedContentPath("public.png"));
    {
        QFile file(output->renderedPath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(PhotoFixtures::pngBytes(100, 50, Qt::magenta));
    }
    output->adjustmentData = PhotoAdjustmentData{"com.lowmarsh.kolvane", "1", "Edited in Kolvane"};
    ASSERT_TRUE(library.commitContentEdit(*output));
    const PhotoAsset edited = *library.fetchAsset(id);
    const QString folder = *library.assetFolder(edited);
    // Makes sure the record names version 1, so that the higher numbers below belong to no record.
    ASSERT_EQ(edited.currentFileName(), QStringLiteral("current-1.png"));

    struct Case {
        const char *name;
        int ageSeconds;
        bool kept;
    };
    // The ages lie well to both sides of one minute, 5 seconds against 120, so a slow run does not
    // change the outcome.
    const QList<Case> cases{
        {"current-2.png", 120, false},  // a save back killed before its record
        {"current-7.jpg", 3600, false},
        {"current-3.png", 5, true},     // too young: it may be a commit under way
        {"notes.txt", 3600, true},      // not a version file
    };
    for (const Case &c : cases) {
        const QString path = folder + QLatin1Char('/') + QLatin1String(c.name);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");
        file.close();
        const QDateTime then = QDateTime::currentDateTime().addSecs(-c.ageSeconds);
        // The time is set after the content was written and closed, since writing would set it to
        // now again. ReadWrite is used because it does not empty the file.
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(then, QFileDevice::FileModificationTime));
    }
    // The record's own version is old too, and stays.
    {
        QFile current(folder + QStringLiteral("/current-1.png"));
        ASSERT_TRUE(current.open(QIODevice::ReadWrite));
        // At an hour old, this file can only be kept because the record names it, not because it
        // is young.
        ASSERT_TRUE(current.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
    }

    PhotoLibrary reopened(fixture.root);
    // A second library on the same folder, because the cleaning takes place when an index is
    // opened.
    ASSERT_TRUE(reopened.openIndex());
    for (const Case &c : cases)
        EXPECT_EQ(QFileInfo::exists(folder + QLatin1Char('/') + QLatin1String(c.name)), c.kept) << c.name;
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/current-1.png")));
    EXPECT_EQ(*reopened.currentPath(*reopened.fetchAsset(id)), folder + QStringLiteral("/current-1.png"));
}

TEST_F(PhotoLibraryTest, APictureEncodedAnewKeepsItsFilesNameDateAndLensAndFillsTheSmartAlbums)
{
    const QString folder = TestImages::freshFolder(QStringLiteral("source-files"));
    const QString screenshot = folder + QStringLiteral("/Screenshot 2024-05-01 at 10.00.00.jpg");
    const QString selfie = folder + QStringLiteral("/IMG_0042.jpg");
    for (const QString &path : {screenshot, selfie}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(PhotoFixtures::jpegBytes(16, 12));
    }
    QProcess exiftool;
    exiftool.start(QStringLiteral("exiftool"), {QStringLiteral("-q"), QStringLiteral("-overwrite_original"),
                                                QStringLiteral("-DateTimeOriginal=2021:06:05 04:03:02"),
                                                QStringLiteral("-LensModel=iPhone 12 front camera 2.71mm f/2.2"), selfie});
    ASSERT_TRUE(exiftool.waitForFinished(30000));
    ASSERT_EQ(exiftool.exitCode(), 0);
    // Seven seconds later than the time in the file's name, so the test can tell that the date
    // comes from the file and not from its name.
    const QDateTime screenshotTime(QDate(2024, 5, 1), QTime(10, 0, 7));
    {
        QFile file(screenshot);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(screenshotTime, QFileDevice::FileModificationTime));
    }

    PhotoLibrary library(rootIn("source-files-library"));
    struct Case {
        QString source;
        QString name;
        QDateTime date;
        QString lens;
    };
    // Name and date come from the source file while the extension follows the new bytes, so a .jpg
    // source gives a .png name. The selfie's EXIF date is used although its file was written just
    // now.
    const QList<Case> cases{
        {screenshot, QStringLiteral("Screenshot 2024-05-01 at 10.00.00.png"), screenshotTime, {}},
        {selfie, QStringLiteral("IMG_0042.png"), QDateTime(QDate(2021, 6, 5), QTime(4, 3, 2)),
         QStringLiteral("iPhone 12 front camera 2.71mm f/2.2")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        PhotoCreationOptions options;
        options.sourceFile = c.source;
        // The picture as an editor encodes it anew: a PNG without metadata.
        const Result<QString> id = library.createAsset(PhotoFixtures::pngBytes(16, 12, Qt::red), options);
        ASSERT_TRUE(id.has_value());
        const PhotoAsset asset = *library.fetchAsset(*id);
        EXPECT_EQ(asset.originalName, c.name);
        EXPECT_EQ(asset.creationDate->toLocalTime(), c.date);
        EXPECT_EQ(asset.lensModel, c.lens);
    }
    // The smart albums have to work from the details carried over, as the PNG itself holds neither
    // a name nor a lens. One of the two pictures falls in each album.
    EXPECT_EQ(library.countAssets(library.smartAlbum(PhotoSmartSubtype::screenshots).localIdentifier, {}), 1);
    EXPECT_EQ(library.countAssets(library.smartAlbum(PhotoSmartSubtype::selfies).localIdentifier, {}), 1);
}
