/*
 * Runs PhotosLibrary against a small photo library built on disk for each test: listing albums and
 * assets, reading photos and videos as pictures, making package thumbnails and saving edits back
 * as new versions. The fixture installs its library as the shared one, which the static
 * PhotosLibrary calls then work on, and afterwards clears it and puts the video setting back. An
 * asset id leads from the fixture's name table through loadPicture to a PictureFile, or through
 * saveBack to a stored version. Completions are asynchronous, so tests wait for them before
 * checking the outcome.
 */
#include "files/AudiovisualTypes.h"
#include "files/KVPFile.h"
#include "files/PhotosLibrary.h"
#include "files/QuickCopy.h"
#include "objects/PhotoRef.h"
#include "objects/ToolSettings.h"
#include "platform/DefaultsStore.h"
#include "platform/Dispatch.h"
#include "platform/codec/DecodeRoute.h"
#include "platform/codec/InProcessDecoding.h"
#include "platform/codec/PictureDecoder.h"
#include "platform/codec/PictureEncoder.h"
#include "platform/codec/PictureType.h"
#include "platform/photos/PhotoImageManager.h"
#include "platform/photos/PhotoLibrary.h"
#include "support/TestImages.h"
#include "support/VideoFixtures.h"
#include "support/Waiting.h"
#include "support/photos/PhotoFixtures.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <atomic>
#include <memory>

namespace {

// A file that can't be opened reads as empty bytes, the same as an empty file, so callers notice a
// missing one only through a later check.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Returns the first fact with this label, or an empty string when there is none, so an expected
// text also proves that the fact exists.
QString factValue(const PictureFile &picture, const QString &label)
{
    for (const PictureFact &fact : picture.facts)
        if (fact.label == label)
            return fact.value;
    return {};
}

// A picture with a see-through left half, for the save-back's white fill.
CanvasSnapshot halfClearPicture(int width, int height)
{
    QImage image(width, height, QImage::Format_RGBA8888_Premultiplied);
    image.fill(QColor(200, 30, 30));
    // Clears the columns below width / 2: at a width of 48, x from 0 to 23 is see-through and 24
    // to 47 stays red. The save-back test samples one column from each side.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width / 2; ++x)
            image.setPixelColor(x, y, Qt::transparent);
    return CanvasSnapshot::fromImages({TimedImage{image, 0.1}}, 0, std::nullopt);
}

// The decoders of this process behind a route of their own, as the decoder pool stands:
// it counts the pictures it is asked to decode, while installed.
class CountingRoute : public DecodeRoute {
public:
    // install hands back the route that was in place, and the destructor reinstalls it. Instances
    // therefore have to end in the reverse order of their creation, or a route that no longer
    // exists would be put back.
    CountingRoute() : m_previous(DecodeRoute::install(this)) {}
    ~CountingRoute() override { DecodeRoute::install(m_previous); }

    Result<DecodedPicture> decodePicture(const QByteArray &bytes, const DecodeOptions &options) override
    {
        ++pictures;
        return InProcessDecoding::decodePicture(bytes, options);
    }
    // Header probes and metadata reads pass through uncounted, so the counter rises only when
    // pixels are decoded.
    std::optional<PictureHeader> probePictureHeader(const QByteArray &bytes, bool complete) override
    {
        return InProcessDecoding::probePictureHeader(bytes, complete);
    }
    Result<QImage> decodeSubsampledJPEG(const QByteArray &bytes, int factor, const DecodeOptions &options) override
    {
        ++pictures;
        return InProcessDecoding::decodeSubsampledJPEG(bytes, factor, options);
    }
    Result<QImage> decodeThumbnail(const QByteArray &bytes, int maxPixelSize, const DecodeOptions &options) override
    {
        ++pictures;
        return InProcessDecoding::decodeThumbnail(bytes, maxPixelSize, options);
    }
    std::optional<ImageMetadata> readPictureMetadata(const QByteArray &bytes) override
    {
        return InProcessDecoding::readPictureMetadata(bytes);
    }
    std::optional<ImageMetadata> readXmpPacket(const QByteArray &packet) override
    {
        return InProcessDecoding::readXmpPacket(packet);
    }

