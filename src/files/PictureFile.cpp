/*
 * Opens a URL as a picture, choosing the route by what the URL names: a photo library asset, a
 * playable video, or a file whose bytes are decoded. Files are read whole and passed to fromBytes,
 * which separates layer packages from ordinary images and knows nothing of where the bytes came
 * from; open adds the URL and date afterwards. For large JPEGs a quick copy is made beside the
 * full decode, and it can reach the caller early through the look sink.
 */
#include "files/PictureFile.h"

#include "files/AudiovisualTypes.h"
#include "files/FileRead.h"
#include "files/KVPFile.h"
#include "files/PhotosLibrary.h"
#include "files/PictureBudget.h"
#include "files/QuickCopy.h"
#include "files/VideoTimeText.h"
#include "model/CanvasModel.h"
#include "objects/PhotoRef.h"
#include "platform/ByteCountFormat.h"
#include "platform/MemoryBudget.h"
#include "platform/codec/PictureType.h"
#include "files/VideoPrefetch.h"
#include "platform/StartupMarks.h"
#include "platform/media/MediaAsset.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <new>

Result<PictureFile> PictureFile::open(const QUrl &url, const LookSink &firstLook)
{
    // Tried first because a photo reference is not a local file and would be refused by the next
    // check.
    if (const std::optional<PhotoRef> photo = PhotoRef::fromUrl(url))
        return PhotosLibrary::loadPicture(photo->asset, photo->album);

    if (!url.isLocalFile())
        return fail(ErrorCode::fileReadUnknown, QStringLiteral("Only files on this computer can be opened."));
    const QString path = url.toLocalFile();
    const QFileInfo info(path);
    if (!info.exists())
        return fail(FileRead::readError(QFile(path), path));
    std::optional<QDateTime> modified;
    if (const QDateTime date = info.lastModified(); date.isValid())
        modified = date;
    const std::optional<ContentType> contentType = contentTypeForExtension(info.suffix());
    // Videos branch off before the bytes are read, so a long one is not loaded into memory whole.
    if (isPlayableVideoType(contentType)) {
        // The video the program was started with has been read beside the start.
        if (std::optional<Result<PictureFile>> prefetched = VideoPrefetch::take(path)) {
            // The prefetch ran earlier, so its date is replaced by the one just read. A prefetched
            // failure is returned as it is, without a second attempt.
            if (*prefetched)
                (*prefetched)->modified = modified;
            return std::move(*prefetched);
        }
        return openVideo(url, modified);
    }

    const QString type = typeForFileName(info.fileName());

    // Bytes are read only up to what this computer can hold beside the picture they make.
    Result<QByteArray> bytesRead = FileRead::readWhole(path, FileRead::maxPictureFileBytes());
    if (!bytesRead)
        return fail(bytesRead.error());
    const QByteArray bytes = std::move(*bytesRead);

    LookSink named;
    if (firstLook) {
        // fromBytes sends looks with an empty URL and no date, so they are filled in on a copy
        // here. The captures are by value because the quick copy may finish after open has
        // returned.
        named = [firstLook, url, modified](const PictureLook &look) {
            PictureLook placed = look;
            placed.url = url;
            placed.modified = modified;
            firstLook(placed);
        };
    }
    Result<PictureFile> picture = fromBytes(bytes, type, named);
    if (!picture)
        return picture;
    picture->url = url;
    picture->modified = modified;
    return picture;
}

// A layer package is read and returned in the first branch; its layers bring their own snapshot
// and metadata. For the rest, the type is a label on the picture and the decoder works from the
// bytes.
Result<PictureFile> PictureFile::fromBytes(const QByteArray &bytes, const QString &type, const LookSink &firstLook)
{
    PictureFile picture;
    picture.type = type;
    if (type == PictureType::layerPackage()) {
        Result<KVPFile::Contents> contents = KVPFile::read(bytes);
        if (!contents)
            return fail(KVPFile::openingError(contents.error()));
        // Once through the model: it clamps the active frame and makes the frame thumbnails.
        CanvasModel model(contents->snapshot);
        picture.snapshot = model.snapshot();
        picture.metadata = std::move(contents->metadata);
        picture.facts = packageFacts(bytes.size());
        return picture;
    }

    // A large JPEG's quick copy is made beside its full decode.
    const std::shared_ptr<QuickCopy::Beside> beside = QuickCopy::requestBeside(bytes);
    // The quick copy's request can come back null, so it is tested along with the sink.
    // Registering before the decode starts lets the look arrive while the slow work is still
    // running.
    if (firstLook && beside) {
        beside->whenDone([beside, firstLook, type, byteCount = qint64(bytes.size())] {
            if (std::optional<QuickCopy::Look> look = QuickCopy::lookOf(*beside, type, byteCount))
                firstLook(PictureLook{QUrl(), type, std::nullopt, std::move(*look)});
        });
    }
    Result<DecodedPicture> decoded = PictureBudget::decode(bytes);
    if (!decoded)
        return fail(decoded.error());
    // One small copy can stand for a single image but not for several frames, so animations and
    // multi-page files go without it.
    if (decoded->frames.size() == 1) {
        // A copy that is not made yet is not waited for: the picture goes without it.
        QuickCopy::Taken small = QuickCopy::takeBesideIfDone(beside, bytes, decoded->frames.first().image.size());
        // Three outcomes: a finished copy is used at once, a late one is kept in lateSmall to be
        // picked up afterwards, and otherwise the picture has neither.
        if (small.image)
            picture.small = *small.image;
        else if (small.late)
            picture.lateSmall = beside;
    }
    // Must follow the block above, since the snapshot takes the small copy as it is built.
    picture.snapshot = CanvasSnapshot::fromImages(decoded->frames, decoded->loopCount, std::nullopt, picture.small);
    picture.metadata = std::move(decoded->metadata);
    picture.facts = std::move(decoded->facts);
    picture.skippedPages = decoded->skippedPages;
    picture.incomplete = decoded->incomplete;
    return picture;
}

