#pragma once

#include "model/CanvasSnapshot.h"
#include "platform/Result.h"
#include "platform/codec/ExportOptions.h"
#include "platform/codec/ImageMetadata.h"

#include <QByteArray>

#include <optional>

// A whole picture as the bytes of a file of options.type. The metadata goes through the
// options' policy first (the value passed in is never changed). A layer package keeps every
// layer and frame and ignores size, quality and transparency; every other type gets the active
// frame, or all frames for an animated GIF or PNG when options.allFrames, each flattened
// (visible layers with their opacity and objects), resized and filled by prepareForExport.
// Fails with what KVPFile::write or encodePicture fail with, and with fileWriteUnknown when a
// frame cannot be flattened. Pure; may run on any thread.
Result<QByteArray> encodeForExport(const CanvasSnapshot &snapshot, const std::optional<ImageMetadata> &metadata,
                                   const ExportOptions &options);
