/*
 * Connects the shared photo library to the program's pictures in both directions. Going in,
 * loadPicture looks the asset up, sends a video to PictureFile::openPhotosVideo and a photo's
 * bytes to PictureFile::fromBytes, then stamps the result with a PhotoRef URL that stands for the
 * asset. Going out, saveBack asks for an editing input, encodes in the background through
 * makeEditingOutput and commits the result, with the outcome brought back to the main thread.
 * Album counts and asset fetches share fetchOptions, so both follow the same filter.
 */
#include "files/PhotosLibrary.h"

#include "files/AudiovisualTypes.h"
#include "files/EncodeForExport.h"
#include "files/FileRead.h"
#include "files/KVPFile.h"
#include "files/VideoTimeText.h"
#include "objects/PhotoRef.h"
#include "platform/AtomicWrite.h"
#include "platform/CanvasPainter.h"
#include "platform/Dispatch.h"
#include "platform/codec/PictureType.h"
#include "platform/media/MediaAsset.h"
#include "platform/photos/PhotoImageManager.h"
#include "platform/photos/PhotoLibrary.h"

#include <QFileInfo>

#include <algorithm>
#include <array>
#include <utility>

namespace PhotosLibrary {

namespace {

// Pairs a smart album with its icon. The title is not kept here: albums() takes it from the
// library. The symbol must stay Latin-1, since it is read with fromLatin1.
struct SmartRow {
    PhotoSmartSubtype subtype;
    const char *symbol;
};

// The smart albums in the order the list shows them.
constexpr std::array<SmartRow, 9> smartAlbumTable{{
    {PhotoSmartSubtype::favorites, "heart"},
    {PhotoSmartSubtype::recentlyAdded, "clock"},
    {PhotoSmartSubtype::screenshots, "camera.viewfinder"},
    {PhotoSmartSubtype::selfies, "person.crop.square"},
    {PhotoSmartSubtype::panoramas, "pano"},
    {PhotoSmartSubtype::livePhotos, "livephoto"},
    {PhotoSmartSubtype::depthEffect, "camera.aperture"},
    {PhotoSmartSubtype::bursts, "square.stack.3d.down.right"},
    {PhotoSmartSubtype::videos, "video"},
}};

QString titleOrAlbum(const QString &title)
{
    return title.isEmpty() ? QStringLiteral("Album") : title;
}

// The user's albums in the tree's order, each with a count to fill in (folders add none).
void addUserCollections(const QList<PhotoCollection> &collections, QList<Album> &list)
{
    // Walks depth first, which keeps the tree's order: album A, a folder with B and C, then album
    // D give the rows A, B, C, D.
    for (const PhotoCollection &collection : collections) {
        switch (collection.kind) {
        case PhotoCollectionKind::album:
            // The count of 0 is a placeholder that albums() fills in. The false for isSmart is
            // what keeps an empty user album in the list when albums() drops empty rows.
            list.append(Album{collection.localIdentifier, titleOrAlbum(collection.title), 0,
                              QStringLiteral("rectangle.stack"), false});
            break;
        case PhotoCollectionKind::folder:
            addUserCollections(collection.children, list);
            break;
        // Skipped because albums() adds the smart albums from smartAlbumTable, in that table's
        // order.
        case PhotoCollectionKind::smartAlbum:
            break;
        }
    }
}

} // namespace

PhotoFetchOptions fetchOptions()
{
    PhotoFetchOptions options;
    options.includeImages = true;
    // Asked on each call, so the album counts and the fetched assets are filtered by the setting
    // as it stands at that moment.
    options.includeVideos = includeVideosSetting();
    return options;
}

PhotoFetchResult assets(const QString &albumId)
{
    const PhotoLibrary &library = PhotoLibrary::shared();
    // The collection is fetched just to learn whether it exists. An id left over from a deleted
    // album therefore falls through to the whole library instead of an empty result.
    if (albumId != QLatin1String("all") && library.fetchCollection(albumId))
        return library.fetchAssets(albumId, fetchOptions());
    return library.fetchAssets(fetchOptions());
}

// Builds the rows first with zero counts, counts them in one request, and then drops the empty
// smart albums. The dropping has to come last, since before the counting every row would look
// empty.
QList<Album> albums()
{
    const PhotoLibrary &library = PhotoLibrary::shared();
    QList<Album> list;
    list.append(Album{QStringLiteral("all"), QStringLiteral("All Photos"), 0, QStringLiteral("photo.on.rectangle"), true});
    for (const SmartRow &row : smartAlbumTable) {
        const PhotoCollection smart = library.smartAlbum(row.subtype);
        list.append(Album{smart.localIdentifier, titleOrAlbum(smart.title), 0, QString::fromLatin1(row.symbol), true});
    }
    addUserCollections(library.topLevelUserCollections(), list);

    // The ids go out in row order, and the counts are matched back by index, so the list must not
    // be reordered or shortened between here and the loop below.
    QStringList ids;
    for (const Album &album : list)
        ids.append(album.id);
    const QList<qsizetype> counts = library.countAssets(ids, fetchOptions());
    // value(i) gives 0 for an index past the end, so a shorter answer leaves the remaining rows at
    // 0 rather than reading out of range.
    for (qsizetype i = 0; i < list.size(); ++i)
        list[i].count = int(counts.value(i));
    // Empty smart albums are left out; "All Photos" and the user's albums always show.
    list.removeIf([](const Album &album) { return album.isSmart && album.count < 1 && album.id != QLatin1String("all"); });
    return list;
}

std::optional<QDateTime> changeDate(const PhotoAsset &asset)
{
    std::optional<QDateTime> date = asset.modificationDate;
    // A version without a readable path is no failure here: the asset's own date stands. With a
    // modification date of 10:00 and a file written at 12:00 the answer is 12:00; with no
    // modification date the file's time is used alone.
    if (const Result<QString> path = PhotoLibrary::shared().currentPath(asset); path) {
        const QDateTime written = QFileInfo(*path).lastModified().toUTC();
        if (written.isValid() && (!date || written > *date))
            date = written;
    }
    return date;
}

void requestAccess(std::function<void(bool)> completion)
{
    PhotoLibrary::shared().requestAuthorization(
        PhotoAccessLevel::readWrite, [completion = std::move(completion)](PhotoAuthorizationStatus status) {
            const bool granted = status == PhotoAuthorizationStatus::authorized || status == PhotoAuthorizationStatus::limited;
            // The library's callback may arrive on another thread, so the answer is carried to the
            // main thread. The completion is copied into the task because the task can outlive
            // this callback.
            Dispatch::toMain([completion, granted] { completion(granted); });
        });
}

std::optional<QDateTime> modificationDate(const QString &assetId)
{
    const std::optional<PhotoAsset> asset = PhotoLibrary::shared().fetchAsset(assetId);
    if (!asset)
        return std::nullopt;
    return changeDate(*asset);
}

QString originalFilename(const PhotoAsset &asset)
{
    if (asset.originalName.isEmpty())
        return QStringLiteral("Photo");
    // Cuts at the last dot, so "beach.day.jpg" gives "beach.day".
    return QFileInfo(asset.originalName).completeBaseName();
}

// Fails at the first step that gives nothing usable: the lookup, the image request, empty data or
// the decoding. The URL, date, title and source are filled in at the end, since fromBytes knows
// the bytes and type but not the asset.
Result<PictureFile> loadPicture(const QString &assetId, const QString &albumId)
{
    const std::optional<PhotoAsset> asset = PhotoLibrary::shared().fetchAsset(assetId);
    if (!asset)
        return fail(ErrorCode::fileReadNoSuchFile);
    if (asset->mediaType == PhotoMediaType::video)
        return PictureFile::openPhotosVideo(*asset, assetId, albumId);

    // Taken before the bytes: a change while they are read leaves a later date behind.
    const std::optional<QDateTime> modified = changeDate(*asset);
    // The outer optional tells a handler that was not called from one that was called with an
    // error; the two are reported differently below.
    std::optional<Result<PhotoImageData>> received;
    PhotoImageRequestOptions options;
    options.deliveryMode = PhotoDeliveryMode::highQuality;
    // Needed for the handler's capture by reference: it writes to a local variable, which must
    // still exist when the handler runs and must be filled before it is read below.
    options.synchronous = true;
    PhotoImageManager::defaultManager().requestImageData(assetId, options, [&](Result<PhotoImageData> data) {
        received = std::move(data);
    });
    if (!received)
        return fail(ErrorCode::fileReadUnknown);
    if (!*received)
        return fail(received->error());
    if ((*received)->data.isEmpty())
        return fail(ErrorCode::fileReadUnknown);
    const QString dataType = (*received)->type;
    // A type outside writableTypes is labelled JPEG, so the picture carries a type the program can
    // write. The decoder is given the bytes without this label, so the label does not change how
    // they are read.
    const QString type = writableTypes().contains(dataType) ? dataType : PictureType::jpeg();

    Result<PictureFile> picture = PictureFile::fromBytes((*received)->data, type);
    if (!picture)
        return picture;
    picture->url = PhotoRef{assetId, albumId}.url();
    picture->modified = modified;
    picture->title = originalFilename(*asset);
    // Appended after fromBytes, which sets the facts it found itself; assigning here would lose
    // them.
    picture->facts.append(PictureFact{QStringLiteral("Source"), QStringLiteral("Photos library")});
    return picture;
}

std::optional<QString> videoFile(const QString &assetId)
{
    const PhotoLibrary &library = PhotoLibrary::shared();
    const std::optional<PhotoAsset> asset = library.fetchAsset(assetId);
    // A photo's id gives none as well, so the result can be handed to a player without another
    // type check.
    if (!asset || asset->mediaType != PhotoMediaType::video)
        return std::nullopt;
    Result<QString> path = library.currentPath(*asset);
    if (!path)
        return std::nullopt;
    return *path;
}

Result<QImage> packageThumbnail(const QString &path, int maxPixelSize)
{
    // A longer side below one pixel leaves nothing to scale to.
    if (maxPixelSize < 1)
        return fail(ErrorCode::fileReadCorrupt);
    Result<QByteArray> bytes = FileRead::readWhole(path, FileRead::maxPictureFileBytes());
    if (!bytes)
        return fail(bytes.error());
    // The layers' pictures are decoded through the program's decoder route.
    Result<KVPFile::Contents> contents = KVPFile::read(*bytes);
    if (!contents)
        return fail(KVPFile::openingError(contents.error()));
    const CanvasSnapshot &snapshot = contents->snapshot;
    if (snapshot.frames.isEmpty())
        return fail(ErrorCode::fileReadCorrupt);
    // A QImage with a zero side is null, so each side is raised to at least 1.
    const int width = std::max(1, snapshot.width);
    const int height = std::max(1, snapshot.height);
    QImage flat(width, height, QImage::Format_RGBA8888_Premultiplied);
    if (flat.isNull())
        return fail(ErrorCode::fileReadCorrupt);
    // A new QImage starts with undefined pixels. Without this fill, parts the frame does not cover
    // would show leftover memory.
    flat.fill(Qt::transparent);
    {
        // The inner block ends the painter before the image is returned or scaled.
        CanvasPainter painter(&flat);
        // An active frame outside the list is brought to the nearest one: with 3 frames, 7 draws
        // frame 2 and -1 draws frame 0. The check for an empty list above keeps the upper bound
        // from falling below 0.
        snapshot.frames[std::clamp(snapshot.activeFrame, 0, int(snapshot.frames.size()) - 1)].draw(painter.painter(), width, height);
    }
    if (std::max(width, height) <= maxPixelSize)
        return flat;
    // The box is square and the aspect ratio kept, so the longer side reaches the limit: 4000 ×
    // 3000 with a limit of 400 gives 400 × 300.
    QImage reduced = flat.scaled(maxPixelSize, maxPixelSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    if (reduced.isNull())
        return fail(ErrorCode::fileReadCorrupt);
    // Smooth scaling may hand back another pixel format; this gives both ways out of the function
    // the same one.
    reduced.convertTo(QImage::Format_RGBA8888_Premultiplied);
    return reduced;
}

void installThumbnailMakers()
{
    PhotoImageManager::setThumbnailMaker(PictureType::layerPackage(), &packageThumbnail);
}

PhotoAdjustmentData adjustmentData()
{
    // The data is a plain label without any edit steps, so an edit cannot be rebuilt from it. That
    // fits saveBack, which declines earlier adjustments and starts from the rendered photo.
    return PhotoAdjustmentData{QStringLiteral("com.lowmarsh.kolvane"), QStringLiteral("1"),
                               QByteArrayLiteral("Edited in Kolvane")};
}

// The type is settled before the path is asked for, because both the path and the encoding depend
// on it. The output is returned after its file is written, so a caller that gets one can commit it
// straight away.
Result<PhotoEditingOutput> makeEditingOutput(const PhotoEditingInput &input, const CanvasSnapshot &picture,
                                             const std::optional<ImageMetadata> &metadata)
{
    Result<PhotoEditingOutput> output = PhotoEditingOutput::forInput(input);
    if (!output)
        return output;
    output->adjustmentData = adjustmentData();
    // The library always reports a default type, so it is taken when it is one we write.
    QString type = PictureType::jpeg();
    if (writableTypes().contains(output->defaultRenderedContentType))
        type = output->defaultRenderedContentType;
    Result<QString> path = output->renderedContentPath(type);
    if (!path)
        return fail(path.error());

    ExportOptions options;
    options.type = type;
    options.quality = 0.95;
    options.smooth = true;
    options.allFrames = true;
    // Transparent areas are flattened onto the background set on the next line.
    options.transparent = false;
    options.background = QColor::fromRgbF(1, 1, 1, 1);
    options.metadata = MetadataPolicy::keep;
    Result<QByteArray> bytes = encodeForExport(picture, metadata, options);
    if (!bytes)
        return fail(bytes.error());
    if (Result<void> written = writeFileAtomically(*path, *bytes); !written)
        return fail(written.error());
    return output;
}

void saveBack(const QString &assetId, const CanvasSnapshot &picture, const std::optional<ImageMetadata> &metadata,
              SaveBackCompletion completion)
{
    // The one route to the completion. Each branch below must call it once and then stop; going
    // through Dispatch::toMain also keeps an early failure from calling back inside saveBack
    // itself.
    auto finish = [completion = std::move(completion)](std::optional<Error> error) {
        Dispatch::toMain([completion, error = std::move(error)] { completion(error); });
    };
    PhotoLibrary &library = PhotoLibrary::shared();
    const std::optional<PhotoAsset> asset = library.fetchAsset(assetId);
    if (!asset) {
        finish(Error::make(ErrorCode::fileReadNoSuchFile));
        return;
    }
    // Checked before an editing input is requested, so a read-only photo is refused without that
    // work.
    if (!library.canEditContent(*asset)) {
        finish(Error::make(ErrorCode::kolvaneRefused, QStringLiteral("Photos does not let this photo be changed."),
                           QStringLiteral("Shared photos and some synced photos are read-only. Save As… keeps your "
                                          "changes as a file.")));
        return;
    }
    // Never take up our own earlier edits: the input is the photo as it looks now.
    library.requestContentEditingInput(
        assetId, [](const PhotoAdjustmentData &) { return false; },
        [&library, picture, metadata, finish](Result<PhotoEditingInput> input) {
            if (!input) {
                finish(input.error());
                return;
            }
            // Encoding can take long, so it leaves the thread the callback came on. The picture,
            // metadata and finish are captured by value because saveBack has returned by then; the
            // library is the shared instance and is held by reference.
            Dispatch::async(Dispatch::Priority::userInitiated, [&library, input = *input, picture, metadata, finish] {
                Result<PhotoEditingOutput> output = makeEditingOutput(input, picture, metadata);
                if (!output) {
                    finish(output.error());
                    return;
                }
                // The photo changes at this step; a failure before it leaves just an uncommitted
                // output behind.
                library.performContentEdit(*output, [finish](Result<void> committed) {
                    if (!committed)
                        finish(committed.error());
                    else
                        finish(std::nullopt);
                });
            });
        });
}

} // namespace PhotosLibrary

// Builds a one-frame picture from the video's poster. The facts come from the asset's record
// instead of being measured from the file, as PictureFile::openVideo does, and a failed path or
// poster is reported as fileReadUnknown whatever its cause.
Result<PictureFile> PictureFile::openPhotosVideo(const PhotoAsset &asset, const QString &assetId, const QString &albumId)
{
    Result<QString> path = PhotoLibrary::shared().currentPath(asset);
    if (!path)
        return fail(ErrorCode::fileReadUnknown);
    MediaAsset media(*path);
    Result<QImage> poster = blockingLoad<QImage>([&] { return media.posterImage(); });
    if (!poster || poster->isNull())
        return fail(ErrorCode::fileReadUnknown);

    const QUrl url = PhotoRef{assetId, albumId}.url();
    PictureFile picture;
    picture.url = url;
    picture.type = QStringLiteral("public.movie");
    picture.modified = PhotosLibrary::changeDate(asset);
    picture.snapshot = CanvasSnapshot::fromImages({TimedImage{*poster, 0.1}}, 0, std::nullopt);
    picture.facts = {PictureFact{QStringLiteral("Source"), QStringLiteral("Photos library")},
                     PictureFact{QStringLiteral("Format"), QStringLiteral("Video")},
                     PictureFact{QStringLiteral("Length"), durationText(asset.duration)},
                     PictureFact{QStringLiteral("Video size"),
                                 QStringLiteral("%1 × %2").arg(asset.pixelWidth).arg(asset.pixelHeight)}};
    picture.title = PhotosLibrary::originalFilename(asset);
    // The URL names the asset, not a file, so playing needs PhotosLibrary::videoFile to find the
    // path. The frame rate is a fixed 30, as none is loaded here.
    picture.video = VideoSource{url, QSizeF(double(asset.pixelWidth), double(asset.pixelHeight)), asset.duration, 30.0};
    return picture;
}
