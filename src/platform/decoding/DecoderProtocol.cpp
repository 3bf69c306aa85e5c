/*
 * Turns decode requests and answers into bytes and back, for both ends of the socket pair. The
 * FieldList specialisations and the put and take overloads say how types travel; AnswerWriter sets
 * images aside as planes of the answer's memory while their place goes into the fields, and
 * AnswerReader rebuilds them on the mapped memory. encodeAnswer writes the fields first, then
 * fills a memory file with planes followed by fields, in place when the decoder's own file can
 * serve and by copying otherwise. parseAnswer goes the other way: datagram, field range, fields.
 * Malformed input poisons the reader, and the parsers then return none.
 */
#include "platform/decoding/DecoderProtocol.h"

#include "platform/decoding/AnswerMemory.h"
#include "platform/decoding/WireFormat.h"

#include <cerrno>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

namespace Wire {

// The specialisations below hand out references through std::tie, so a reader can assign through
// the same list a writer walks. A change to one alters the bytes the two processes exchange, and
// `version` is what lets the parsers tell the old form from the new.
template <>
struct FieldList<DecodeOptions> {
    static auto of(DecodeOptions &v) { return std::tie(v.maxPixels, v.maxTotalBytes); }
};
template <>
struct FieldList<PictureFact> {
    static auto of(PictureFact &v) { return std::tie(v.label, v.value); }
};
template <>
struct FieldList<PictureHeader> {
    static auto of(PictureHeader &v) { return std::tie(v.width, v.height, v.imageCount, v.orientation); }
};
template <>
struct FieldList<TimedImage> {
    static auto of(TimedImage &v) { return std::tie(v.image, v.delay); }
};
template <>
struct FieldList<DecodedPicture> {
    static auto of(DecodedPicture &v)
    {
        return std::tie(v.frames, v.loopCount, v.metadata, v.facts, v.skippedPages, v.isJPEG, v.incomplete);
    }
};
template <>
struct FieldList<Error> {
    static auto of(Error &v) { return std::tie(v.code, v.message, v.recoverySuggestion); }
};
template <>
struct FieldList<VideoFacts> {
    static auto of(VideoFacts &v)
    {
        return std::tie(v.hasVideo, v.naturalWidth, v.naturalHeight, v.rotation, v.duration, v.nominalFrameRate,
                        v.fullRange);
    }
};
template <>
struct FieldList<VideoFrameRequest> {
    static auto of(VideoFrameRequest &v) { return std::tie(v.seconds, v.maxSide, v.maxPixels, v.maxBytes); }
};
// The two strings at the end are free text as far as the wire is concerned; parseRequest holds
// them to isPlainText and isHookName afterwards.
template <>
struct FieldList<DecoderRequest> {
    static auto of(DecoderRequest &v)
    {
        return std::tie(v.operation, v.options, v.complete, v.factor, v.maxPixelSize, v.memoryBudget, v.video,
                        v.videoExtension, v.testHook);
    }
};

// Reads the raw number and compares it before the cast, so no value outside the enumerators' range
// gets into an E. `last` has to be the highest enumerator, and gaps below it would be let through.
// On a bad number `value` keeps what it had.
template <typename E>
void takeEnum(Reader &in, E &value, E last)
{
    const auto raw = in.number<std::underlying_type_t<E>>();
    if (raw < std::underlying_type_t<E>(0) || raw > std::underlying_type_t<E>(last)) {
        in.poison();
        return;
    }
    value = E(raw);
}

inline void take(Reader &in, ErrorCode &value) { takeEnum(in, value, ErrorCode::unsupported); }

inline void take(Reader &in, DecoderOperation &value)
{
    // The enumerators run from 1 to 10, so takeEnum refuses 11 but lets 0 pass; the check after it
    // refuses that one.
    takeEnum(in, value, DecoderOperation::testHook);
    if (in.ok() && quint8(value) == 0)
        in.poison();
}

// The helper's writer: images go into planes of the answer's memory, their place in the fields.
class AnswerWriter : public Writer {
public:
    struct Plane {
        // A QImage copy shares its pixels, so this keeps them alive after encodeAnswer has dropped
        // the result.
        QImage image;
        // Counted from the start of the answer's memory, not from wherever that memory happens to
        // be mapped.
        std::size_t offset;
    };
    std::vector<Plane> planes;
    // The next free offset, kept a multiple of pageSize. Once the whole result is written it is
    // where the fields begin.
    std::size_t end = 0;
};

class AnswerReader : public Reader {
public:
    AnswerReader(const QByteArray &fields, std::shared_ptr<const SealedMemory::Mapping> memory)
        : Reader(fields), memory(std::move(memory))
    {
    }
    // Handed to each image built by take below, as the owner of the bytes the image shows.
    std::shared_ptr<const SealedMemory::Mapping> memory;
};

// answerInPlace maps the file from an offset rounded to this, and mmap takes only offsets that are
// multiples of the system's page size.
constexpr std::size_t pageSize = 4096;

std::size_t pageAligned(std::size_t size)
{
    // Rounds up: 0 stays 0, 1 and 4096 give 4096, and 4097 gives 8192.
    return (size + pageSize - 1) / pageSize * pageSize;
}

// Writes only where the image will lie and how to read it; copyPlanes moves the pixels later, once
// the full size is known. The order of the fields must match take(AnswerReader &, QImage &).
inline void put(AnswerWriter &out, const QImage &image)
{
    // A null image is this one flag and takes up no plane.
    put(out, !image.isNull());
    if (image.isNull())
        return;
    const std::size_t offset = out.end;
    out.planes.push_back({image, offset});
    // For an image of 20000 bytes at offset 0, end becomes 20480, five whole pages, and the next
    // plane starts there.
    out.end = pageAligned(offset + std::size_t(image.sizeInBytes()));
    put(out, quint32(image.format()));
    put(out, qint32(image.width()));
    put(out, qint32(image.height()));
    // The stride travels too, because rows may carry padding that width and format alone do not
    // tell.
    put(out, qint64(image.bytesPerLine()));
    put(out, quint64(offset));
}

inline void take(AnswerReader &in, QImage &image)
{
    // Cleared first, so that every early return leaves a null image.
    image = QImage();
    bool present = false;
    take(in, present);
    if (!present || !in.ok())
        return;
    const auto format = in.number<quint32>();
    const auto width = in.number<qint32>();
    const auto height = in.number<qint32>();
    const auto bytesPerLine = in.number<qint64>();
    const auto offset = in.number<quint64>();
    if (!in.ok())
        return;
    // The format has to be in range before it is cast to the enum below, and the stride has to be
    // positive and at most 2^34. Width, height and offset go to imageOn as read, and a null image
    // back from it poisons the reader as well.
    if (format >= quint32(QImage::NImageFormats) || bytesPerLine <= 0 || bytesPerLine > (qint64(1) << 34)) {
        in.poison();
        return;
    }
    image = SealedMemory::imageOn(in.memory, std::size_t(offset), width, height, qsizetype(bytesPerLine),
                                  QImage::Format(format));
    if (image.isNull())
        in.poison();
}

template <typename Context>
void put(Context &out, const std::optional<ImageMetadata> &metadata)
{
    // Metadata travels as its XMP packet. An empty packet is written as absent, so metadata that
    // yields one arrives as none.
    const QByteArray packet = metadata ? metadata->toXmpPacket() : QByteArray();
    put(out, !packet.isEmpty());
    if (!packet.isEmpty())
        put(out, packet);
}

template <typename Context>
void take(Context &in, std::optional<ImageMetadata> &metadata)
{
    metadata.reset();
    bool present = false;
    take(in, present);
    if (!present || !in.ok())
        return;
    // The length is checked before the packet is copied out, let alone parsed.
    Reader peek = in;
    // Only the copy moves past the length; `in` still stands before it, so the take below reads
    // length and bytes together. A length of exactly 32 MiB passes, one byte more is refused.
    if (peek.number<quint64>() > DecoderProtocol::maxMetadataBytes) {
        in.poison();
        return;
    }
    QByteArray packet;
    take(in, packet);
    if (in.ok())
        metadata = ImageMetadata::fromXmpPacket(packet);
}

// Templated on the context so that a QImage inside T still meets the AnswerWriter overload. Taking
// a plain Writer here would lose the planes.
template <typename Context, typename T>
void put(Context &out, const Result<T> &result)
{
    put(out, result.has_value());
    if (result)
        put(out, *result);
    else
        put(out, result.error());
}

// Reads the success flag, then the value or the error it announces. A poisoned reader may still
// leave a half-read value in `result`; parseAnswerFields discards it through its last check of
// in.ok().
template <typename Context, typename T>
void take(Context &in, Result<T> &result)
{
    bool succeeded = false;
    take(in, succeeded);
    if (!in.ok())
        return;
    if (succeeded) {
        T value{};
        take(in, value);
        result = std::move(value);
    } else {
        Error error;
        take(in, error);
        result = fail(std::move(error));
    }
}

} // namespace Wire

