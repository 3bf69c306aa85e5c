#pragma once

#include "platform/Result.h"
#include "platform/codec/PictureDecoder.h"

#include <QByteArray>

#include <QtGlobal>

// The memory an opened picture may take, checked before any of its bitmaps is built: every
// bitmap it holds (frames × layers of width × height) plus the decoder's working copy must fit
// both the canvas model's limit and what this computer can give (MemoryBudget).
namespace PictureBudget {

// The bytes of `bitmaps` canvas-sized bitmaps and one working copy.
qint64 bytesFor(qint64 width, qint64 height, qint64 bitmaps);

bool allows(qint64 width, qint64 height, qint64 bitmaps);

// How many layers of width × height may be decoded at once beside `bitmaps` finished ones, each
// decode holding one working copy: at least 1.
int concurrentDecodes(qint64 width, qint64 height, qint64 bitmaps);

// The refusal: fileReadCorrupt, saying the picture is too large for this computer and how large.
Error tooLarge(qint64 width, qint64 height);

// The refusal of a file too large to read into memory at all.
Error fileTooLarge(qint64 bytes);

// Whether an error is one of the two refusals above.
bool isTooLarge(const Error &error);

// decodePicture with the first image and its working copy, and all frames together, held to
// what this computer can give beside the file's bytes. A picture refused for its size (over
// the decoders' pixel cap or this budget) fails with tooLarge, which says how large it is.
Result<DecodedPicture> decode(const QByteArray &bytes);

} // namespace PictureBudget
