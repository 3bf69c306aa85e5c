// The test build's crafted answers: what a helper taken over by a hostile file might send back,
// each breaking one rule the program holds answers to. The request's hook names the answer;
// the program must refuse it, end this helper and go on with a fresh one.
#include "DecoderService.h"

#include "platform/decoding/DescriptorPassing.h"
#include "platform/decoding/WireFormat.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <limits>

namespace {

QImage filled(int width, int height, QImage::Format format = QImage::Format_RGBA8888_Premultiplied)
{
    QImage image(width, height, format);
    image.fill(Qt::green);
    return image;
}

// Fields other than the frames keep their defaults, so a case built on this differs from an
// ordinary picture only where it is changed afterwards.
DecodedPicture picture(QList<TimedImage> frames)
{
    DecodedPicture made;
    made.frames = std::move(frames);
    return made;
}

// The valid starting point for both kinds of crafted answer: dishonestResult spoils one part of
// it, and sendMisshapen encodes it unchanged and then alters the memory or the datagram.
DecodedPicture onePixel()
{
    return picture({TimedImage{filled(1, 1), 0.1}});
}

// An answer the helper's own encoder makes of a result no decoder gives.
std::optional<DecoderResult> dishonestResult(const DecoderRequest &request)
{
    const QString &hook = request.testHook;
    const auto is = [&](const char *name) { return hook == QLatin1String(name); };
    if (request.operation == DecoderOperation::probePictureHeader) {
        if (is("headerNoRows"))
            return std::optional<PictureHeader>(PictureHeader{7, 0, 1, 1});
        if (is("headerNegative"))
            return std::optional<PictureHeader>(PictureHeader{-1, 5, 1, 1});
        // The shift is done in 64 bits to give 2147483648, one more than a 32-bit int can hold; in
        // plain int it would come out negative and repeat the case above.
        if (is("headerHuge"))
            return std::optional<PictureHeader>(PictureHeader{qint64(1) << 31, 1, 1, 1});
        if (is("headerTurn"))
            return std::optional<PictureHeader>(PictureHeader{5, 5, 1, 9});
        if (is("headerCount"))
            return std::optional<PictureHeader>(PictureHeader{5, 5, -1, 1});
        return std::nullopt;
    }
    if (request.operation == DecoderOperation::decodeThumbnail
        || request.operation == DecoderOperation::decodeSubsampledJPEG
        || request.operation == DecoderOperation::videoFrame) {
        if (is("tooManyPixels"))
            return Result<QImage>(filled(16, 16));
        // One pixel past the bound the request itself set: a maxPixelSize of 4 gives an image of 5
        // by 1.
        if (is("wideImage"))
            return Result<QImage>(filled(request.maxPixelSize + 1, 1));
        if (is("rgb888"))
            return Result<QImage>(filled(2, 2, QImage::Format_RGB888));
        // A null image inside a successful result, so the answer claims success and carries no
        // picture.
        if (is("noImage"))
            return Result<QImage>(QImage());
        // An unmatched name is not an error here: sendCraftedAnswer then tries sendMisshapen,
        // whose oversized-field hooks work for any operation.
        return std::nullopt;
    }
    if (request.operation != DecoderOperation::testHook)
        return std::nullopt;
    DecodedPicture made = onePixel();
    if (is("noFrame"))
        made.frames.clear();
    else if (is("rgb888"))
        made.frames = {TimedImage{filled(2, 2, QImage::Format_RGB888), 0.1}};
    else if (is("tooManyPixels"))
        made.frames = {TimedImage{filled(16, 16), 0.1}};
    else if (is("mixedSizes"))
        made.frames = {TimedImage{filled(2, 2), 0.1}, TimedImage{filled(3, 3), 0.1}};
    else if (is("negativeDelay"))
        made.frames.first().delay = -1;
    else if (is("endlessDelay"))
        made.frames.first().delay = std::numeric_limits<double>::infinity();
    else if (is("nanDelay"))
        made.frames.first().delay = std::numeric_limits<double>::quiet_NaN();
    else if (is("negativeLoops"))
        made.loopCount = -1;
    else if (is("negativePages"))
        made.skippedPages = -1;
    else if (is("incompleteTwo")) {
        // The second frame copies the first, so sizes and delays agree and only the incomplete
        // flag on a picture of two frames is out of place.
        made.frames.append(made.frames.first());
        made.incomplete = true;
    } else if (is("longFacts"))
        made.facts = {PictureFact{QStringLiteral("Format"), QString(600'000, u'x')}};
    else if (is("longError"))
        return Result<DecodedPicture>(fail(Error::make(ErrorCode::fileReadCorrupt, QString(40'000, u'x'))));
    else
        return std::nullopt;
    return Result<DecodedPicture>(std::move(made));
}

// A new memory file of `size` bytes with `bytes` written at `at` (a page boundary), through a
// mapping: the helper's filter lets it map memory, not read or write files.
std::optional<UniqueFd> memoryWith(std::size_t size, const QByteArray &bytes, std::size_t at)
{
    std::optional<UniqueFd> fd = SealedMemory::create("kolvane-crafted", size);
    if (!fd)
        return std::nullopt;
    // mmap refuses a length of zero, so empty input skips the mapping and leaves the file as
    // created.
    if (!bytes.isEmpty()) {
        // The offset must be a multiple of the page size or mmap fails, and at plus the length of
        // the bytes must stay within size, since touching pages past the end of the file raises
        // SIGBUS.
        void *mapped = ::mmap(nullptr, std::size_t(bytes.size()), PROT_READ | PROT_WRITE, MAP_SHARED, fd->get(), off_t(at));
        if (mapped == MAP_FAILED)
            return std::nullopt;
        std::memcpy(mapped, bytes.constData(), std::size_t(bytes.size()));
        ::munmap(mapped, std::size_t(bytes.size()));
    }
    // Returned unsealed and with no mapping left: the caller chooses the seals, and the kernel
    // refuses a write seal while a writable shared mapping exists.
    return fd;
}

// Copies a whole memory file out through a mapping. An empty array stands for failure as well as
// for an empty file, and sendMisshapen gives up on either.
QByteArray contentsOf(int fd)
{
    struct stat status {};
    if (::fstat(fd, &status) != 0 || status.st_size <= 0)
        return {};
    void *mapped = ::mmap(nullptr, std::size_t(status.st_size), PROT_READ, MAP_SHARED, fd, 0);
    if (mapped == MAP_FAILED)
        return {};
    // This constructor makes a deep copy, which is why the mapping can go before the bytes are
    // returned.
    const QByteArray bytes(static_cast<const char *>(mapped), qsizetype(status.st_size));
    ::munmap(mapped, std::size_t(status.st_size));
    return bytes;
}

bool send(int socket, const DecoderProtocol::AnswerDatagram &datagram, const UniqueFd &memory)
{
    return DescriptorPassing::send(socket, DecoderProtocol::encodeAnswerDatagram(datagram), memory.get());
}

// An answer whose memory or datagram is wrong, made from an honest answer of one pixel.
bool sendMisshapen(const DecoderRequest &request, int socket)
{
    const QString &hook = request.testHook;
    const auto is = [&](const char *name) { return hook == QLatin1String(name); };
    // Tested before the operation check below, so these two hooks answer a request of any
    // operation.
    if (is("hugeMetadata") || is("hugeFields")) {
        // An XMP packet past the program's cap, or fields past it altogether.
        Wire::Writer fields;
        // Laid out as Wire writes an optional byte array: one presence byte, an 8-byte length,
        // then the content. With 33 << 20 = 34603008 bytes of content the fields take 34603017
        // bytes.
        Wire::put(fields, true);
        Wire::put(fields, QByteArray(is("hugeMetadata") ? (33 << 20) : (49 << 20), 'x'));
        std::optional<UniqueFd> memory = memoryWith(std::size_t(fields.data().size()), fields.data(), 0);
        // Sealed like an honest answer, so that the size is what gets it refused.
        if (!memory || !SealedMemory::seal(memory->get()))
            return false;
        return send(socket, {request.operation, 0, 0, quint64(fields.data().size())}, *memory);
    }
    if (request.operation != DecoderOperation::testHook)
        return false;
    // Unknown names leave before anything is built or sent, and the request is then served the
    // usual way.
    if (!(is("honest") || is("unsealed") || is("writable") || is("padded") || is("shortMemory")
          || is("otherOperation")))
        return false;
    std::optional<DecoderProtocol::EncodedAnswer> honest =
        DecoderProtocol::encodeAnswer(request.operation, Result<DecodedPicture>(onePixel()), 0);
    if (!honest)
        return false;
    // The honest answer is copied into a new file so that its size and seals can be chosen here.
    const QByteArray bytes = contentsOf(honest->memory.get());
    std::optional<DecoderProtocol::AnswerDatagram> datagram = DecoderProtocol::parseAnswerDatagram(honest->datagram);
    if (bytes.isEmpty() || !datagram)
        return false;
    // Everything before fieldsOffset is pixel data and everything from it on is fields.
    const std::size_t planes = std::size_t(datagram->fieldsOffset);
    const QByteArray fields = bytes.mid(qsizetype(planes));
    std::optional<UniqueFd> memory;
    if (is("padded")) {
        // A gigabyte of nothing between the pixels and the fields, sparse.
        const std::size_t padding = std::size_t(1) << 30;
        // The padding is a whole number of pages, so this offset is page-aligned exactly when
        // fieldsOffset was. With planes of 4096 bytes the fields would land at 1073745920.
        memory = memoryWith(planes + padding + std::size_t(fields.size()), fields, planes + padding);
        if (!memory)
            return false;
        // The pixels go in front through a mapping of the padded file's first pages.
        void *front = ::mmap(nullptr, planes, PROT_READ | PROT_WRITE, MAP_SHARED, memory->get(), 0);
        if (front == MAP_FAILED)
            return false;
        std::memcpy(front, bytes.constData(), planes);
        ::munmap(front, planes);
        // The offset moves with the fields, so the datagram still describes the file correctly and
        // the gap is the only oddity.
        datagram->fieldsOffset += padding;
    } else {
        memory = memoryWith(std::size_t(bytes.size()), bytes, 0);
    }
    if (!memory)
        return false;
    // The datagram now promises one byte more of fields than the honest answer counted.
    if (is("shortMemory"))
        datagram->fieldsSize += 1;
    if (is("otherOperation"))
        datagram->operation = DecoderOperation::decodePicture;
    // Only the size is fixed here, so the content can still be changed after sending. The unsealed
    // hook gets no seals at all, and every other hook takes the full seal below.
    if (is("writable")) {
        if (::fcntl(memory->get(), F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW) != 0)
            return false;
    } else if (!is("unsealed") && !SealedMemory::seal(memory->get())) {
        return false;
    }
    return send(socket, *datagram, *memory);
}

} // namespace

// True means an answer went out and the main loop moves on to the next request. False means none
// was sent, whether no hook matched or a step failed, and the loop then serves the request
// normally.
bool sendCraftedAnswer(const DecoderRequest &request, int socket)
{
    if (request.testHook.isEmpty())
        return false;
    if (std::optional<DecoderResult> result = dishonestResult(request)) {
        std::optional<DecoderProtocol::EncodedAnswer> answer =
            DecoderProtocol::encodeAnswer(request.operation, std::move(*result), 0);
        // The descriptor is only borrowed for the send; answer keeps owning it until this block
        // ends.
        return answer && DescriptorPassing::send(socket, answer->datagram, answer->memory.get());
    }
    return sendMisshapen(request, socket);
}
