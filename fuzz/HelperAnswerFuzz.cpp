// libFuzzer target: the program's half of the decoder helpers' protocol, from the helper's
// side. The input becomes an answer datagram and the memory a helper would pass with it, in a
// real memory file (sealed or not, grown sparse or not); the answer is read as the program
// reads every answer, held to a request of the program's, and what it believes goes through an
// installed decode route and video reader to the program's own consumers: the picture budget
// and the picture file, the canvas model, export, the metadata rows, quick copies, thumbnails
// and the media layer's three video reads.
//
// Input: operation (1 byte), flags (1 byte: seals, request limits, sparse growth), datagram
// length (1 byte) and datagram, the memory's size (8 bytes), then pieces of the memory, each
// an offset (8 bytes), a length (4 bytes) and that many bytes, up to the end.
#include "DecodeFuzzCommon.h"

#include "files/EncodeForExport.h"
#include "files/PictureBudget.h"
#include "files/PictureFile.h"
#include "files/QuickCopy.h"
#include "model/CanvasModel.h"
#include "model/CanvasSnapshot.h"
#include "platform/codec/DecodeRoute.h"
#include "platform/codec/MetadataFileIO.h"
#include "platform/codec/MetadataOps.h"
#include "platform/codec/PictureType.h"
#include "platform/decoding/AnswerCheck.h"
#include "platform/decoding/HelperVideoReading.h"
#include "platform/media/MediaAsset.h"

#include <QUrl>

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <type_traits>
#include <iterator>

namespace {

constexpr DecoderOperation operations[] = {
    DecoderOperation::decodePicture,       DecoderOperation::probePictureHeader, DecoderOperation::decodeSubsampledJPEG,
    DecoderOperation::decodeThumbnail,     DecoderOperation::readPictureMetadata, DecoderOperation::videoFacts,
    DecoderOperation::videoFrame,          DecoderOperation::videoKeyFrameTimes, DecoderOperation::readXmpPacket,
};

// The program's requests, with limits small enough that no believed answer is slow to use.
DecoderRequest requestFor(DecoderOperation operation, int variant)
{
    struct Limits {
        qint64 maxPixels, maxTotalBytes;
        int thumbnail;
        int videoSide;
        qint64 videoPixels;
    };
    constexpr Limits limits[] = {{4096, 65536, 16, 64, 4096},
                                 {qint64(1) << 16, qint64(1) << 20, 256, 0, qint64(1) << 16},
                                 {qint64(1) << 22, qint64(1) << 24, 1024, 512, qint64(1) << 22},
                                 {64, 256, 8, 8, 64}};
    const Limits &chosen = limits[variant % 4];
    DecoderRequest request;
    request.operation = operation;
    request.options = DecodeOptions{chosen.maxPixels, chosen.maxTotalBytes};
    request.factor = 2;
    request.maxPixelSize = chosen.thumbnail;
    request.video.maxSide = chosen.videoSide;
    request.video.maxPixels = chosen.videoPixels;
    return request;
}

class Input {
public:
    Input(const uint8_t *data, size_t size) : m_data(data), m_left(size) {}
    bool empty() const { return m_left == 0; }
    template <typename T>
    T take()
    {
        T value{};
        const size_t n = std::min(sizeof value, m_left);
        std::memcpy(&value, m_data, n);
        m_data += n;
        m_left -= n;
        return value;
    }
    QByteArray bytes(size_t n)
    {
        n = std::min(n, m_left);
        QByteArray out(reinterpret_cast<const char *>(m_data), qsizetype(n));
        m_data += n;
        m_left -= n;
        return out;
    }

private:
    const uint8_t *m_data;
    size_t m_left;
};

// The memory file the input describes; none when the system refuses it.
std::optional<UniqueFd> memoryOf(Input &in, int sealing, bool sparse)
{
    // Up to 64 GiB, as many as any answer the program would map; the pages stay sparse.
    const quint64 size = in.take<quint64>() & ((quint64(1) << 36) - 1);
    std::optional<UniqueFd> fd = SealedMemory::create("fuzz-answer", std::size_t(size));
    if (!fd)
        return std::nullopt;
    while (!in.empty()) {
        const quint64 offset = in.take<quint64>() % (size + 1);
        const QByteArray piece = in.bytes(in.take<quint32>());
        (void)::pwrite(fd->get(), piece.constData(), std::size_t(piece.size()), off_t(offset));
    }
    if (sparse)
        (void)::ftruncate(fd->get(), off_t(size + (quint64(1) << 30)));
    switch (sealing) {
    case 0:
        SealedMemory::seal(fd->get());
        break;
    case 1:  // shrinking and growing sealed, writing not
        (void)::fcntl(fd->get(), F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW);
        break;
    case 2:  // writing sealed alone
        (void)::fcntl(fd->get(), F_ADD_SEALS, F_SEAL_WRITE);
        break;
    default:  // none
        break;
    }
    return fd;
}

// Gives the believed answer to whichever consumer asks for its operation; everything else fails
// as a helper that died would.
class AnswerRoute : public DecodeRoute, public VideoReading {
public:
    explicit AnswerRoute(DecoderResult answer) : m_answer(std::move(answer)) {}

