#include "DecoderService.h"

#include "WarmUpSamples.h"

#include "platform/MemoryBudget.h"
#include "platform/codec/InProcessDecoding.h"
#include "platform/media/ffmpeg/FfmpegVideoReading.h"

#include <limits>
#include <sys/stat.h>

DecoderResult serveRequest(const DecoderRequest &request, const QByteArray &bytes)
{
    if (request.memoryBudget > 0)
        MemoryBudget::setCap(request.memoryBudget);
    switch (request.operation) {
    case DecoderOperation::decodePicture:
        return InProcessDecoding::decodePicture(bytes, request.options);
    case DecoderOperation::probePictureHeader:
        return InProcessDecoding::probePictureHeader(bytes, request.complete);
    case DecoderOperation::decodeSubsampledJPEG:
        return InProcessDecoding::decodeSubsampledJPEG(bytes, request.factor, request.options);
    case DecoderOperation::decodeThumbnail:
        return InProcessDecoding::decodeThumbnail(bytes, request.maxPixelSize, request.options);
    case DecoderOperation::readPictureMetadata:
        return InProcessDecoding::readPictureMetadata(bytes);
    case DecoderOperation::videoFacts:
    case DecoderOperation::videoFrame:
    case DecoderOperation::videoKeyFrameTimes:
        break;
    case DecoderOperation::testHook:
#ifdef KOLVANE_DECODER_TEST_HOOKS
        return runTestHook(request.testHook);
#else
        break;
#endif
    }
    return Result<DecodedPicture>(fail(ErrorCode::fileReadCorrupt));
}

DecoderResult serveVideoRequest(const DecoderRequest &request, int fd)
{
    if (request.memoryBudget > 0)
        MemoryBudget::setCap(request.memoryBudget);
    const QString name = DecoderProtocol::videoHintName(request.videoExtension);
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        const Error refused = Error::make(ErrorCode::fileReadUnknown,
                                          QStringLiteral("The file “%1” couldn’t be opened because it isn’t a regular file.").arg(name));
        if (request.operation == DecoderOperation::videoFacts)
            return Result<VideoFacts>(fail(refused));
        if (request.operation == DecoderOperation::videoKeyFrameTimes)
            return Result<QList<double>>(fail(refused));
        return Result<QImage>(fail(refused));
    }
#ifdef KOLVANE_DECODER_TEST_HOOKS
    // The test build tries the hook inside the reader's road, with the video's descriptor open;
    // "lie" answers what no reader would, as a helper taken over by a hostile file might.
    if (request.testHook == QLatin1String("lie")) {
        if (request.operation == DecoderOperation::videoFacts)
            return Result<VideoFacts>(VideoFacts{true, std::numeric_limits<double>::quiet_NaN(), 1e300, 45, -1, 30});
        if (request.operation == DecoderOperation::videoKeyFrameTimes)
            return Result<QList<double>>(QList<double>{2, 1, std::numeric_limits<double>::infinity()});
        QImage huge(request.video.maxSide + 1, 1, QImage::Format_RGBA8888_Premultiplied);
        huge.fill(Qt::red);
        return Result<QImage>(huge);
    }
    if (!request.testHook.isEmpty())
        (void)runTestHook(request.testHook);
#endif
    VideoFrameRequest frame = request.video;
    if (frame.maxBytes <= 0)
        frame.maxBytes = request.memoryBudget > 0 ? request.memoryBudget : MemoryBudget::bytes();
    FfmpegVideoReading reading;
    switch (request.operation) {
    case DecoderOperation::videoFacts:
        return reading.facts(fd, name);
    case DecoderOperation::videoKeyFrameTimes:
        return reading.keyFrameTimes(fd, name);
    default:
        return reading.frame(fd, name, frame);
    }
}

void warmUpDecoders()
{
    for (const WarmUpSample &sample : warmUpSamples()) {
        const QByteArray bytes = QByteArray::fromRawData(sample.data, qsizetype(sample.size));
        (void)InProcessDecoding::decodePicture(bytes);
        (void)InProcessDecoding::probePictureHeader(bytes, true);
        (void)InProcessDecoding::probePictureHeader(bytes.left(64), false);
        (void)InProcessDecoding::decodeThumbnail(bytes, 4);
        (void)InProcessDecoding::decodeSubsampledJPEG(bytes, 2);
        (void)InProcessDecoding::readPictureMetadata(bytes);
    }
    // Bytes of no known type: the sniffer falls back to the shared MIME database, which maps
    // its cache files on first use.
    (void)InProcessDecoding::decodePicture(QByteArray(64, '\xff'));
    // Qt spreads large conversions and smooth scaling over its thread pool: let it start its
    // threads now, while thread names can still be looked up.
    QImage large(2048, 2048, QImage::Format_RGBA8888);
    large.fill(Qt::red);
    (void)large.convertToFormat(QImage::Format_RGBA8888_Premultiplied)
        .scaled(300, 300, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}
