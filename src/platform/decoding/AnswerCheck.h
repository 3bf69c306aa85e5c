#pragma once

// The program's reading of a decoder helper's answer. The helper parses hostile bytes and may
// be taken over by them, so nothing it says is believed until it holds to the request that
// asked for it: the memory sealed and exactly as large as its pixels and fields need, the
// pixels within the request's own budget, every image premultiplied RGBA8888 of a size the
// request allows, every number in its range, every text within its cap. An answer that breaks
// any rule is refused whole: the request fails as with a helper that died, and the helper
// that sent it is ended.

#include "platform/decoding/DecoderProtocol.h"

#include <QByteArray>
#include <QImage>
#include <QList>

#include <cstddef>
#include <limits>
#include <optional>

namespace AnswerCheck {

// The fields of one answer (everything but the pixels): far more than the largest metadata
// packet, the facts and a long video's key-frame times together.
constexpr std::size_t maxFieldsBytes = std::size_t(48) << 20;
// The Info facts of one picture, labels and values together, in UTF-16 bytes.
constexpr qsizetype maxFactsBytes = qsizetype(1) << 20;
// An error's message and suggestion together, in UTF-16 bytes.
constexpr qsizetype maxErrorBytes = qsizetype(64) << 10;
// The largest side a header may state: the largest a QImage could have.
constexpr qint64 maxHeaderSide = std::numeric_limits<qint32>::max();

// The answer to `request` out of the datagram and the memory file the helper passed with it.
// The memory's seals and size are checked before it is mapped (read-only); the parsed answer
// is checked against the request before it is returned. None when any rule fails.
std::optional<DecoderProtocol::ParsedAnswer> read(const DecoderRequest &request, const QByteArray &datagram,
                                                  int memory);

// The rules on a parsed result alone (its memory's layout aside).
bool sound(const DecoderRequest &request, const DecoderResult &result);

// The rules on a video's answers, which the media layer applies as well.
bool soundFacts(const VideoFacts &facts);
bool soundFrame(const QImage &image, const VideoFrameRequest &request);
bool soundKeyFrameTimes(const QList<double> &times);

} // namespace AnswerCheck
