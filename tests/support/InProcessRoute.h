#pragma once

// A decode route that decodes in this process as if none were installed: the base for routes of
// tests that hold up or change one kind of request and pass the others on.

#include "platform/codec/DecodeRoute.h"
#include "platform/codec/InProcessDecoding.h"

class InProcessRoute : public DecodeRoute {
public:
    Result<DecodedPicture> decodePicture(const QByteArray &bytes, const DecodeOptions &options) override
    {
        return InProcessDecoding::decodePicture(bytes, options);
    }
    std::optional<PictureHeader> probePictureHeader(const QByteArray &bytes, bool complete) override
    {
        return InProcessDecoding::probePictureHeader(bytes, complete);
    }
    Result<QImage> decodeSubsampledJPEG(const QByteArray &bytes, int factor, const DecodeOptions &options) override
    {
        return InProcessDecoding::decodeSubsampledJPEG(bytes, factor, options);
    }
    Result<QImage> decodeThumbnail(const QByteArray &bytes, int maxPixelSize, const DecodeOptions &options) override
    {
        return InProcessDecoding::decodeThumbnail(bytes, maxPixelSize, options);
    }
    std::optional<ImageMetadata> readPictureMetadata(const QByteArray &bytes) override
    {
        return InProcessDecoding::readPictureMetadata(bytes);
    }
    std::optional<ImageMetadata> readXmpPacket(const QByteArray &packet) override
    {
        return InProcessDecoding::readXmpPacket(packet);
    }
};