namespace DecoderProtocol {

namespace {

constexpr quint32 requestMagic = 0x5144564b;  // "KVDQ"
constexpr quint32 answerMagic = 0x4144564b;   // "KVDA"
// Both parsers refuse any other number, so it has to change along with the field lists or the
// order of the put calls.
constexpr quint16 version = 2;

// Which alternative of DecoderResult each operation answers with.
std::size_t resultIndex(DecoderOperation operation)
{
    // The numbers are positions in the DecoderResult variant. encodeAnswer, failedResult and
    // parseAnswerFields all rely on them, so reordering the variant means changing this switch and
    // theirs together.
    switch (operation) {
    case DecoderOperation::decodePicture:
    case DecoderOperation::testHook:
        return 0;
    case DecoderOperation::probePictureHeader:
        return 1;
    case DecoderOperation::decodeSubsampledJPEG:
    case DecoderOperation::decodeThumbnail:
    case DecoderOperation::videoFrame:
        return 2;
    case DecoderOperation::readPictureMetadata:
    case DecoderOperation::readXmpPacket:
        return 3;
    case DecoderOperation::videoFacts:
        return 4;
    case DecoderOperation::videoKeyFrameTimes:
        return 5;
    }
    return 0;
}

// The pixels into the answer's memory. Its pages are small shared ones, each faulted in and
// zeroed by the kernel on first write: for a large answer that costs as much as the copy, so
// both are spread over a few threads.
// `base` maps the answer's file from byte `baseOffset` on.
void copyPlanes(uchar *base, std::size_t baseOffset, const std::vector<Wire::AnswerWriter::Plane> &planes)
{
    // Planes are cut into pieces of at most 8 MiB, so that even a single large image can be shared
    // out. A plane of 20 MiB gives pieces of 8, 8 and 4 MiB.
    constexpr std::size_t slice = std::size_t(8) << 20;
    struct Piece {
        uchar *to;
        const uchar *from;
        std::size_t size;
    };
    std::vector<Piece> pieces;
    // Every plane must start at or after baseOffset, or the unsigned subtraction below would wrap.
    // With baseOffset 20480, a plane at 20480 lands on `base` itself.
    for (const Wire::AnswerWriter::Plane &plane : planes) {
        const std::size_t size = std::size_t(plane.image.sizeInBytes());
        for (std::size_t at = 0; at < size; at += slice)
            pieces.push_back({base + (plane.offset - baseOffset) + at, plane.image.constBits() + at, std::min(slice, size - at)});
    }
    // At most four threads, the calling one included. With one piece or none, starting a thread
    // would gain nothing.
    const std::size_t threads = std::min<std::size_t>(pieces.size(), 4);
    if (threads <= 1) {
        for (const Piece &piece : pieces)
            std::memcpy(piece.to, piece.from, piece.size);
        return;
    }
    // Each fetch of the counter gives a piece to exactly one thread. The pieces do not overlap, so
    // the copies need no lock.
    std::atomic<std::size_t> next = 0;
    auto work = [&] {
        for (std::size_t i = next++; i < pieces.size(); i = next++)
            std::memcpy(pieces[i].to, pieces[i].from, pieces[i].size);
    };
    std::vector<std::thread> helpers;
    // Counts from 1 because the calling thread does a share of the work itself.
    for (std::size_t t = 1; t < threads; ++t)
        helpers.emplace_back(work);
    work();
    // Joined before returning, since the callers unmap the target right afterwards and the helpers
    // use this function's locals.
    for (std::thread &helper : helpers)
        helper.join();
}

// A sealed copy of the first `size` bytes of a memory file.
std::optional<UniqueFd> sealedCopyOf(int fd, std::size_t size)
{
    std::optional<UniqueFd> copy = SealedMemory::create("kolvane-answer", size);
    if (!copy)
        return std::nullopt;
    // mmap refuses a length of zero, so an empty copy skips the mapping.
    if (size) {
        void *mapped = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, copy->get(), 0);
        if (mapped == MAP_FAILED)
            return std::nullopt;
        std::size_t done = 0;
        while (done < size) {
            // Reads straight into the new file's mapping. pread may return less than asked for,
            // hence the loop, and it leaves the descriptor's own position alone.
            const ssize_t got = ::pread(fd, static_cast<uchar *>(mapped) + done, size - done, off_t(done));
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                break;
            done += std::size_t(got);
        }
        ::munmap(mapped, size);
        // A source shorter than `size` ends the loop early; a partly filled copy is given up
        // rather than returned.
        if (done != size)
            return std::nullopt;
    }
    SealedMemory::seal(copy->get());
    return copy;
}

// The answer in the memory file the decoder wrote the first plane into (AnswerMemory), when
// it did: grown to hold the rest, the other planes and the fields written after it, and sealed
// once the last mapping of the planes is gone. The planes are let go of here either way.
std::optional<UniqueFd> answerInPlace(std::vector<Wire::AnswerWriter::Plane> &planes, const QByteArray &fields,
                                      std::size_t fieldsOffset, std::size_t total)
{
    // The decoder's file can become the answer only if its image is the plane at offset 0, because
    // that is where the file's pixels start.
    if (planes.empty() || planes.front().offset != 0)
        return std::nullopt;
    std::optional<UniqueFd> memory = AnswerMemory::take(planes.front().image);
    if (!memory)
        return std::nullopt;
    // Kept only as an address to ask isMapped about once the planes are gone; it is not read
    // through after that. constBits, unlike bits, does not detach the shared image.
    const uchar *first = planes.front().image.constBits();
    if (::ftruncate(memory->get(), off_t(total)) != 0)
        return std::nullopt;
    // The rest lies past the first plane's last page: mapped on its own, so that the helper
    // needs no call beyond those it maps memory with.
    const std::size_t tail = planes.size() > 1 ? planes[1].offset : fieldsOffset;
    if (total > tail) {
        void *mapped = ::mmap(nullptr, total - tail, PROT_READ | PROT_WRITE, MAP_SHARED, memory->get(), off_t(tail));
        if (mapped == MAP_FAILED)
            return std::nullopt;
        auto *base = static_cast<uchar *>(mapped);
        // The first plane is left out, as its pixels are already in the file.
        copyPlanes(base, tail, std::vector<Wire::AnswerWriter::Plane>(planes.begin() + 1, planes.end()));
        std::memcpy(base + (fieldsOffset - tail), fields.constData(), std::size_t(fields.size()));
        ::munmap(mapped, total - tail);
    }
    // Drops the image reference held here, which has to happen before isMapped is asked: it alone
    // would keep the writable mapping in place.
    planes.clear();
    // Sealing against writes needs the writable mapping gone: a copy of the picture still held
    // elsewhere keeps it, and the answer is then copied after all.
    if (!AnswerMemory::isMapped(first) && SealedMemory::seal(memory->get()))
        return memory;
    return sealedCopyOf(memory->get(), total);
}

// The answer in a memory file of its own, every plane copied into it.
std::optional<UniqueFd> answerCopied(const std::vector<Wire::AnswerWriter::Plane> &planes, const QByteArray &fields,
                                     std::size_t fieldsOffset, std::size_t total)
{
    std::optional<UniqueFd> memory = SealedMemory::create("kolvane-answer", total);
    if (!memory)
        return std::nullopt;
    if (total) {
        void *mapped = ::mmap(nullptr, total, PROT_READ | PROT_WRITE, MAP_SHARED, memory->get(), 0);
        if (mapped == MAP_FAILED)
            return std::nullopt;
        auto *base = static_cast<uchar *>(mapped);
        // The whole file is mapped, so plane offsets apply to `base` unchanged.
        copyPlanes(base, 0, planes);
        std::memcpy(base + fieldsOffset, fields.constData(), std::size_t(fields.size()));
        // Sealing against writes needs every writable mapping gone.
        ::munmap(mapped, total);
    }
    SealedMemory::seal(memory->get());
    return memory;
}

template <typename Context>
void putResult(Context &out, const DecoderResult &result)
{
    // The index of the alternative is not written. The reader works it out from the operation,
    // which is why encodeAnswer compares the two first.
    std::visit([&](const auto &value) { Wire::put(out, value); }, result);
}

// The index is a template argument because the type to read must be known at compile time;
// parseAnswerFields picks the instance with a switch.
template <std::size_t Index>
DecoderResult takeAlternative(Wire::AnswerReader &in)
{
    std::variant_alternative_t<Index, DecoderResult> value{};
    Wire::take(in, value);
    return DecoderResult(std::in_place_index<Index>, std::move(value));
}

} // namespace

