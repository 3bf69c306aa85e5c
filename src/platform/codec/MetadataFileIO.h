#pragma once

#include "platform/Result.h"
#include "platform/codec/ImageMetadata.h"

#include <QByteArray>
#include <QString>

#include <optional>

// Reading a picture's metadata out of its file bytes, and writing metadata into encoded bytes.

// The metadata view of a picture file (JPEG, PNG, TIFF, WebP, HEIC, GIF's XMP and the
// TIFF-based raws):
// its EXIF, TIFF, GPS and IPTC facts as top-level XMP tags (tiff:Make, exif:GPSLatitude,
// Iptc4xmpCore:Location, …) together with the file's own XMP, which wins where both hold the
// same property. Nothing is removed (structural tags included: decoders apply
// removeStructuralTags). None when the bytes hold no metadata or cannot be read.
std::optional<ImageMetadata> readPictureMetadata(const QByteArray &fileBytes);

// The metadata of a bare XMP packet from outside (a layer package's), read as
// ImageMetadata::fromXmpPacket reads it but where the installed DecodeRoute reads outside
// bytes. None when it does not parse.
std::optional<ImageMetadata> readXmpPacket(const QByteArray &packet);

// The same view built from the raw blocks a container hands out: an EXIF block (TIFF header
// first, or preceded by "Exif\0\0", or by HEIF's 4-byte offset to the header), an XMP packet
// and an IPTC IIM block, each may be empty. For containers whose metadata our decoders extract
// themselves (GIF's XMP application extension, for example).
std::optional<ImageMetadata> metadataFromBlocks(const QByteArray &exifBlock,
                                                const QByteArray &xmpPacket,
                                                const QByteArray &iptcBlock = {});

// The EXIF lens model of picture file bytes, which the XMP view leaves out (EXIF's conversion
// to XMP has no property for it). Empty when the file has none.
QString exifLensModel(const QByteArray &fileBytes);

// Writes the metadata as the file's XMP into freshly encoded JPEG ("public.jpeg"), PNG
// ("public.png") or TIFF ("public.tiff") bytes; JPEG and TIFF also get the EXIF tags it maps to
// (exifForWriting). Only what is passed is written: any EXIF, IPTC or XMP already in the bytes
// is dropped (a TIFF keeps the tags of its own pixel layout). JPEG holds at most 64 KB of XMP:
// from a larger packet the largest top-level properties are left out of both blocks until it
// fits. Other types fail with fileWriteUnknown (HEIC and GIF carry their blocks through their
// own encoders).
Result<QByteArray> embedMetadata(const QByteArray &fileBytes, const QString &typeIdentifier,
                                 const ImageMetadata &metadata);
