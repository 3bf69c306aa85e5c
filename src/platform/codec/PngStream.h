#pragma once

#include "platform/codec/PngWriting.h"

#include <QByteArray>
#include <QImage>

#include <optional>

// The image data of a PNG file (what its IDAT chunks hold). For the smallest file it is made on
// several cores: the rows are filtered in bands, and the one zlib stream is deflated in pieces of
// about 128 KiB, each a raw deflate primed with the 32 KiB before it, flushed to a byte boundary
// and laid end to end behind one zlib header, with the pieces' Adler-32 sums joined. Readers see
// one ordinary stream. For a batch the unfiltered rows go through libdeflate in one call.
namespace PngStream {

// `straight` is Format_RGBA8888 (not premultiplied); without alpha each pixel's fourth byte is
// dropped and the rows are RGB. None when memory runs out.
std::optional<QByteArray> imageData(const QImage &straight, bool withAlpha,
                                    PngWriting writing = PngWriting::smallest);

// The zlib stream of `data`, compressed as above at zlib `level`, Z_FILTERED. Pieces of
// `pieceSize` bytes (tests use small ones).
std::optional<QByteArray> deflateInPieces(const QByteArray &data, int level, qsizetype pieceSize = 128 * 1024);

} // namespace PngStream
