#include "DecoderService.h"

#include "WarmUpSamples.h"

#include "platform/MemoryBudget.h"
#include "platform/codec/InProcessDecoding.h"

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
    case DecoderOperation::readXmpPacket:
        return InProcessDecoding::readXmpPacket(bytes);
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