    // Atomic, so that decodes asked for on other threads are counted without a lock.
    std::atomic<int> pictures{0};

private:
    DecodeRoute *m_previous;
};

QImage flatImage(int width, int height, QColor color)
{
    QImage image(width, height, QImage::Format_RGBA8888_Premultiplied);
    image.fill(color);
    return image;
}

// What the callback of a save-back noted about itself. afterReturn stays false if the callback ran
// inside the saveBack call rather than later, and calls shows whether it came more than once.
struct Completion {
    int calls = 0;
    bool onMain = false;
    bool afterReturn = false;
    std::optional<Error> error;
};

// The shared library, the authorization override and the defaults store outlive a single test, so
// SetUp and TearDown work as a pair around them. The library itself belongs to the fixture member;
// the shared pointer only refers to it and is cleared before that member is destroyed.
class PhotosLibraryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = TestImages::freshFolder("photoslibrary");
        fixture = PhotoFixtures::make(folder + QStringLiteral("/Kolvane Library.photoslibrary"));
        PhotoLibrary::setShared(fixture.library.get());
        store = ToolSettings::sharedDefaults();
        // An empty optional here means that the setting was absent, which TearDown restores by
        // removing the key rather than by writing false.
        before = store->value(QStringLiteral("LMIncludeVideos"));
    }
    void TearDown() override
    {
        // Dropped even in tests that never set it, so that a denied status from one test can't
        // empty the album lists of the next.
        PhotoLibrary::setAuthorizationOverride(std::nullopt);
        PhotoLibrary::setShared(nullptr);
        if (before)
            (void)store->setValue(QStringLiteral("LMIncludeVideos"), *before);
        else
            (void)store->remove(QStringLiteral("LMIncludeVideos"));
    }
    void includeVideos(bool on) { ASSERT_TRUE(store->setValue(QStringLiteral("LMIncludeVideos"), PlistValue(on))); }

    // A name missing from the fixture's table gives an empty id; the save-back test uses this to
    // tell which photos it has to add first.
    QString id(const char *name) const { return fixture.ids.value(QString::fromLatin1(name)); }

    // Reads within the whole library, so the resulting picture's URL names the album \"all\".
    Result<PictureFile> load(const char *name) { return PhotosLibrary::loadPicture(id(name), QStringLiteral("all")); }

    // Saves back and waits for the completion, noting how and when it came.
    std::shared_ptr<Completion> saveBack(const QString &assetId, const CanvasSnapshot &picture)
    {
        // Held by shared pointers that the callback copies, so a completion arriving after the
        // wait has timed out still writes to live memory.
        auto result = std::make_shared<Completion>();
        auto returned = std::make_shared<bool>(false);
        PhotosLibrary::saveBack(assetId, picture, std::nullopt, [result, returned](const std::optional<Error> &error) {
            ++result->calls;
            result->onMain = Dispatch::isMainThread();
            // returned turns true right after saveBack comes back, so this tells a deferred
            // completion from one made during the call.
            result->afterReturn = *returned;
            result->error = error;
        });
        *returned = true;
        EXPECT_TRUE(waitUntil([&] { return result->calls > 0; }, 20000));
        waitFor(50);  // a second call would come now
        return result;
    }

    // A new photo of the library from the bytes of a type.
    QString addPhoto(const QString &name, const QByteArray &bytes)
    {
        // The name carries the extension, as in Huge.mp4. A failed creation is reported here and
        // gives an empty id, so the caller goes on to fail at its own check.
        PhotoCreationOptions options;
        options.name = name;
        Result<QString> made = fixture.library->createAsset(bytes, options);
        EXPECT_TRUE(made.has_value()) << (made ? "" : made.error().message.toStdString());
        return made.value_or(QString());
    }

    QString folder;
    PhotoFixtures::Library fixture;
    DefaultsStore *store = nullptr;
    std::optional<PlistValue> before;
};

} // namespace

