#pragma once

// What the program and a decoder helper say to each other over their socket pair, one
// request and one answer at a time. A request is one datagram (these fields) with the file's
// bytes in a sealed memfd passed beside it, or for a video the file's own read-only descriptor
// (read with pread, never copied); an answer is one datagram naming a sealed memfd that holds
// the pixels, page-aligned, followed by the answer's fields. Nothing else crosses: no path, no
// file name (a video's extension alone, as a hint for the demuxer), no setting of the user's.

#include "platform/Result.h"
#include "platform/codec/ImageMetadata.h"
#include "platform/codec/PictureDecoder.h"
#include "platform/decoding/SealedMemory.h"
#include "platform/media/VideoReading.h"

#include <QByteArray>
#include <QImage>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <variant>

enum class DecoderOperation : quint8 {
    decodePicture = 1,
    probePictureHeader,
    decodeSubsampledJPEG,
    decodeThumbnail,
    readPictureMetadata,
    // A video file's facts, one frame, and the key-frame times of its index.
    videoFacts,
    videoFrame,
    videoKeyFrameTimes,
    // The metadata of a bare XMP packet (a layer package's), as ImageMetadata::fromXmpPacket
    // reads it.
    readXmpPacket,
    // Only the test build of the helper carries these out; the shipped one refuses them.
    testHook,
};

struct DecoderRequest {
    DecoderOperation operation = DecoderOperation::decodePicture;
    DecodeOptions options;
    bool complete = true;        // probePictureHeader: the bytes are the whole file
    int factor = 0;              // decodeSubsampledJPEG
    int maxPixelSize = 0;        // decodeThumbnail
    qint64 memoryBudget = 0;     // the program's MemoryBudget::bytes(), applied in the helper
    VideoFrameRequest video;     // videoFrame
    QString videoExtension;      // the video operations: the file's extension, as a demuxer hint
    QString testHook;            // testHook: what to try

    bool operator==(const DecoderRequest &) const = default;
};

// The result of each operation, in the form the codec's functions return it.
using DecoderResult = std::variant<Result<DecodedPicture>, std::optional<PictureHeader>, Result<QImage>,
                                   std::optional<ImageMetadata>, Result<VideoFacts>, Result<QList<double>>>;

namespace DecoderProtocol {

// The largest answer the program maps: more than any picture the codec's caps let through.
constexpr std::size_t maxAnswerBytes = std::size_t(1) << 36;
// The largest XMP packet an answer may carry: far more than a photo's metadata, its extended
// XMP included. A larger one is refused before it is parsed.
constexpr std::size_t maxMetadataBytes = std::size_t(32) << 20;
// A video's extension is at most this many ASCII letters and digits; a request with anything
// else there is malformed.
constexpr qsizetype maxPlainTextLength = 16;
bool isPlainText(const QString &text);
// A test hook's name is the same, optionally followed by "@" and the thread it runs on
// ("open@after"), at most twice as long; anything else is malformed.
constexpr qsizetype maxHookNameLength = 2 * maxPlainTextLength;
bool isHookName(const QString &text);

// Whether the operation reads the file through its own descriptor (a video, which may be far
// too large to copy) rather than through a sealed copy of its bytes.
bool readsFileDescriptor(DecoderOperation operation);

// The name the helper gives a video in its messages, from its extension alone ("video.mp4");
// the program puts the file's own name in its place.
QString videoHintName(const QString &extension);

QByteArray encodeRequest(const DecoderRequest &request);
// None for anything but a well-formed request of a known operation.
std::optional<DecoderRequest> parseRequest(const QByteArray &datagram);

// The result an operation gives when the helper failed: for the operations that can fail,
// fileReadCorrupt with the sentence saying the file could not be read safely; none otherwise.
DecoderResult failedResult(DecoderOperation operation);
QString unsafeReadMessage();

// The helper's side: the answer's memory, sealed, and the datagram that goes with it. The
// pixels of every image of the result lie in the file once, page-aligned: the first image's
// where the decoder wrote them when it wrote them into an AnswerMemory file (which becomes
// the answer, no pixel copied), the others copied in; `cpuMs` tells the program how much of
// its CPU-time limit the helper has used. The result is let go of on the way: an image the
// decoder wrote in place must have no other copy left for the answer to be sealed as it is.
struct EncodedAnswer {
    UniqueFd memory;
    QByteArray datagram;
};
std::optional<EncodedAnswer> encodeAnswer(DecoderOperation operation, DecoderResult result, qint64 cpuMs);

// The datagram that goes with an answer's memory: which operation it answers, the helper's CPU
// time, and where in the memory the fields lie (after the pixels).
struct AnswerDatagram {
    DecoderOperation operation = DecoderOperation::decodePicture;
    qint64 cpuMs = 0;
    quint64 fieldsOffset = 0;
    quint64 fieldsSize = 0;
};
QByteArray encodeAnswerDatagram(const AnswerDatagram &answer);
// None when it is not a well-formed answer datagram.
std::optional<AnswerDatagram> parseAnswerDatagram(const QByteArray &datagram);

// The program's side: the answer's fields and images read out of the mapped memory (images
// share the mapping, no pixel is copied). None when the answer is malformed or does not fit
// the operation. This checks the form alone; AnswerCheck holds it to the request.
struct ParsedAnswer {
    DecoderResult result;
    qint64 cpuMs = 0;
};
std::optional<ParsedAnswer> parseAnswer(DecoderOperation operation, const QByteArray &datagram,
                                        std::shared_ptr<const SealedMemory::Mapping> memory);

// The answer's fields alone, as they lie in its memory: the fuzz target reads them this way.
std::optional<DecoderResult> parseAnswerFields(DecoderOperation operation, const QByteArray &fields,
                                               std::shared_ptr<const SealedMemory::Mapping> memory);

} // namespace DecoderProtocol
