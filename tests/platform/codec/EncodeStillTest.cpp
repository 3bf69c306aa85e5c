/*
 * Encodes a single 7 × 5 frame as PNG, then reads the bytes back through decodePicture and through
 * Qt's own PNG reader, and compares both pictures with the source.
 */
#include "platform/codec/PictureDecoder.h"
#include "platform/codec/PictureEncoder.h"
#include "platform/codec/PictureType.h"

#include "MetadataFixtures.h"
#include "support/TestImages.h"

#include <gtest/gtest.h>

#include <QImage>

using namespace TestImages;

namespace {

QList<TimedImage> one(const QImage &image)
{
    return {TimedImage{image, 0.1}};
}

} // namespace

TEST(EncodePicture, PngOfOneFrameIsAnOrdinaryPngThatReadsBack)
{
    const QImage image = asymmetric(7, 5);
    const Result<QByteArray> bytes = encodePicture(one(image), 0, PictureType::png(), std::nullopt, 0.92);
    ASSERT_TRUE(bytes) << bytes.error().message.toStdString();
    // acTL is the chunk that marks an animated PNG; a lone frame must not produce one.
    EXPECT_FALSE(bytes->contains("acTL"));
    const Result<DecodedPicture> decoded = decodePicture(*bytes);
    ASSERT_TRUE(decoded);
    EXPECT_TRUE(imagesNear(decoded->frames.first().image, image));
    EXPECT_TRUE(imagesNear(QImage::fromData(*bytes, "PNG"), image));
}
