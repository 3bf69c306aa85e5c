/*
 * Passes each decode or metadata request to the installed route, or to the CodecEngine of this
 * process when there is none. Requests that name a file go to the route as a path; otherwise the
 * file is mapped read-only and its bytes are decoded without a copy. The route is one atomic
 * pointer for the whole process, while the lane belongs to each thread and is set and restored by
 * DecodeLaneScope. The functions here do not look at the lane when they choose where a request
 * goes.
 */
#include "platform/codec/DecodeRoute.h"

#include "platform/codec/CodecEngine.h"
#include "platform/codec/MetadataFileIO.h"

#include <QFile>
#include <QFileInfo>

#include <atomic>

namespace {

std::atomic<DecodeRoute *> route{nullptr};
// A new thread starts in the foreground lane, whatever the lane of the thread that started it.
thread_local DecodeLane lane = DecodeLane::foreground;

// A regular file mapped read-only for as long as it lives; no bytes when it cannot be.
class MappedFile {
public:
    explicit MappedFile(const QString &path) : m_file(path)
    {
        // The isFile test comes before the open because opening a named pipe could block. An empty
        // file is turned away too, as it has nothing to map.
        if (!QFileInfo(path).isFile() || !m_file.open(QIODevice::ReadOnly) || m_file.size() <= 0)
            return;
        m_data = m_file.map(0, m_file.size());
    }
    ~MappedFile()
    {
        if (m_data)
            m_file.unmap(m_data);
    }
    MappedFile(const MappedFile &) = delete;
    MappedFile &operator=(const MappedFile &) = delete;

    // The file's bytes, not copied: only the pages a reader touches are read from disk.
    QByteArray bytes() const
    {
        // The array points into the mapping, and so do its copies, so none may be used after this
        // object is gone. Callers declare the MappedFile first, which makes the array go first.
        return m_data ? QByteArray::fromRawData(reinterpret_cast<const char *>(m_data), qsizetype(m_file.size()))
                      : QByteArray();
    }

private:
    QFile m_file;
    uchar *m_data = nullptr;
};

} // namespace

std::optional<PictureHeader> DecodeRoute::probeFileHeader(const QString &path)
{
    const MappedFile file(path);
    const QByteArray bytes = file.bytes();
    if (bytes.isEmpty())
        return std::nullopt;
    // Inside the class this name means the route's own virtual function, not the free function
    // below, so the call stays with this route. `true` tells it that the bytes are the whole file.
    return probePictureHeader(bytes, true);
}

Result<QImage> DecodeRoute::decodeFileThumbnail(const QString &path, int maxPixelSize, const DecodeOptions &options)
{
    const MappedFile file(path);
    const QByteArray bytes = file.bytes();
    if (bytes.isEmpty())
        return fail(ErrorCode::fileReadCorrupt);
    return decodeThumbnail(bytes, maxPixelSize, options);
}

DecodeRoute *DecodeRoute::installed()
{
    // Pairs with the release in install: a thread that sees the pointer also sees the route it
    // points to fully set up.
    return route.load(std::memory_order_acquire);
}

DecodeRoute *DecodeRoute::install(DecodeRoute *next)
{
    return route.exchange(next, std::memory_order_acq_rel);
}

DecodeLaneScope::DecodeLaneScope(DecodeLane next) : m_previous(lane)
{
    // The old lane was saved in m_previous first. Nested scopes must end in reverse order for the
    // right lane to come back.
    lane = next;
}

DecodeLaneScope::~DecodeLaneScope()
{
    lane = m_previous;
}

DecodeLane DecodeLaneScope::current()
{
    return lane;
}

Result<DecodedPicture> decodePicture(const QByteArray &bytes, const DecodeOptions &options)
{
    // The pointer is read once and kept, so an install on another thread cannot change it between
    // the test and the call.
    if (DecodeRoute *installed = DecodeRoute::installed())
        return installed->decodePicture(bytes, options);
    return CodecEngine::get().decodePicture(bytes, options);
}

std::optional<PictureHeader> probePictureHeader(const QByteArray &bytes, bool complete)
{
    if (DecodeRoute *installed = DecodeRoute::installed())
        return installed->probePictureHeader(bytes, complete);
    return CodecEngine::get().probePictureHeader(bytes, complete);
}

Result<QImage> decodeSubsampledJPEG(const QByteArray &bytes, int factor, const DecodeOptions &options)
{
    if (DecodeRoute *installed = DecodeRoute::installed())
        return installed->decodeSubsampledJPEG(bytes, factor, options);
    return CodecEngine::get().decodeSubsampledJPEG(bytes, factor, options);
}

Result<QImage> decodeThumbnail(const QByteArray &bytes, int maxPixelSize, const DecodeOptions &options)
{
    if (DecodeRoute *installed = DecodeRoute::installed())
        return installed->decodeThumbnail(bytes, maxPixelSize, options);
    return CodecEngine::get().decodeThumbnail(bytes, maxPixelSize, options);
}

std::optional<ImageMetadata> readPictureMetadata(const QByteArray &fileBytes)
{
    if (DecodeRoute *installed = DecodeRoute::installed())
        return installed->readPictureMetadata(fileBytes);
    return CodecEngine::get().readPictureMetadata(fileBytes);
}

std::optional<ImageMetadata> readXmpPacket(const QByteArray &packet)
{
    if (DecodeRoute *installed = DecodeRoute::installed())
        return installed->readXmpPacket(packet);
    return CodecEngine::get().readXmpPacket(packet);
}

std::optional<PictureHeader> probePictureFileHeader(const QString &path)
{
    if (DecodeRoute *installed = DecodeRoute::installed())
        return installed->probeFileHeader(path);
    const MappedFile file(path);
    const QByteArray bytes = file.bytes();
    if (bytes.isEmpty())
        return std::nullopt;
    return CodecEngine::get().probePictureHeader(bytes, true);
}

Result<QImage> decodeFileThumbnail(const QString &path, int maxPixelSize, const DecodeOptions &options)
{
    if (DecodeRoute *installed = DecodeRoute::installed())
        return installed->decodeFileThumbnail(path, maxPixelSize, options);
    const MappedFile file(path);
    const QByteArray bytes = file.bytes();
    // A missing, empty or unmappable file and a directory all end here with the same error.
    if (bytes.isEmpty())
        return fail(ErrorCode::fileReadCorrupt);
    return CodecEngine::get().decodeThumbnail(bytes, maxPixelSize, options);
}
