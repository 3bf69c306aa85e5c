#include "platform/decoding/AnswerCheck.h"

#include "platform/decoding/SealedMemory.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace AnswerCheck {

namespace {

constexpr std::size_t pageSize = 4096;
// The fewest bytes one frame takes in the fields: present, format, width, height, bytes per
// line, offset, delay.
constexpr std::size_t frameRecordBytes = 1 + 4 + 4 + 4 + 8 + 8 + 8;
// The largest video side any facts may claim: FFmpeg's own limit on coded frames is far below.
constexpr double maxVideoSide = double(1 << 20);
// Caps on what the request asks for, so that no sum below can overflow whatever it says.
constexpr qint64 maxPixelsAsked = qint64(1) << 40;

std::size_t pageAligned(std::size_t size)
{
    return (size + pageSize - 1) / pageSize * pageSize;
}

qint64 clampedPixels(qint64 pixels)
{
    return std::clamp<qint64>(pixels, 0, maxPixelsAsked);
}

bool returnsPicture(DecoderOperation operation)
{
    return operation == DecoderOperation::decodePicture || operation == DecoderOperation::testHook;
}

bool returnsOneImage(DecoderOperation operation)
{
    return operation == DecoderOperation::decodeSubsampledJPEG || operation == DecoderOperation::decodeThumbnail
        || operation == DecoderOperation::videoFrame;
}

// The most pixels, and the longest side (0: any), one image of the answer may have.
struct ImageLimits {
    qint64 pixels = 0;
    qint64 side = 0;
};

ImageLimits imageLimits(const DecoderRequest &request)
{
    switch (request.operation) {
    case DecoderOperation::decodeThumbnail: {
        const qint64 side = std::clamp<qint64>(request.maxPixelSize, 0, qint64(1) << 20);
        return {std::min(clampedPixels(request.options.maxPixels), side * side), side};
    }
    case DecoderOperation::videoFrame: {
        const qint64 side = std::clamp<qint64>(request.video.maxSide, 0, qint64(1) << 20);
        const qint64 pixels = clampedPixels(request.video.maxPixels);
        return {side > 0 ? std::min(pixels, side * side) : pixels, side};
    }
    default:
        return {clampedPixels(request.options.maxPixels), 0};
    }
}

// The bytes of pixels all images of one answer may have together.
qint64 pixelBudgetBytes(const DecoderRequest &request)
{
    const qint64 one = imageLimits(request).pixels * 4;
    if (returnsPicture(request.operation))
        // The first frame is read whatever the total allows; the others while they fit it.
        return std::max(one, std::clamp<qint64>(request.options.maxTotalBytes, 0, maxPixelsAsked * 4));
    return returnsOneImage(request.operation) ? one : 0;
}

// The most bytes the pixels may take in the memory, each image's plane rounded up to whole
// pages, for an answer whose fields take `fieldsSize` bytes (which bounds its frame count).
std::size_t planesBound(const DecoderRequest &request, std::size_t fieldsSize)
{
    const std::size_t budget = std::size_t(pixelBudgetBytes(request));
    if (returnsPicture(request.operation))
        return budget + (fieldsSize / frameRecordBytes) * pageSize;
    return returnsOneImage(request.operation) ? pageAligned(budget) : 0;
}

bool textWithin(qsizetype utf16Bytes, qsizetype cap)
{
    return utf16Bytes >= 0 && utf16Bytes <= cap;
}

bool soundError(const Error &error)
{
    return textWithin((error.message.size() + error.recoverySuggestion.size()) * 2, maxErrorBytes);
}

bool soundImage(const QImage &image, const ImageLimits &limits)
{
    if (image.isNull() || image.format() != QImage::Format_RGBA8888_Premultiplied || image.width() < 1
        || image.height() < 1)
        return false;
    if (limits.side > 0 && std::max(image.width(), image.height()) > limits.side)
        return false;
    return qint64(image.width()) * image.height() <= limits.pixels;
}

bool soundPicture(const Result<DecodedPicture> &answer, const DecoderRequest &request)
{
    if (!answer)
        return soundError(answer.error());
    const DecodedPicture &picture = *answer;
    if (picture.frames.isEmpty() || picture.loopCount < 0 || picture.skippedPages < 0
        || (picture.incomplete && picture.frames.size() != 1))
        return false;
    const ImageLimits limits = imageLimits(request);
    const QSize canvas = picture.frames.first().image.size();
    qint64 bytes = 0;
    for (const TimedImage &frame : picture.frames) {
        // Frames are composited to the canvas: all of one size.
        if (!soundImage(frame.image, limits) || frame.image.size() != canvas || !std::isfinite(frame.delay)
            || frame.delay < 0)
            return false;
        bytes += qint64(frame.image.bytesPerLine()) * frame.image.height();
        if (bytes > pixelBudgetBytes(request))
            return false;
    }
    qsizetype factBytes = 0;
    for (const PictureFact &fact : picture.facts) {
        factBytes += (fact.label.size() + fact.value.size()) * 2;
        if (!textWithin(factBytes, maxFactsBytes))
            return false;
    }
    return true;
}

bool soundHeader(const std::optional<PictureHeader> &header)
{
    if (!header)
        return true;
    const auto side = [](const std::optional<qint64> &stated) {
        return !stated || (*stated >= 1 && *stated <= maxHeaderSide);
    };
    return side(header->width) && side(header->height) && header->imageCount >= 0
        && header->imageCount <= std::numeric_limits<qint32>::max() && header->orientation >= 1
        && header->orientation <= 8;
}

bool soundOneImage(const Result<QImage> &answer, const DecoderRequest &request)
{
    if (!answer)
        return soundError(answer.error());
    if (request.operation == DecoderOperation::videoFrame)
        return soundFrame(*answer, request.video);
    return soundImage(*answer, imageLimits(request));
}

bool plausibleVideoSide(double side)
{
    return std::isfinite(side) && side >= 0 && side <= maxVideoSide;
}

// The images of a result in the order the helper lays their planes out.
std::vector<const QImage *> imagesOf(const DecoderResult &result)
{
    std::vector<const QImage *> images;
    if (const auto *picture = std::get_if<Result<DecodedPicture>>(&result); picture && *picture)
        for (const TimedImage &frame : (*picture)->frames)
            if (!frame.image.isNull())
                images.push_back(&frame.image);
    if (const auto *image = std::get_if<Result<QImage>>(&result); image && *image && !(*image)->isNull())
        images.push_back(&**image);
    return images;
}

// Each plane where the helper's encoder puts it, one after the other from the start, each on
// pages of its own, and the fields right after the last: no byte of the memory is unaccounted
// for, and no two images share pixels.
bool laidOutInOrder(const DecoderResult &result, const SealedMemory::Mapping &memory, std::size_t fieldsOffset)
{
    std::size_t next = 0;
    for (const QImage *image : imagesOf(result)) {
        if (image->constBits() != memory.data() + next)
            return false;
        next = pageAligned(next + std::size_t(image->sizeInBytes()));
    }
    return next == fieldsOffset;
}

} // namespace