    template <typename T>
    T answer(DecoderOperation operation) const
    {
        if (const T *held = std::get_if<T>(&m_answer); held && m_operation == operation)
            return *held;
        // A video is read three ways: the others answer as a sound helper would, so that the
        // fuzzed one reaches every consumer after the first.
        if constexpr (std::is_same_v<T, Result<VideoFacts>>)
            return VideoFacts{true, 64, 36, 0, 2, 30};
        if constexpr (std::is_same_v<T, Result<QList<double>>>)
            return QList<double>{0, 1};
        if constexpr (std::is_same_v<T, Result<QImage>>)
            if (operation == DecoderOperation::videoFrame) {
                QImage frame(16, 9, QImage::Format_RGBA8888_Premultiplied);
                frame.fill(Qt::darkGray);
                return Result<QImage>(frame);
            }
        return std::get<T>(DecoderProtocol::failedResult(operation));
    }
    void setOperation(DecoderOperation operation) { m_operation = operation; }

    Result<DecodedPicture> decodePicture(const QByteArray &, const DecodeOptions &) override
    {
        return answer<Result<DecodedPicture>>(DecoderOperation::decodePicture);
    }
    std::optional<PictureHeader> probePictureHeader(const QByteArray &, bool) override
    {
        return answer<std::optional<PictureHeader>>(DecoderOperation::probePictureHeader);
    }
    Result<QImage> decodeSubsampledJPEG(const QByteArray &, int, const DecodeOptions &) override
    {
        return answer<Result<QImage>>(DecoderOperation::decodeSubsampledJPEG);
    }
    Result<QImage> decodeThumbnail(const QByteArray &, int, const DecodeOptions &) override
    {
        return answer<Result<QImage>>(DecoderOperation::decodeThumbnail);
    }
    std::optional<ImageMetadata> readPictureMetadata(const QByteArray &) override
    {
        return answer<std::optional<ImageMetadata>>(DecoderOperation::readPictureMetadata);
    }
    std::optional<ImageMetadata> readXmpPacket(const QByteArray &) override
    {
        return answer<std::optional<ImageMetadata>>(DecoderOperation::readXmpPacket);
    }
    Result<VideoFacts> facts(int, const QString &name) override
    {
        return HelperVideoReading::accepted(answer<Result<VideoFacts>>(DecoderOperation::videoFacts), name);
    }
    Result<QImage> frame(int, const QString &name, const VideoFrameRequest &request) override
    {
        return HelperVideoReading::accepted(answer<Result<QImage>>(DecoderOperation::videoFrame), request, name);
    }
    Result<QList<double>> keyFrameTimes(int, const QString &name) override
    {
        return HelperVideoReading::accepted(answer<Result<QList<double>>>(DecoderOperation::videoKeyFrameTimes), name);
    }

private:
    DecoderResult m_answer;
    DecoderOperation m_operation = DecoderOperation::decodePicture;
};

void touch(const QImage &image)
{
    if (!image.isNull())
        (void)image.pixel(image.width() - 1, image.height() - 1);
}

void usePicture()
{
    const QByteArray png("\x89PNG\r\n\x1a\n", 8);
    const Result<PictureFile> file = PictureFile::fromBytes(png, PictureType::png());
    if (!file)
        return;
    (void)metadataItems(file->metadata);
    CanvasModel model(file->snapshot);
    const CanvasSnapshot again = model.snapshot();
    ExportOptions options;
    options.type = PictureType::png();
    options.width = std::max(1, again.width / 2);
    options.height = std::max(1, again.height / 2);
    (void)encodeForExport(again, file->metadata, options);
}

void useHeader()
{
    const QByteArray jpeg("\xff\xd8\xff\xe0\0\x10JFIF\0", 11);
    // A failed decode is told by the size its header states.
    (void)PictureBudget::decode(jpeg);
    if (const std::optional<PictureHeader> header = probePictureHeader(jpeg, true); header && header->width && header->height)
        (void)PictureBudget::allows(*header->width, *header->height, header->imageCount);
}

void useQuickCopy(const Result<QImage> &answer)
{
    const QByteArray jpeg("\xff\xd8\xff\xe0\0\x10JFIF\0", 11);
    // The full picture's size as the header would state it: the copy's, enlarged until a
    // reduction by 8 still fills the screen.
    int width = 20000, height = 15000;
    if (answer && !answer->isNull()) {
        const int scale = (18144 + std::max(answer->width(), answer->height()) - 1) / std::max(answer->width(), answer->height());
        width = answer->width() * scale;
        height = answer->height() * scale;
    }
    if (const std::optional<QImage> copy = QuickCopy::make(jpeg, width, height))
        touch(*copy);
}

void useThumbnail()
{
    const Result<QImage> thumbnail = decodeThumbnail(QByteArray("GIF89a"), 256);
    if (thumbnail)
        touch(thumbnail->scaled(64, 64, Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

void useVideo()
{
    // Any regular file: the reader installed answers whatever it is.
    const QString path = QStringLiteral("/proc/self/exe");
    (void)PictureFile::openVideo(QUrl::fromLocalFile(path), std::nullopt);
    MediaAsset asset(path);
    (void)asset.loadSizeAndDuration();
    (void)asset.loadFrameRate();
    if (const Result<QImage> frame = asset.frameAt(1.5, qint64(1) << 22))
        touch(*frame);
    if (const Result<QList<double>> times = asset.keyFrameTimes())
        for (qsizetype i = 0; i < std::min<qsizetype>(times->size(), 16); ++i)
            (void)asset.frameAt(times->at(i), 4096);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 3)
        return 0;
    Input in(data, size);
    const DecoderOperation operation = operations[in.take<quint8>() % std::size(operations)];
    const quint8 flags = in.take<quint8>();
    const QByteArray datagram = in.bytes(in.take<quint8>());
    std::optional<UniqueFd> memory = memoryOf(in, flags & 3, (flags & 16) != 0);
    if (!memory)
        return 0;
    const DecoderRequest request = requestFor(operation, (flags >> 2) & 3);
    std::optional<DecoderProtocol::ParsedAnswer> parsed = AnswerCheck::read(request, datagram, memory->get());
    memory.reset();
    if (!parsed)
        return 0;

    AnswerRoute route(std::move(parsed->result));
    route.setOperation(operation);
    DecodeRoute *previousRoute = DecodeRoute::install(&route);
    // Not owned: the route outlives the reader's every use below.
    std::shared_ptr<VideoReading> previousReader =
        VideoReading::install(std::shared_ptr<VideoReading>(&route, [](VideoReading *) {}));
    switch (operation) {
    case DecoderOperation::decodePicture:
        usePicture();
        break;
    case DecoderOperation::probePictureHeader:
        useHeader();
        break;
    case DecoderOperation::decodeSubsampledJPEG:
        useQuickCopy(route.answer<Result<QImage>>(operation));
        break;
    case DecoderOperation::decodeThumbnail:
        useThumbnail();
        break;
    case DecoderOperation::readPictureMetadata:
        (void)metadataItems(readPictureMetadata(QByteArray("II*\0", 4)));
        break;
    case DecoderOperation::readXmpPacket:
        (void)metadataItems(readXmpPacket(QByteArray("<x:xmpmeta/>")));
        break;
    default:
        useVideo();
        break;
    }
    VideoReading::install(previousReader);
    DecodeRoute::install(previousRoute);
    return 0;
}
