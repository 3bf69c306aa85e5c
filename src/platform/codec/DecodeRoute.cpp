#include "platform/codec/DecodeRoute.h"

#include "platform/codec/InProcessDecoding.h"
#include "platform/codec/MetadataFileIO.h"

#include <atomic>

namespace {

std::atomic<DecodeRoute *> route{nullptr};
thread_local DecodeLane lane = DecodeLane::foreground;

} // namespace

DecodeRoute *DecodeRoute::installed()
{
    return route.load(std::memory_order_acquire);
}

DecodeRoute *DecodeRoute::install(DecodeRoute *next)
{
    return route.exchange(next, std::memory_order_acq_rel);
}

DecodeLaneScope::DecodeLaneScope(DecodeLane next) : m_previous(lane)
{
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
    if (DecodeRoute *installed = DecodeRoute::installed())
        return installed->decodePicture(bytes, options);
    return InProcessDecoding::decodePicture(bytes, options);
}

std::optional<PictureHeader> probePictureHeader(const QByteArray &bytes, bool complete)
{
    if (DecodeRoute *installed = DecodeRoute::installed())
        return installed->probePictureHeader(bytes, complete);
    return InProcessDecoding::probePictureHeader(bytes, complete);
}

Result<QImage> decodeSubsampledJPEG(const QByteArray &bytes, int factor, const DecodeOptions &options)
{
    if (DecodeRoute *installed = DecodeRoute::installed())
        return installed->decodeSubsampledJPEG(bytes, factor, options);
    return InProcessDecoding::decodeSubsampledJPEG(bytes, factor, options);
}

Result<QImage> decodeThumbnail(const QByteArray &bytes, int maxPixelSize, const DecodeOptions &options)
{
    if (DecodeRoute *installed = DecodeRoute::installed())
        return installed->decodeThumbnail(bytes, maxPixelSize, options);
    return InProcessDecoding::decodeThumbnail(bytes, maxPixelSize, options);
}

std::optional<ImageMetadata> readPictureMetadata(const QByteArray &fileBytes)
{
    if (DecodeRoute *installed = DecodeRoute::installed())
        return installed->readPictureMetadata(fileBytes);
    return InProcessDecoding::readPictureMetadata(fileBytes);
}
