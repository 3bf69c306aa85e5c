#include "platform/codec/PictureDecoder.h"

#include "platform/codec/CodecEngine.h"
#include "platform/codec/ContentType.h"
#include "platform/codec/PictureType.h"

#include <cmath>

double frameDelay(std::optional<double> statedSeconds)
{
    if (!statedSeconds || !std::isfinite(*statedSeconds) || *statedSeconds <= 0)
        return 0.1;
    return *statedSeconds;
}

Result<QList<PictureFact>> readPictureFacts(const QByteArray &bytes, const DecodeOptions &options)
{
    return CodecEngine::get().readPictureFacts(bytes, options);
}

const QSet<QString> &readablePictureTypes()
{
    // Asked at start (the folder browser, the services): answered without the decoders.
    static const QSet<QString> types = [] {
        QSet<QString> set{PictureType::jpeg(), PictureType::png(),  PictureType::gif(),
                          PictureType::tiff(), PictureType::webp(), PictureType::heic(),
                          PictureType::heif(), PictureType::avif(), PictureType::bmp(),
                          PictureType::ico()};
        for (const ContentType &type : ContentType::all())
            if (type.conformsTo(QStringLiteral("public.camera-raw-image")))
                set.insert(type.identifier);
        return set;
    }();
    return types;
}
