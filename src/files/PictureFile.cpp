#include "files/PictureFile.h"

#include "files/AudiovisualTypes.h"
#include "files/FileRead.h"
#include "files/KVPFile.h"
#include "files/PhotosLibrary.h"
#include "files/PictureBudget.h"
#include "files/QuickCopy.h"
#include "model/CanvasModel.h"
#include "objects/PhotoRef.h"
#include "platform/ByteCountFormat.h"
#include "platform/MemoryBudget.h"
#include "platform/codec/PictureType.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <new>

Result<PictureFile> PictureFile::open(const QUrl &url)
{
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
    if (isPlayableVideoType(contentType))
        return openVideo(url, modified);

    const QString type = typeForFileName(info.fileName());

    // Bytes are read only up to what this computer can hold beside the picture they make.
    Result<QByteArray> bytesRead = FileRead::readWhole(path, FileRead::maxPictureFileBytes());
    if (!bytesRead)
        return fail(bytesRead.error());
    const QByteArray bytes = std::move(*bytesRead);

    PictureFile picture;
    picture.url = url;
    picture.type = type;
    picture.modified = modified;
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

    Result<DecodedPicture> decoded = PictureBudget::decode(bytes);
    if (!decoded)
        return fail(decoded.error());
    if (decoded->frames.size() == 1) {
        const QImage &full = decoded->frames.first().image;
        if (std::optional<QImage> small = QuickCopy::make(bytes, full.width(), full.height()))
            picture.small = *small;
    }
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
    if (suffix.toLower() == QLatin1String("kvp"))
        return PictureType::layerPackage();
    const std::optional<ContentType> contentType = contentTypeForExtension(suffix);
    return contentType ? contentType->identifier : PictureType::png();
}

Result<PictureFile> PictureFile::openVideo(const QUrl &url, const std::optional<QDateTime> &)
{
    return fail(ErrorCode::unsupported,
                QStringLiteral("The video “%1” can’t be opened: this version of Kolvane does not play videos.")
                    .arg(QFileInfo(url.toLocalFile()).fileName()));
}