TEST_F(PhotosLibraryTest, AlbumsListSmartAlbumsInOrderAndUserAlbumsFlat)
{
    using Album = PhotosLibrary::Album;
    includeVideos(false);
    // Without videos the clip is left out of the counts: 7 of the 8 assets remain, and Summer
    // drops from 2 to 1. Empty albums of the user are still listed, and an album without a title
    // appears as Album, after the titled ones.
    const QList<Album> imagesOnly{
        {"all", "All Photos", 7, "photo.on.rectangle", true},
        {"smart/203", "Favorites", 1, "heart", true},
        {"smart/211", "Screenshots", 1, "camera.viewfinder", true},
        {fixture.emptyAlbum, "Empty", 0, "rectangle.stack", false},
        {fixture.summerAlbum, "Summer", 1, "rectangle.stack", false},
        {fixture.winterAlbum, "Winter", 1, "rectangle.stack", false},
        {fixture.untitledAlbum, "Album", 1, "rectangle.stack", false},
    };
    EXPECT_EQ(PhotosLibrary::albums(), imagesOnly);
    EXPECT_EQ(PhotosLibrary::assets(fixture.summerAlbum).count(), 1);

    includeVideos(true);
    // Turning videos on adds the clip to the whole library and to Summer, and brings in the Videos
    // smart album, which was not listed at all before.
    const QList<Album> withVideos{
        {"all", "All Photos", 8, "photo.on.rectangle", true},
        {"smart/203", "Favorites", 1, "heart", true},
        {"smart/211", "Screenshots", 1, "camera.viewfinder", true},
        {"smart/202", "Videos", 1, "video", true},
        {fixture.emptyAlbum, "Empty", 0, "rectangle.stack", false},
        {fixture.summerAlbum, "Summer", 2, "rectangle.stack", false},
        {fixture.winterAlbum, "Winter", 1, "rectangle.stack", false},
        {fixture.untitledAlbum, "Album", 1, "rectangle.stack", false},
    };
    EXPECT_EQ(PhotosLibrary::albums(), withVideos);
}

TEST_F(PhotosLibraryTest, AssetsAreNewestFirstAndAnUnknownAlbumGivesTheLibrary)
{
    includeVideos(true);
    const PhotoFetchResult all = PhotosLibrary::assets(QStringLiteral("all"));
    ASSERT_EQ(all.count(), 8);
    // With newest first, the clip is the latest asset and the shared photo the oldest; the two
    // ends are enough to show the direction of the order.
    EXPECT_EQ(all.at(0), id("Clip.mp4"));
    EXPECT_EQ(all.at(7), id("Shared.jpg"));
    // A well-formed id of no album, plain nonsense and an empty string are all answered with the 8
    // assets of the library rather than with an empty list.
    for (const char *unknown : {"album/00000000-0000-4000-8000-000000000000", "nonsense", ""})
        EXPECT_EQ(PhotosLibrary::assets(QString::fromLatin1(unknown)).count(), 8) << unknown;
    const PhotoFetchResult summer = PhotosLibrary::assets(fixture.summerAlbum);
    ASSERT_EQ(summer.count(), 2);
    EXPECT_EQ(summer.at(0), id("Clip.mp4"));
    EXPECT_EQ(summer.at(1), id("Red.png"));
    EXPECT_TRUE(PhotosLibrary::modificationDate(id("Red.png")).has_value());
    // The id is well formed but names no asset, so there is no date to give.
    EXPECT_FALSE(PhotosLibrary::modificationDate(QStringLiteral("asset/00000000-0000-4000-8000-000000000000")));
}

