/*
 * Finds the decoded picture for encoded bytes in the cache, or decodes it at once or on a worker,
 * depending on who asks. Worker results come back to the main thread, which alone touches the two
 * sets, and are announced by `arrived`. Per-thread counters tell whether a screen paint is running
 * and how often one went without its picture.
 */
#include "objects/ObjectPictures.h"

#include "objects/ObjectDrawing.h"
#include "platform/Dispatch.h"
#include "platform/codec/PictureDecoder.h"

#include <QCryptographicHash>
#include <QSet>

namespace {

thread_local int screenPaints = 0;
// It only counts up; a `Misses` compares it with the value at its own start, so several can be
// alive at once.
thread_local quint64 misses = 0;

// Main thread only.
QSet<QByteArray> inFlight;
// Digests rather than the bytes, so a failed picture's data is not kept in memory here.
QSet<QByteArray> failedDigests;

QByteArray digestOf(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
}

std::optional<QImage> decoded(const QByteArray &bytes)
{
    DecodeOptions options;
    options.maxPixels = pictureDecodeMaxPixels;
    options.maxTotalBytes = pictureDecodeMaxPixels * 4;
    const Result<DecodedPicture> picture = decodePicture(bytes, options);
    if (!picture || picture->frames.isEmpty() || picture->frames.first().image.isNull())
        return std::nullopt;
    QImage image = picture->frames.first().image;
    if (image.format() != QImage::Format_RGBA8888_Premultiplied)
        image = image.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    return image;
}

} // namespace

ObjectPictures &ObjectPictures::shared()
{
    static ObjectPictures *pictures = new ObjectPictures;
    return *pictures;
}

std::optional<QImage> ObjectPictures::picture(const QByteArray &bytes)
{
    if (std::optional<QImage> hit = pictureCache().object(bytes))
        return hit;
    if (screenPaints > 0 && Dispatch::isMainThread()) {
        ++misses;
        // The in-flight test comes first, which spares hashing the bytes on each repaint during a
        // decode.
        if (!inFlight.contains(bytes) && !failedDigests.contains(digestOf(bytes)))
            decodeLater(bytes);
        return std::nullopt;
    }
    // A failure here is not recorded, so the next such call decodes again.
    std::optional<QImage> image = decoded(bytes);
    if (image)
        pictureCache().insert(bytes, *image, image->sizeInBytes());
    return image;
}

void ObjectPictures::remember(const QByteArray &bytes, const QImage &image)
{
    if (image.isNull())
        return;
    // As a decode gives it back: its colours stored unpremultiplied, premultiplied again.
    const QImage kept = image.convertToFormat(QImage::Format_RGBA8888).convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    pictureCache().insert(bytes, kept, kept.sizeInBytes());
}

void ObjectPictures::decodeLater(const QByteArray &bytes)
{
    inFlight.insert(bytes);
    Dispatch::async(Dispatch::Priority::userInitiated, [bytes] {
        std::optional<QImage> image = decoded(bytes);
        Dispatch::toMain([bytes, image = std::move(image)] {
            // The sets and the cache are updated before the signal, so a paint it sets off finds
            // the picture or the recorded failure.
            inFlight.remove(bytes);
            if (image)
                pictureCache().insert(bytes, *image, image->sizeInBytes());
            else
                failedDigests.insert(digestOf(bytes));
            Q_EMIT shared().arrived();
        });
    });
}

int ObjectPictures::decodesInFlight() const
{
    return int(inFlight.size());
}

ObjectPictures::ScreenPaint::ScreenPaint()
{
    ++screenPaints;
}

ObjectPictures::ScreenPaint::~ScreenPaint()
{
    --screenPaints;
}

ObjectPictures::Misses::Misses() : m_start(misses)
{
}

bool ObjectPictures::Misses::any() const
{
    return misses != m_start;
}
