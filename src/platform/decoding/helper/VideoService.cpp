// kolvane-video-decoder: the video operations, read with FFmpeg, and nothing else. The picture
// helper, kolvane-decoder, links no FFmpeg (its many libraries would slow every helper's start)
// and refuses them (NoVideoService.cpp); this one links no picture library (they would slow
// the start of a video's first answer) and refuses pictures.
#include "DecoderService.h"

#include "platform/MemoryBudget.h"
#include "platform/media/ffmpeg/FfmpegVideoReading.h"

#include <limits>
#include <sys/stat.h>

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

DecoderResult serveRequest(const DecoderRequest &request, const QByteArray &)
{
#ifdef KOLVANE_DECODER_TEST_HOOKS
    if (request.operation == DecoderOperation::testHook)
        return runTestHook(request.testHook);
#endif
    return DecoderProtocol::failedResult(request.operation);
}

void warmUpDecoders()
{
    // FFmpeg's demuxers and decoders are tables inside its libraries and its threads are made
    // per read: a read opens no file once the filter is on. A frame converts through Qt's pool.
    warmUpQtThreads();
#ifdef KOLVANE_DECODER_TEST_HOOKS
    startTestHookThread();
#endif
}