TEST_F(PhotosLibraryTest, PhotosReadLikeTheirFiles)
{
    // type is what the reader reports, which may differ from the file's extension: Raw.dng reads
    // as a JPEG. quickCopy tells whether a small copy is expected beside the full picture, and
    // title is the asset's name without its extension.
    struct Case {
        const char *name;
        const char *type;
        int frames;
        bool quickCopy;
        const char *title;
    };
    const Case cases[] = {
        {"Red.png", "public.png", 1, false, "Red"},
        {"Spin.gif", "com.compuserve.gif", 3, false, "Spin"},
        {"Raw.dng", "public.jpeg", 1, false, "Raw"},
        {"Large.jpg", "public.jpeg", 1, true, "Large"},
        {"Layers.kvp", "com.lowmarsh.kolvane.layers", 1, false, "Layers"},
    };
    // A screen on which half of the large photo is enough.
    QuickCopy::setScreenSide(1024);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Result<PictureFile> picture = load(c.name);
        ASSERT_TRUE(picture.has_value()) << picture.error().message.toStdString();
        EXPECT_EQ(picture->type, QString::fromLatin1(c.type));
        EXPECT_EQ(int(picture->snapshot.frames.size()), c.frames);
        EXPECT_EQ(!picture->small.isNull(), c.quickCopy);
        EXPECT_EQ(picture->title, QString::fromLatin1(c.title));
        // The picture's URL carries the asset and the album it was opened from, not a path into
        // the library's folders.
        EXPECT_EQ(picture->url, (PhotoRef{id(c.name), QStringLiteral("all")}.url()));
        EXPECT_EQ(picture->modified, PhotosLibrary::modificationDate(id(c.name)));
        ASSERT_FALSE(picture->facts.isEmpty());
        // Photos put the source after the facts taken from the file itself; videos, tested below,
        // put it first.
        EXPECT_EQ(picture->facts.last(), (PictureFact{QStringLiteral("Source"), QStringLiteral("Photos library")}));
        EXPECT_FALSE(picture->video.has_value());
    }
    // The screen side is a static setting, so it goes back to its default before further pictures
    // are read here or in other tests.
    QuickCopy::setScreenSide(QuickCopy::defaultScreenSide);
    EXPECT_EQ(factValue(*load("Layers.kvp"), QStringLiteral("Format")), QStringLiteral("KVP"));
    // Through the picture reader, as a document reads it.
    const Result<PictureFile> opened = PictureFile::open(PhotoRef{id("Red.png"), fixture.summerAlbum}.url());
    ASSERT_TRUE(opened.has_value());
    EXPECT_EQ(opened->snapshot.width, 64);
    // The album has to survive the trip into the URL and back, since the picture was opened from
    // Summer and not from the whole library.
    EXPECT_EQ(PhotoRef::fromUrl(opened->url)->album, fixture.summerAlbum);
}