bool soundFacts(const VideoFacts &facts)
{
    return plausibleVideoSide(facts.naturalWidth) && plausibleVideoSide(facts.naturalHeight) && facts.rotation % 90 == 0
        && facts.rotation >= 0 && facts.rotation < 360 && std::isfinite(facts.duration) && facts.duration >= 0
        && std::isfinite(facts.nominalFrameRate) && facts.nominalFrameRate >= 0;
}

bool soundFrame(const QImage &image, const VideoFrameRequest &request)
{
    ImageLimits limits;
    limits.side = std::max(request.maxSide, 0);
    limits.pixels = clampedPixels(request.maxPixels);
    return soundImage(image, limits);
}

bool soundKeyFrameTimes(const QList<double> &times)
{
    return std::all_of(times.cbegin(), times.cend(), [](double t) { return std::isfinite(t) && t >= 0; })
        && std::is_sorted(times.cbegin(), times.cend());
}

bool sound(const DecoderRequest &request, const DecoderResult &result)
{
    if (const auto *picture = std::get_if<Result<DecodedPicture>>(&result))
        return returnsPicture(request.operation) && soundPicture(*picture, request);
    if (const auto *header = std::get_if<std::optional<PictureHeader>>(&result))
        return request.operation == DecoderOperation::probePictureHeader && soundHeader(*header);
    if (const auto *image = std::get_if<Result<QImage>>(&result))
        return returnsOneImage(request.operation) && soundOneImage(*image, request);
    if (std::holds_alternative<std::optional<ImageMetadata>>(result))
        // Its packet's size was checked before it was parsed.
        return request.operation == DecoderOperation::readPictureMetadata
            || request.operation == DecoderOperation::readXmpPacket;
    if (const auto *facts = std::get_if<Result<VideoFacts>>(&result))
        return request.operation == DecoderOperation::videoFacts
            && (*facts ? soundFacts(**facts) : soundError(facts->error()));
    if (const auto *times = std::get_if<Result<QList<double>>>(&result))
        return request.operation == DecoderOperation::videoKeyFrameTimes
            && (*times ? soundKeyFrameTimes(**times) : soundError(times->error()));
    return false;
}

std::optional<DecoderProtocol::ParsedAnswer> read(const DecoderRequest &request, const QByteArray &datagram,
                                                  int memoryFd)
{
    const std::optional<DecoderProtocol::AnswerDatagram> answer = DecoderProtocol::parseAnswerDatagram(datagram);
    if (!answer || answer->operation != request.operation || answer->fieldsSize > maxFieldsBytes
        || answer->fieldsOffset % pageSize != 0 || answer->fieldsOffset > planesBound(request, answer->fieldsSize))
        return std::nullopt;
    // Both parts are bounded above: no overflow.
    const std::size_t size = std::size_t(answer->fieldsOffset + answer->fieldsSize);
    // The file must be exactly what the datagram describes, sealed, before a byte is mapped.
    struct stat status {};
    if ((SealedMemory::seals(memoryFd) & SealedMemory::requiredSeals) != SealedMemory::requiredSeals
        || ::fstat(memoryFd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size < 0
        || std::size_t(status.st_size) != size)
        return std::nullopt;
    std::shared_ptr<const SealedMemory::Mapping> memory = SealedMemory::Mapping::open(memoryFd, size);
    if (!memory || memory->size() != size)
        return std::nullopt;
    const QByteArray fields = QByteArray::fromRawData(
        reinterpret_cast<const char *>(memory->data()) + answer->fieldsOffset, qsizetype(answer->fieldsSize));
    std::optional<DecoderResult> result = DecoderProtocol::parseAnswerFields(request.operation, fields, memory);
    if (!result || !laidOutInOrder(*result, *memory, std::size_t(answer->fieldsOffset)) || !sound(request, *result))
        return std::nullopt;
    // Believed: its pages come in now, beside the thread that asked, not a fault at a time on
    // the thread that first reads the pixels.
    SealedMemory::Mapping::populateBeside(memory);
    return DecoderProtocol::ParsedAnswer{std::move(*result), answer->cpuMs};
}

} // namespace AnswerCheck