bool isPlainText(const QString &text)
{
    if (text.size() > maxPlainTextLength)
        return false;
    // Empty text passes, as a request without a video extension or a test hook needs. Dots,
    // slashes and non-ASCII letters do not.
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) {
        return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9');
    });
}

bool isHookName(const QString &text)
{
    if (text.size() > maxHookNameLength)
        return false;
    // Splits at the first "@": "open@after" gives "open" and "after". "open@" fails on the empty
    // thread, and "a@b@c" fails because the rest still holds an "@". Without an "@" the shorter
    // limit of isPlainText applies, so 17 letters are refused.
    const qsizetype at = text.indexOf(u'@');
    if (at < 0)
        return isPlainText(text);
    const QString name = text.left(at);
    const QString thread = text.mid(at + 1);
    return !name.isEmpty() && !thread.isEmpty() && isPlainText(name) && isPlainText(thread);
}

QString unsafeReadMessage()
{
    return QStringLiteral("The file couldn’t be opened because it couldn’t be read safely.");
}

DecoderResult failedResult(DecoderOperation operation)
{
    const Error error = Error::make(ErrorCode::fileReadCorrupt, unsafeReadMessage());
    // The optional alternatives have no room for an error, so those operations answer with an
    // empty value instead.
    switch (resultIndex(operation)) {
    case 0:
        return Result<DecodedPicture>(fail(error));
    case 1:
        return std::optional<PictureHeader>();
    case 2:
        return Result<QImage>(fail(error));
    case 3:
        return std::optional<ImageMetadata>();
    case 4:
        return Result<VideoFacts>(fail(error));
    default:
        return Result<QList<double>>(fail(error));
    }
}

