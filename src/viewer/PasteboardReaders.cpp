#include "viewer/PasteboardReaders.h"

#include "platform/codec/PictureDecoder.h"

#include <QMimeData>
#include <QSysInfo>

namespace {

const QString uriList = QStringLiteral("text/uri-list");
const QString pngType = QStringLiteral("image/png");
const QString tiffType = QStringLiteral("image/tiff");

// A file URL names a file of this machine when it has no host or names this one; a path of
// another machine's URL must not be read as a local path.
bool namesThisMachine(const QUrl &url)
{
    const QString host = url.host();
    return host.isEmpty() || host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0
           || host.compare(QSysInfo::machineHostName(), Qt::CaseInsensitive) == 0;
}

} // namespace

QList<QUrl> pasteboardFileURLs(const QMimeData *data)
{
    QList<QUrl> files;
    if (!data || !data->hasUrls())
        return files;
    for (const QUrl &url : data->urls()) {
        if (!url.isValid() || url.scheme() != QLatin1String("file") || !namesThisMachine(url))
            continue;
        const QString path = url.path(QUrl::FullyDecoded);
        if (path.startsWith(QLatin1Char('/')))
            files.append(QUrl::fromLocalFile(path));
    }
    return files;
}

QList<FilePromise> pasteboardFilePromises(const QMimeData *)
{
    return {};
}

std::optional<QImage> decodePastedPicture(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return std::nullopt;
    // Only image 0 is wanted: no budget for further frames.
    DecodeOptions firstOnly;
    firstOnly.maxTotalBytes = 0;
    Result<DecodedPicture> decoded = decodePicture(bytes, firstOnly);
    if (!decoded || decoded->frames.isEmpty() || decoded->frames.first().image.isNull())
        return std::nullopt;
    return decoded->frames.first().image;
}

std::optional<QImage> pasteboardImage(const QMimeData *data)
{
    if (!data)
        return std::nullopt;
    for (const QString &type : {pngType, tiffType})
        if (data->hasFormat(type))
            if (std::optional<QImage> image = decodePastedPicture(data->data(type)))
                return image;
    return std::nullopt;
}

const QStringList &editorDragTypes()
{
    static const QStringList types{uriList, pngType, tiffType};
    return types;
}