TEST_F(PhotosLibraryTest, VideosReadAsTheirPosterWithAVideoSource)
{
    const Result<PictureFile> clip = load("Clip.mp4");
    ASSERT_TRUE(clip.has_value()) << clip.error().message.toStdString();
    EXPECT_EQ(clip->snapshot.frames.size(), 1);
    EXPECT_EQ(clip->snapshot.width, 320);
    EXPECT_EQ(clip->title, QStringLiteral("Clip"));
    // The whole list is compared, so both the order of the facts and the absence of further ones
    // matter.
    const QList<PictureFact> facts{{QStringLiteral("Source"), QStringLiteral("Photos library")},
                                   {QStringLiteral("Format"), QStringLiteral("Video")},
                                   {QStringLiteral("Length"), QStringLiteral("0:02")},
                                   {QStringLiteral("Video size"), QStringLiteral("320 × 240")}};
    EXPECT_EQ(clip->facts, facts);
    ASSERT_TRUE(clip->video.has_value());
    EXPECT_EQ(clip->video->fps, 30.0);
    // The video source keeps the photo URL as well; the actual file path comes from videoFile,
    // which gives nothing for an asset that is a still photo.
    EXPECT_EQ(clip->video->url, clip->url);
    EXPECT_EQ(clip->video->size, QSizeF(320, 240));
    EXPECT_EQ(PhotosLibrary::videoFile(id("Clip.mp4")).value_or(QString()).endsWith(QStringLiteral("/Clip.mp4")), true);
    EXPECT_FALSE(PhotosLibrary::videoFile(id("Red.png")));

    // An 8K clip gets a poster of reduced size, 7680 / 2 = 3840 pixels wide, while the Video size
    // fact keeps the true dimensions.
    const QString huge = addPhoto(QStringLiteral("Huge.mp4"), readAll(VideoFixtures::path(VideoFixtures::Clip::huge8kMp4)));
    const Result<PictureFile> poster = PhotosLibrary::loadPicture(huge, QStringLiteral("all"));
    ASSERT_TRUE(poster.has_value()) << poster.error().message.toStdString();
    EXPECT_EQ(poster->snapshot.width, 3840);
    EXPECT_EQ(factValue(*poster, QStringLiteral("Video size")), QStringLiteral("7680 × 4320"));
}

TEST_F(PhotosLibraryTest, LayerPackagesGetThumbnailsThroughTheDecoderRoute)
{
    CountingRoute route;
    // Thumbnails go into a folder of this test's own, so none left by another test can stand in
    // for a freshly made one.
    PhotoImageManager manager(*fixture.library, folder + QStringLiteral("/thumbnails"));
    // The request is synchronous, so shown is filled before requestImage returns and capturing it
    // by reference is enough. A null image means that no thumbnail came.
    auto thumbnail = [&](const QString &assetId) {
        QImage shown;
        PhotoImageRequestOptions options;
        options.synchronous = true;
        options.deliveryMode = PhotoDeliveryMode::highQuality;
        manager.requestImage(assetId, QSize(20, 20), PhotoContentMode::aspectFill, options,
                             [&](const QImage &image, bool) { shown = image; });
        return shown;
    };
    // The package reader lives above the library: without its maker a package has no picture.
    PhotoImageManager::setThumbnailMaker(PictureType::layerPackage(), {});
    EXPECT_TRUE(thumbnail(id("Layers.kvp")).isNull());

    PhotosLibrary::installThumbnailMakers();
    const QImage package = thumbnail(id("Layers.kvp"));
    // Filling scales by the larger ratio, 20 / 30, so the height becomes 20 and the width 40 × 20
    // / 30 = 26.7, rounded to 27. The overhang is kept, not cropped to the requested square.
    EXPECT_EQ(package.size(), QSize(27, 20)) << "40 × 30 filling 20 × 20 with its shorter side";
    EXPECT_EQ(package.pixelColor(13, 10), QColor(10, 200, 90));
    EXPECT_GT(route.pictures.load(), 0) << "its layers are decoded through the route";

    // Frames, sizes and damage, on files of their own.
    CanvasSnapshot twoFrames = CanvasSnapshot::fromImages(
        {TimedImage{flatImage(300, 100, Qt::red), 0.1}, TimedImage{flatImage(300, 100, Qt::blue), 0.1}}, 0, true);
    // Frames count from 0, so the blue second frame is the active one; a red thumbnail would mean
    // that the first frame was taken instead.
    twoFrames.activeFrame = 1;
    const CanvasSnapshot onePixel = CanvasSnapshot::fromImages({TimedImage{flatImage(1, 1, Qt::yellow), 0.1}}, 0, true);
    // side limits the longer side. At 60, the 300 × 100 picture shrinks by 60 / 300 to 60 × 20,
    // while a single pixel stays 1 × 1 although 50 would be allowed.
    struct Case {
        const char *name;
        QByteArray bytes;
        int side;
        QSize size;       // empty: the thumbnail fails
        QColor colour;
    };
    const Case cases[] = {
        {"the active frame, reduced", KVPFile::write(twoFrames, std::nullopt).value_or(QByteArray()), 60, QSize(60, 20), Qt::blue},
        {"never enlarged", KVPFile::write(onePixel, std::nullopt).value_or(QByteArray()), 50, QSize(1, 1), Qt::yellow},
        {"no package", QByteArrayLiteral("bplist00 but nothing more"), 50, QSize(), QColor()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = folder + QStringLiteral("/") + QString::fromLatin1(c.name) + QStringLiteral(".kvp");
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.bytes);
        file.close();
        const Result<QImage> made = PhotosLibrary::packageThumbnail(path, c.side);
        if (c.size.isEmpty()) {
            ASSERT_FALSE(made.has_value());
            // Damaged content has to be told apart from a missing file, which elsewhere in these
            // tests is fileReadNoSuchFile.
            EXPECT_EQ(made.error().code, ErrorCode::fileReadCorrupt);
            continue;
        }
        ASSERT_TRUE(made.has_value()) << made.error().message.toStdString();
        EXPECT_EQ(made->size(), c.size);
        EXPECT_EQ(made->pixelColor(made->width() / 2, made->height() / 2), c.colour);
    }
    // The maker is registered statically and would stay for later tests, so the slot is emptied
    // again.
    PhotoImageManager::setThumbnailMaker(PictureType::layerPackage(), {});
}