bool readsFileDescriptor(DecoderOperation operation)
{
    return operation == DecoderOperation::videoFacts || operation == DecoderOperation::videoFrame
        || operation == DecoderOperation::videoKeyFrameTimes;
}

QString videoHintName(const QString &extension)
{
    return extension.isEmpty() ? QStringLiteral("video") : QStringLiteral("video.") + extension;
}

QByteArray encodeRequest(const DecoderRequest &request)
{
    Wire::Writer out;
    Wire::put(out, requestMagic);
    Wire::put(out, version);
    Wire::put(out, request);
    return out.data();
}

std::optional<DecoderRequest> parseRequest(const QByteArray &datagram)
{
    Wire::Reader in(datagram);
    // The || runs left to right, so the magic is read before the version, in the order
    // encodeRequest wrote them.
    if (in.number<quint32>() != requestMagic || in.number<quint16>() != version)
        return std::nullopt;
    DecoderRequest request;
    Wire::take(in, request);
    // Bytes left over count as malformed too, so a request is accepted whole or not at all.
    if (!in.ok() || !in.atEnd() || !isPlainText(request.videoExtension) || !isHookName(request.testHook))
        return std::nullopt;
    return request;
}

std::optional<EncodedAnswer> encodeAnswer(DecoderOperation operation, DecoderResult result, qint64 cpuMs)
{
    // A result of the wrong alternative would be read back as another type, since only the
    // operation is sent.
    if (result.index() != resultIndex(operation))
        return std::nullopt;
    Wire::AnswerWriter out;
    putResult(out, result);
    result = DecoderResult();  // the planes alone hold the pixels now
    const QByteArray &fields = out.data();
    // Read after putResult has placed every image; before that, `end` would still be moving.
    const std::size_t fieldsOffset = out.end;
    const std::size_t total = fieldsOffset + std::size_t(fields.size());

    std::optional<UniqueFd> memory = answerInPlace(out.planes, fields, fieldsOffset, total);
    // Reached when answerInPlace gave no file, for instance because the decoder did not write into
    // an AnswerMemory file.
    if (!memory)
        memory = answerCopied(out.planes, fields, fieldsOffset, total);
    if (!memory)
        return std::nullopt;

    const AnswerDatagram datagram{operation, cpuMs, quint64(fieldsOffset), quint64(fields.size())};
    return EncodedAnswer{std::move(*memory), encodeAnswerDatagram(datagram)};
}

