#pragma once

#include "platform/Result.h"
#include "platform/codec/ImageMetadata.h"

#include <QByteArray>

#include <optional>

namespace Exiv2 {
class ExifData;
class XmpData;
}

// What a picture file we write carries of a picture's metadata. Every format keeps the whole
// XMP; JPEG, TIFF and HEIC also get an EXIF block with the tags the XMP library maps to EXIF
// (camera, author, dates, GPS, exposure), built from that same XMP so the two blocks agree.

// The metadata as it goes into a file: without the structural tags (they describe the pixels
// of the file it was read from, and the EXIF orientation of a picture decoded upright would
// turn it twice), and with the XMP copies of the EXIF dates ("exif:DateTimeOriginal",
// "exif:DateTimeDigitized", "tiff:DateTime") set to the dates EXIF takes them from
// ("photoshop:DateCreated", "xmp:CreateDate", "xmp:ModifyDate") where both are present, so an
// edited date wins everywhere. None when nothing is left. Never throws.
std::optional<ImageMetadata> metadataForWriting(const std::optional<ImageMetadata> &metadata);

// The EXIF tags of `xmp`, structural tags left out. Dates keep the wall-clock time they were
// written with (with their offset as EXIF's offset tags), whatever the computer's time zone.
// Codec internals: the caller holds the XMP toolkit lock and the C numeric locale. May throw
// what the library throws.
void exifForWriting(const Exiv2::XmpData &xmp, Exiv2::ExifData &exif);

// The EXIF block for the metadata, TIFF header first, as HEIF keeps it; empty when no tag
// maps to EXIF. Fails with fileWriteUnknown when the library cannot encode it.
Result<QByteArray> exifBlockForWriting(const ImageMetadata &metadata);
