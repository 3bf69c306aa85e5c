#pragma once

#include "platform/codec/PictureDecoder.h"

#include <QByteArray>

#include <optional>

// What a JPEG's markers say before its scan: the frame header's stated size and the orientation
// of the EXIF block before it, read by walking the segment lengths, each field checked against
// the end of `bytes` (which may be only the start of a file). It is probePictureHeader's answer
// for a JPEG, cheap enough to read where the bytes are. None for bytes that are no JPEG, or
// whose frame header lies past their end or after the scan. Pure and thread-safe.
std::optional<PictureHeader> readJpegHeader(const QByteArray &bytes);