QByteArray encodeAnswerDatagram(const AnswerDatagram &answer)
{
    Wire::Writer datagram;
    Wire::put(datagram, answerMagic);
    Wire::put(datagram, version);
    Wire::put(datagram, answer.operation);
    Wire::put(datagram, answer.cpuMs);
    Wire::put(datagram, answer.fieldsOffset);
    Wire::put(datagram, answer.fieldsSize);
    return datagram.data();
}

std::optional<AnswerDatagram> parseAnswerDatagram(const QByteArray &datagram)
{
    Wire::Reader in(datagram);
    if (in.number<quint32>() != answerMagic || in.number<quint16>() != version)
        return std::nullopt;
    AnswerDatagram answer;
    Wire::take(in, answer.operation);
    answer.cpuMs = in.number<qint64>();
    answer.fieldsOffset = in.number<quint64>();
    answer.fieldsSize = in.number<quint64>();
    // The range of the fields is not judged here, as the memory's size is not known; parseAnswer
    // does that.
    if (!in.ok() || !in.atEnd())
        return std::nullopt;
    return answer;
}

std::optional<DecoderResult> parseAnswerFields(DecoderOperation operation, const QByteArray &fields,
                                               std::shared_ptr<const SealedMemory::Mapping> memory)
{
    Wire::AnswerReader in(fields, std::move(memory));
    DecoderResult result;
    switch (resultIndex(operation)) {
    case 0:
        result = takeAlternative<0>(in);
        break;
    case 1:
        result = takeAlternative<1>(in);
        break;
    case 2:
        result = takeAlternative<2>(in);
        break;
    case 3:
        result = takeAlternative<3>(in);
        break;
    case 4:
        result = takeAlternative<4>(in);
        break;
    default:
        result = takeAlternative<5>(in);
        break;
    }
    // Checked once for the whole result: reads that failed anywhere above have poisoned the
    // reader, and leftover bytes mean that the fields do not fit the operation.
    if (!in.ok() || !in.atEnd())
        return std::nullopt;
    return result;
}

std::optional<ParsedAnswer> parseAnswer(DecoderOperation operation, const QByteArray &datagram,
                                        std::shared_ptr<const SealedMemory::Mapping> memory)
{
    const std::optional<AnswerDatagram> answer = parseAnswerDatagram(datagram);
    // The offset is compared first, so that the subtraction cannot wrap. In a memory of 8192 bytes
    // with the fields at 4096, at most 4096 bytes of fields are accepted.
    if (!answer || answer->operation != operation || !memory || answer->fieldsOffset > memory->size()
        || answer->fieldsSize > memory->size() - answer->fieldsOffset)
        return std::nullopt;
    // fromRawData does not copy, so these bytes last only as long as the mapping. The reader
    // inside parseAnswerFields owns a share of it while they are read, and they are not touched
    // after that call.
    const QByteArray fields = QByteArray::fromRawData(
        reinterpret_cast<const char *>(memory->data()) + answer->fieldsOffset, qsizetype(answer->fieldsSize));
    std::optional<DecoderResult> result = parseAnswerFields(operation, fields, std::move(memory));
    if (!result)
        return std::nullopt;
    return ParsedAnswer{std::move(*result), answer->cpuMs};
}

} // namespace DecoderProtocol