TEST_F(PhotosLibraryTest, HostileIdentifiersReadNothing)
{
    // A picture where a naive join of the root and an id would lead.
    QFile::copy(fixture.library->originalPath(*fixture.library->fetchAsset(id("Red.png"))).value(),
                fixture.root + QStringLiteral("/x"));
    const QString red = id("Red.png");
    // Path steps, plain and percent-encoded, are followed by a well-formed id of no asset and by
    // near misses of a real one. mid(6) skips the prefix \"asset/\", so one entry puts the bare
    // identifier in braces; another swaps the character at index 10 for a null one and keeps the
    // length. Lower case is refused too, so an id must match exactly as it was given out.
    const QList<QString> ids{
        QStringLiteral("asset/../../x"),
        QStringLiteral("asset/..%2F..%2Fx"),
        QStringLiteral("asset/../x"),
        QStringLiteral("x"),
        QStringLiteral("asset/00000000-0000-4000-8000-000000000000"),
        red.toLower(),
        QStringLiteral("asset/{") + red.mid(6) + QStringLiteral("}"),
        red + QStringLiteral("xyz"),
        red + QChar(0),
        red.left(10) + QChar(0) + red.mid(11),
        QString(10000, QLatin1Char('A')),
        QStringLiteral("asset/") + QString(10000, QLatin1Char('A')),
    };
    for (const QString &hostile : ids) {
        const Result<PictureFile> read = PhotosLibrary::loadPicture(hostile, QStringLiteral("all"));
        ASSERT_FALSE(read.has_value()) << hostile.left(60).toStdString();
        // Malformed ids get the same answer as an asset that does not exist; no separate error
        // tells the caller that the form was wrong.
        EXPECT_EQ(read.error().code, ErrorCode::fileReadNoSuchFile);
        // Also through a photo URL, encoded as it comes from outside.
        const Result<PictureFile> opened = PictureFile::open(PhotoRef{hostile, QStringLiteral("all")}.url());
        ASSERT_FALSE(opened.has_value());
        EXPECT_EQ(opened.error().code, ErrorCode::fileReadNoSuchFile);
    }

    // A link planted in place of an asset's folder leads nowhere.
    const QString assetFolder = fixture.root + QStringLiteral("/assets/") + red.mid(6);
    // The asset's files stay intact under the new place and the link points straight at them, so
    // following it would give a readable picture. Only a refusal to follow links produces the
    // error expected below.
    ASSERT_TRUE(QDir().rename(assetFolder, folder + QStringLiteral("/moved")));
    ASSERT_TRUE(QFile::link(folder + QStringLiteral("/moved"), assetFolder));
    const Result<PictureFile> linked = PhotosLibrary::loadPicture(red, QStringLiteral("all"));
    ASSERT_FALSE(linked.has_value());
    EXPECT_EQ(linked.error().code, ErrorCode::fileReadNoSuchFile);
}

