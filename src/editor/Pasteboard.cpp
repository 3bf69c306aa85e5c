#include "editor/Pasteboard.h"

#include "files/LayerPNG.h"
#include "platform/codec/ContentType.h"
#include "platform/codec/PictureDecoder.h"
#include "platform/codec/PictureEncoder.h"
#include "platform/codec/PictureType.h"
#include "viewer/PasteboardReaders.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

// Each is decoded where outside bytes are (the decoder helpers): a type the codec does not read
// gives nothing, and the clipboard's bytes never reach Qt's image readers in this process.
QList<QByteArray> pasteboardPictureData()
{
    const QMimeData *data = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
    if (!data)
        return {};
    QList<QByteArray> candidates;
    for (const char *type : {"image/png", "image/tiff"})
        if (data->hasFormat(QLatin1String(type)))
            candidates.append(data->data(QLatin1String(type)));
    for (const QString &format : data->formats()) {
        if (!format.startsWith(QLatin1String("image/")) || format == QLatin1String("image/png")
            || format == QLatin1String("image/tiff"))
            continue;
        const std::optional<ContentType> type = ContentType::fromMimeType(format);
        if (type && readablePictureTypes().contains(type->identifier))
            candidates.append(data->data(format));
    }
    return candidates;
}

std::optional<QImage> decodeFirstPicture(const QList<QByteArray> &candidates)
{
    for (const QByteArray &bytes : candidates)
        if (std::optional<QImage> image = decodePastedPicture(bytes))
            return image;
    return std::nullopt;
}

std::optional<QImage> imageFromPasteboard()
{
    return decodeFirstPicture(pasteboardPictureData());
}

void copyImageToPasteboard(const QImage &picture)
{
    auto *data = new QMimeData;
    if (!picture.isNull()) {
        // The layer package's PNG: zlib's fastest level and one filter. At the normal level a
        // 24-megapixel copy kept the window waiting several times as long; exports keep it.
        if (Result<QByteArray> png = encodeLayerPNG(picture))
            data->setData(QStringLiteral("image/png"), *png);
        const QList<TimedImage> frames{TimedImage{picture, 0.1}};
        if (Result<QByteArray> tiff = encodePicture(frames, 0, PictureType::tiff(), std::nullopt, 1))
            data->setData(QStringLiteral("image/tiff"), *tiff);
    }
    // Set in every case: what was there before goes, as when the clipboard is cleared first.
    QGuiApplication::clipboard()->setMimeData(data, QClipboard::Clipboard);
}
