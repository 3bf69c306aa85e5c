#include "objects/StampArt.h"

#include "platform/codec/PictureEncoder.h"
#include "platform/codec/PictureType.h"

#include <algorithm>

std::optional<StampArt> StampArt::fromPicture(const QImage &image)
{
    if (image.isNull() || image.width() < 1 || image.height() < 1)
        return std::nullopt;
    const int longer = std::max(image.width(), image.height());
    const double f = std::min(1.0, 1024.0 / longer);
    QImage stored = image;
    if (f != 1) {
        // Area averaging: a smooth reduction by more than two through a painter would alias.
        // side × 1024 / longer rather than side × f: the longer side comes out 1024 exactly
        // instead of 1023 when f is not representable.
        const int w = std::max(1, int(double(image.width()) * 1024 / longer));
        const int h = std::max(1, int(double(image.height()) * 1024 / longer));
        stored = image.convertToFormat(QImage::Format_RGBA8888_Premultiplied)
                     .scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        if (stored.isNull())
            return std::nullopt;  // no bitmap for the reduction
    }
    const Result<QByteArray> png = encodePicture({TimedImage{stored, 0.1}}, 0, PictureType::png(),
                                                 std::nullopt, 0.92);
    if (!png)
        return std::nullopt;
    return StampArt{.outline = std::nullopt, .picture = *png,
                    .aspect = double(image.width()) / image.height()};
}