TEST_F(PhotosLibraryTest, SavingBackMakesANewVersionAndKeepsTheOriginal)
{
    // sourceType is used to make the photo when the library lacks it. savedType is what the new
    // version must have: PNG and HEIC keep their type, whereas TIFF comes back as JPEG.
    struct Case {
        const char *name;
        QString sourceType;
        QString savedType;
    };
    QList<Case> cases{{"Flat.tiff", PictureType::tiff(), PictureType::jpeg()},
                      {"Red.png", PictureType::png(), PictureType::png()}};
    const CanvasSnapshot heicProbe = halfClearPicture(16, 16);
    // Encoding a tiny picture shows whether HEIC can be written here. Without an encoder the test
    // is marked as failed, but the other two types are still checked.
    if (encodePicture({TimedImage{heicProbe.frames.first().layers.first().pixels, 0.1}}, 0, PictureType::heic(),
                      std::nullopt, 0.9))
        cases.append({"Photo.heic", PictureType::heic(), PictureType::heic()});
    else
        ADD_FAILURE() << "no HEVC encoder: the HEIC save-back is not checked";

    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QString assetId = id(c.name);
        // Photos the fixture does not provide are encoded and added now, at the same 48 × 32 as
        // the picture saved back later.
        if (assetId.isEmpty()) {
            QImage image(48, 32, QImage::Format_RGBA8888_Premultiplied);
            image.fill(QColor(20, 120, 220));
            Result<QByteArray> bytes = encodePicture({TimedImage{image, 0.1}}, 0, c.sourceType, std::nullopt, 0.9);
            ASSERT_TRUE(bytes.has_value());
            assetId = addPhoto(QString::fromLatin1(c.name), *bytes);
        }
        const PhotoAsset before = *fixture.library->fetchAsset(assetId);
        const QString originalPath = fixture.library->originalPath(before).value();
        const QByteArray original = readAll(originalPath);
        // Lets the clock move on, so that the new modification date can be strictly later than
        // that of a photo added a moment ago.
        waitFor(20);

        const auto completion = saveBack(assetId, halfClearPicture(48, 32));
        EXPECT_EQ(completion->calls, 1);
        EXPECT_TRUE(completion->onMain);
        EXPECT_TRUE(completion->afterReturn);
        ASSERT_FALSE(completion->error) << completion->error->message.toStdString();

        // Fetched anew, because before is a copy taken ahead of the save and serves as the state
        // to compare with.
        const PhotoAsset after = *fixture.library->fetchAsset(assetId);
        EXPECT_EQ(after.currentVersion, before.currentVersion + 1);
        EXPECT_EQ(after.currentType, c.savedType);
        EXPECT_EQ(after.adjustment, PhotosLibrary::adjustmentData());
        EXPECT_GT(*after.modificationDate, *before.modificationDate);
        // The edit is stored as a further version; the original file must stay the same byte for
        // byte.
        EXPECT_EQ(readAll(originalPath), original);

        // The photo now reads as its new version, see-through pixels made white.
        const Result<PictureFile> reread = PhotosLibrary::loadPicture(assetId, QStringLiteral("all"));
        ASSERT_TRUE(reread.has_value());
        EXPECT_EQ(reread->type, c.savedType);
        const QImage pixels = reread->snapshot.frames.first().layers.first().pixels;
        const QColor clear = pixels.pixelColor(4, 16);
        // Lossy types shift colours a little, so the white fill is checked with margins instead of
        // exact values. At x = 4 lies the cleared half; at x = 40 the red half, whose green of 30
        // must stay below 80.
        EXPECT_GT(clear.red(), 240);
        EXPECT_GT(clear.green(), 240);
        EXPECT_GT(clear.blue(), 240);
        EXPECT_EQ(clear.alpha(), 255);
        EXPECT_LT(pixels.pixelColor(40, 16).green(), 80);
    }
}

