#pragma once

#include "platform/Result.h"
#include "platform/codec/ImageMetadata.h"
#include "platform/codec/PngWriting.h"
#include "platform/codec/TimedImage.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

// Writes timed images into the bytes of one picture file type: PNG ("public.png", several
// images make an animated PNG), JPEG, HEIC, TIFF (LZW), GIF (several images make an animation)
// and BMP. Only GIF and PNG take every image; the other types write the first one. The loop
// count (0 = forever) and the delays matter for animations only; quality (0 to 1) for JPEG and
// HEIC only, `png` for PNG only. The metadata goes with the first image, into every type but BMP, without its
// structural tags: as XMP everywhere and, in JPEG, TIFF and HEIC, also as EXIF
// (metadataForWriting, exifForWriting).
//
// Images may be in any QImage format (premultiplied RGBA8888 as everywhere in the program);
// files get straight alpha. Images of an animation that differ in size from the first are
// placed at its top-left corner on a clear canvas of the first image's size.
//
// Fails with fileWriteUnknown when there is no image, an image is null, the type is not one we
// write (the layer package and WebP included), HEIC has no encoder on this machine, or a
// library fails. Pure; may run on any thread.
Result<QByteArray> encodePicture(const QList<TimedImage> &images, int loopCount,
                                 const QString &typeIdentifier,
                                 const std::optional<ImageMetadata> &metadata, double quality,
                                 PngWriting png = PngWriting::smallest);

// Whether this machine can write HEIC (libheif has an HEVC encoder).
bool canEncodeHEIC();