QList<PictureFact> PictureFile::packageFacts(qint64 byteCount)
{
    return {PictureFact{QStringLiteral("Format"), QStringLiteral("KVP")},
            PictureFact{QStringLiteral("File size"), formattedFileSize(byteCount)}};
}

QString PictureFile::typeForFileName(const QString &fileName)
{
    const QString suffix = QFileInfo(fileName).suffix();
    // Checked ahead of the general lookup and without regard to case, so "Sketch.KVP" is a layer
    // package too.
    if (suffix.toLower() == QLatin1String("kvp"))
        return PictureType::layerPackage();
    const std::optional<ContentType> contentType = contentTypeForExtension(suffix);
    // An unknown or absent extension counts as PNG. This does not stop a misnamed file from
    // opening, as fromBytes decodes such types from their bytes.
    return contentType ? contentType->identifier : PictureType::png();
}

// Size, duration and poster are required, and failing to load any of them fails the opening. The
// frame rate and file size are optional: the rate falls back to 30, and the size fact is left out.
Result<PictureFile> PictureFile::openVideo(const QUrl &url, const std::optional<QDateTime> &modified)
{
    const QString path = url.toLocalFile();
    KOLVANE_STARTUP_MARK_ONCE("first video being measured");
    MediaAsset asset(path);
    Result<VideoSizeAndDuration> measured = blockingLoad<VideoSizeAndDuration>([&] { return asset.loadSizeAndDuration(); });
    if (!measured)
        return fail(measured.error());
    Result<double> rate = blockingLoad<double>([&] { return asset.loadFrameRate(); });
    const double fps = rate ? *rate : 30.0;
    Result<QImage> poster = blockingLoad<QImage>([&] { return asset.posterImage(); });
    if (!poster)
        return fail(poster.error());
    KOLVANE_STARTUP_MARK_ONCE("first video's poster read");

    const QFileInfo info(path);
    std::optional<qint64> byteCount;
    if (info.exists() && info.isFile())
        byteCount = info.size();
    const std::optional<ContentType> contentType = contentTypeForExtension(info.suffix());
    // The type's preferred extension names the format, with the file's own suffix when there is
    // none. It is upper-cased for display, so "mov" reads "Video (MOV)".
    QString extension = contentType ? contentType->preferredExtension : QString();
    if (extension.isEmpty())
        extension = info.suffix();

    PictureFile picture;
    picture.url = url;
    picture.type = contentType ? contentType->identifier : QStringLiteral("public.movie");
    picture.modified = modified;
    // Shown as it plays: a decoded poster, never a quick copy.
    picture.snapshot = CanvasSnapshot::fromImages({TimedImage{*poster, 0.1}}, 0, std::nullopt);
    // The size is printed in whole pixels; the VideoSource below keeps the measured values for
    // playing.
    picture.facts = {PictureFact{QStringLiteral("Format"), QStringLiteral("Video (%1)").arg(extension.toUpper())},
                     PictureFact{QStringLiteral("Length"), durationText(measured->duration)},
                     PictureFact{QStringLiteral("Video size"), QStringLiteral("%1 × %2")
                                                                   .arg(qint64(measured->width))
                                                                   .arg(qint64(measured->height))}};
    if (byteCount)
        picture.facts.append(PictureFact{QStringLiteral("File size"), formattedFileSize(*byteCount)});
    // Having a video source sets this picture apart from a still one; the snapshot above holds
    // just its poster.
    picture.video = VideoSource{url, QSizeF(measured->width, measured->height), measured->duration, fps, measured->fullRange};
    return picture;
}