TEST_F(PhotosLibraryTest, SavingBackARefusedPhotoAsksNoInput)
{
    struct Case {
        QString assetId;
        ErrorCode code;
        QString message;
        QString suggestion;
    };
    // The shared photo and the video both exist but are refused, with a hint to use Save As. The
    // two ids that lead to no asset give the plain missing-file error and no suggestion.
    const Case cases[] = {
        {id("Shared.jpg"), ErrorCode::kolvaneRefused, QStringLiteral("Photos does not let this photo be changed."),
         QStringLiteral("Shared photos and some synced photos are read-only. Save As… keeps your changes as a file.")},
        {id("Clip.mp4"), ErrorCode::kolvaneRefused, QStringLiteral("Photos does not let this photo be changed."),
         QStringLiteral("Shared photos and some synced photos are read-only. Save As… keeps your changes as a file.")},
        {QStringLiteral("asset/00000000-0000-4000-8000-000000000000"), ErrorCode::fileReadNoSuchFile,
         Error::make(ErrorCode::fileReadNoSuchFile).message, QString()},
        {QStringLiteral("asset/../../x"), ErrorCode::fileReadNoSuchFile, Error::make(ErrorCode::fileReadNoSuchFile).message,
         QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.assetId.toStdString());
        // Counted before the call and compared afterwards: a refusal has to come before the
        // library is asked for the photo's editing input. Even so, the completion arrives once, on
        // the main thread and after saveBack has returned.
        const int asked = fixture.library->inputRequestCount();
        const auto completion = saveBack(c.assetId, halfClearPicture(8, 8));
        EXPECT_EQ(completion->calls, 1);
        EXPECT_TRUE(completion->onMain);
        EXPECT_TRUE(completion->afterReturn);
        ASSERT_TRUE(completion->error.has_value());
        EXPECT_EQ(completion->error->code, c.code);
        EXPECT_EQ(completion->error->message, c.message);
        EXPECT_EQ(completion->error->recoverySuggestion, c.suggestion);
        EXPECT_EQ(fixture.library->inputRequestCount(), asked);
    }
}

TEST_F(PhotosLibraryTest, AccessIsGrantedForAuthorizedAndLimitedOnly)
{
    // The statuses are walked by number, and only 3 and 4, authorized and limited, give access.
    // The answer must arrive on the main thread even when it is no.
    for (int status = 0; status <= 4; ++status) {
        SCOPED_TRACE(status);
        PhotoLibrary::setAuthorizationOverride(PhotoAuthorizationStatus(status));
        std::optional<bool> granted;
        bool onMain = false;
        PhotosLibrary::requestAccess([&](bool answer) {
            granted = answer;
            onMain = Dispatch::isMainThread();
        });
        ASSERT_TRUE(waitUntil([&] { return granted.has_value(); }, 5000));
        EXPECT_EQ(*granted, status >= 3);
        EXPECT_TRUE(onMain);
    }
    // Denied access is not an error for the lists: assets come back empty, and the albums still
    // begin with an entry, whose count is 0.
    PhotoLibrary::setAuthorizationOverride(PhotoAuthorizationStatus::denied);
    EXPECT_EQ(PhotosLibrary::assets(QStringLiteral("all")).count(), 0);
    EXPECT_EQ(PhotosLibrary::albums().first().count, 0);
}
