#include "DecoderService.h"

#include "WarmUpSamples.h"

#include "platform/MemoryBudget.h"
#include "platform/codec/InProcessDecoding.h"

#include <iconv.h>

#include <vector>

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
    // Exiv2 converts a comment's charset with iconv: glibc reads its conversion cache on the
    // first iconv_open, loads a module for a pair on its first use and may unload it when its
    // last user closes it. Each pair Exiv2 converts between is opened here and kept open.
    static std::vector<iconv_t> *conversions = new std::vector<iconv_t>;
    static const char *const charsets[] = {"UTF-8", "UCS-2LE", "UCS-2BE", "ISO-8859-1", "ASCII"};
    for (const char *from : charsets)
        for (const char *to : charsets)
            if (const iconv_t conversion = ::iconv_open(to, from); conversion != iconv_t(-1))
                conversions->push_back(conversion);
    warmUpQtThreads();
#ifdef KOLVANE_DECODER_TEST_HOOKS
    startTestHookThread();
#endif
}
