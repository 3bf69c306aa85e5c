#pragma once

// A decode route that decodes in this process, through the codec engine, as if none were
// installed: the base for routes of tests that hold up or change one kind of request and pass the others on.

#include "platform/codec/DecodeRoute.h"
#include "platform/codec/CodecEngine.h"

class InProcessRoute : public DecodeRoute {
public:
    Result<DecodedPicture> decodePicture(const QByteArray &bytes, const DecodeOptions &options) override
    {
        return CodecEngine::get().decodePicture(bytes, options);
    }
    std::optional<PictureHeader> probePictureHeader(const QByteArray &bytes, bool complete) override
    {
        return CodecEngine::get().probePictureHeader(bytes, complete);
    }
    Result<QImage> decodeSubsampledJPEG(const QByteArray &bytes, int factor, const DecodeOptions &options) override
    {
        return CodecEngine::get().decodeSubsampledJPEG(bytes, factor, options);
    }
    Result<QImage> decodeThumbnail(const QByteArray &bytes, int maxPixelSize, const DecodeOptions &options) override
    {
        return CodecEngine::get().decodeThumbnail(bytes, maxPixelSize, options);
    }
    std::optional<ImageMetadata> readPictureMetadata(const QByteArray &bytes) override
    {
        return CodecEngine::get().readPictureMetadata(bytes);
    }
    std::optional<ImageMetadata> readXmpPacket(const QByteArray &packet) override
    {
        return CodecEngine::get().readXmpPacket(packet);
    }
};
